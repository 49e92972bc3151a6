// A field too narrow for its text shows the whole of it as its tooltip.
#pragma once

class QLineEdit;

// The field's tooltip is its text from now on, kept current as the text
// changes (typed, pasted, dropped or set); an empty field has none.
void KeepWholeTextAsToolTip(QLineEdit* field);
