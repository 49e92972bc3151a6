#include "reporters.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "app/failureboxes.h"
#include "sound/playback/waveout.h"
#include "yesnoalwnevdlg.h"

namespace {

QWidget* Owner() { return static_cast<QWidget*>(OwnerWindow()); }

// File names are bytes on Linux; the texts around them are plain ASCII.
QString ToQString(const std::string& text) { return QString::fromLocal8Bit(text); }

// `reason`, the system's word for why, goes under the text, as its second
// line; the text itself stays as the user knows it.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
                 const std::string& text, const std::string& reason = {}) {
    QMessageBox box(icon, ToQString(caption), ToQString(text), QMessageBox::Ok, parent);
    if (!reason.empty()) box.setInformativeText(ToQString(reason));
    box.exec();
}

}  // namespace

void ShowBlockFailure(const std::string& caption, const std::string& text) {
    ShowMessage(QApplication::focusWidget(), QMessageBox::NoIcon, caption, text);
}

void DefaultErrorReporter(const TXSound& failure) {
    const std::string text = ErrorMessage(failure);
    if (text.empty()) return;                    // code 3 (declined) and codes we do not know
    if (TFailureBoxes::Gather(failure)) return;  // listed at the end of the run
    ShowMessage(Owner(), QMessageBox::Warning, ErrorCaption(failure), text, ErrorReason(failure));
}

std::uint16_t DefaultQuestionReporter(const TXSound& question) {
    if (question.code != kQuestionNoHeader) return kAnswerNo;
    TYesNoAlwNevDlg dialog(Owner(), QuestionLine1(question), QuestionLine2());
    return static_cast<std::uint16_t>(dialog.exec());
}

void RegisterWindowReporters() {
    SetDefaultReporters(DefaultQuestionReporter, DefaultErrorReporter);
    SetBlockFailureReporter(ShowBlockFailure);
}
