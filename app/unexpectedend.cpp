#include "app/unexpectedend.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <new>

namespace {

bool ending = false;  // a box is on its way: later failures add none

// The box is shown once the failed event has been left completely, so that
// no half-handled event (a button still held down) is under it.
void EndWithMessage(const QString& title, const QString& text) {
    if (ending) return;
    ending = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [title, text] {
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                            QApplication::activeWindow());
            box.exec();
            QCoreApplication::exit(kUncaughtExceptionStatus);
            ending = false;  // the loop is ending; an application run again starts afresh
        },
        Qt::QueuedConnection);
}

}  // namespace

void EndAfterException(std::exception_ptr failure, const QString& title) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        EndWithMessage(title, QStringLiteral("There is not enough memory. Kestrelle has to end."));
    } catch (const std::exception& error) {
        EndWithMessage(title, QStringLiteral("Kestrelle has to end after an unexpected error: %1")
                                  .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        EndWithMessage(title, QStringLiteral("Kestrelle has to end after an unexpected error."));
    }
}
