#include "dialogunits.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <QtMath>

namespace {

// The average character width that dialog units are measured in: the mean
// advance of the 52 Latin letters, rounded to whole pixels, as the dialog
// templates' own system measured it. The font's declared average
// (QFontMetrics::averageCharWidth) counts every glyph of the font and comes
// out narrower than text: with DejaVu Sans at 8 points it gives 6 pixels
// where the letters average 6.8, and "Destination:" no longer fits its label.
int AverageLetterWidth(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
}

// Pixels per dialog unit, from the dialog font.
struct TDialogUnits {
    double horizontal;  // a quarter of the average character width
    double vertical;    // an eighth of the character height

    explicit TDialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        horizontal = AverageLetterWidth(metrics) / 4.0;
        vertical = metrics.height() / 8.0;
    }

    int X(int units) const { return qRound(units * horizontal); }
    int Y(int units) const { return qRound(units * vertical); }

    // Edges are converted rather than sizes, so that controls which touch in
    // the template still touch after rounding.
    QRect ToPixels(const QRect& units) const {
        const int left = X(units.x());
        const int top = Y(units.y());
        return QRect(left, top, X(units.x() + units.width()) - left,
                     Y(units.y() + units.height()) - top);
    }
};

}  // namespace

QFont DialogFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void ApplyDialogUnits(QWidget* dialog) {
    dialog->setFont(DialogFont());
    const TDialogUnits units(dialog->font());

    // The template's controls are the dialog's direct children; what they
    // hold themselves (a combo box's line edit) is laid out by the control.
    const auto controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        QRect pixels = units.ToPixels(control->geometry());
        // A combo box's template height is the height of its open list; the
        // closed box takes its natural height.
        if (qobject_cast<QComboBox*>(control) != nullptr)
            pixels.setHeight(control->sizeHint().height());
        control->setGeometry(pixels);
    }
    dialog->setFixedSize(units.X(dialog->width()), units.Y(dialog->height()));
}
