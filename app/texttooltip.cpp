/*
 * Copies the text at once, since textChanged reports only later changes.
 */
#include "app/texttooltip.h"

#include <QLineEdit>

void KeepWholeTextAsToolTip(QLineEdit* field) {
    field->setToolTip(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, &QLineEdit::setToolTip);
}
