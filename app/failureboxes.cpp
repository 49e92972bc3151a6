/*
 * Gathers the failures that occur while a TFailureBoxes exists into one message box: Gather
 * declines the first, queues each later one as a line, and ShowTheRest shows and empties that
 * queue.
 */
#include "app/failureboxes.h"

#include <QMessageBox>
#include <QWidget>

#include "sound/sample/errors.h"

namespace {

constexpr qsizetype kLinesInText = 10;

TFailureBoxes* running = nullptr;

}  // namespace

TFailureBoxes::TFailureBoxes(QWidget* owner) : owner(owner) { running = this; }

TFailureBoxes::~TFailureBoxes() {
    // An object built later may have taken the pointer over; it must stay registered.
    if (running == this) running = nullptr;
}

bool TFailureBoxes::Gather(const TXSound& failure) {
    if (running == nullptr) return false;
    if (!running->firstShown) {
        // ShowTheRest leaves this set, so later failures are still queued.
        running->firstShown = true;
        return false;
    }
    running->rest << QString::fromLocal8Bit(ErrorLine(failure));
    return true;
}

void TFailureBoxes::ShowTheRest() {
    if (rest.isEmpty()) return;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kFileErrorCaption),
                    FurtherFailuresText(rest), QMessageBox::Ok, owner);
    // A long list would make a box taller than the screen: the whole of it
    // is behind "Show Details...".
    if (rest.size() > kLinesInText) box.setDetailedText(rest.join(u'\n'));
    // Emptied before exec, whose nested event loop could queue new lines; the box already holds
    // its text.
    rest.clear();
    box.exec();
}

QString FurtherFailuresText(const QStringList& lines) {
    const QString count = lines.size() == 1
                              ? QStringLiteral("1 more file failed:")
                              : QStringLiteral("%1 more files failed:").arg(lines.size());
    if (lines.size() <= kLinesInText) return count + u'\n' + lines.join(u'\n');
    // Of 12 lines, ten are listed, followed by "and 2 more".
    return count + u'\n' + lines.mid(0, kLinesInText).join(u'\n') +
           QStringLiteral("\nand %1 more (Show Details...)").arg(lines.size() - kLinesInText);
}
