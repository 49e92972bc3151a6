#include "yesnoalwnevdlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "app/dialogunits.h"
#include "sound/sample/errors.h"

namespace {

// A line wider than its field (a long path) loses its beginning: the end
// holds the file's own name and the question. The whole line is in the
// tooltip.
void SetLine(QLabel* field, const std::string& line) {
    const QString text = QString::fromLocal8Bit(line);
    const QString shown =
        QFontMetrics(field->font()).elidedText(text, Qt::ElideLeft, field->width());
    field->setText(shown);
    field->setToolTip(shown == text ? QString() : text);
}

}  // namespace

TYesNoAlwNevDlg::TYesNoAlwNevDlg(QWidget* parent, std::string line1, std::string line2)
    : QDialog(parent), line1(std::move(line1)), line2(std::move(line2)) {
    ui.setupUi(this);
    ApplyDialogUnits(this);
    SetupWindow();

    const std::pair<QPushButton*, int> answers[] = {
        {ui.yesButton, kAnswerYes},
        {ui.alwaysButton, kAnswerAlways},
        {ui.noButton, kAnswerNo},
        {ui.neverButton, kAnswerNever},
    };
    for (const auto& [button, answer] : answers)
        connect(button, &QPushButton::clicked, this, [this, answer = answer] { done(answer); });
}

void TYesNoAlwNevDlg::SetupWindow() {
    SetLine(ui.line1Text, line1);
    SetLine(ui.line2Text, line2);
}

void TYesNoAlwNevDlg::reject() { done(kAnswerNone); }
