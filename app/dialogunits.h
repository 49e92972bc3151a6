// Dialog templates are laid out in dialog units, as their designs were. A
// horizontal unit is a quarter of the dialog font's average character width
// (measured over the 52 Latin letters) and a vertical unit an eighth of its
// height, so a template keeps its proportions with whatever font the desktop
// has. A combo box keeps its natural height: its template height is that of
// its open list.
#pragma once

#include <QFont>

class QWidget;

// The dialog font: the desktop's default sans-serif font near 8 points.
QFont DialogFont();

// Gives `dialog` the dialog font, then turns the geometry that the template
// (a .ui form) gave the dialog and each of its child widgets from dialog units
// into pixels. The dialog gets a fixed size. Call it once, right after the
// form's setupUi.
void ApplyDialogUnits(QWidget* dialog);
