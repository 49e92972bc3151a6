#include "playwait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <utility>

#include "app/busywindow.h"

namespace {

// How often the loop asks whether the device still keeps pace; the end of
// the sound itself wakes the loop at once.
constexpr std::chrono::milliseconds kPaceCheck{100};

// Restores the cursor and removes the filter on every way out.
class TWaitScope {
public:
    TWaitScope(QObject* filter) : filter(filter) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        qApp->installEventFilter(filter);
    }
    ~TWaitScope() {
        qApp->removeEventFilter(filter);
        QApplication::restoreOverrideCursor();
    }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    QObject* filter;
};

}  // namespace

TWindowPlayWait::TWindowPlayWait(QWidget* window, TStarted started)
    : window(window), started(std::move(started)) {}

void TWindowPlayWait::Wait(TSoundInProgress& playing) {
    QEventLoop events;
    sound = &playing;
    loop = &events;
    // Posted from the audio thread; a call still queued when the loop is gone
    // goes with it.
    playing.OnLastBlockDone(
        [&events] { QMetaObject::invokeMethod(&events, &QEventLoop::quit, Qt::QueuedConnection); });
    QTimer paceCheck;
    QObject::connect(&paceCheck, &QTimer::timeout, &events, [&] {
        if (playing.WaitUpTo(std::chrono::milliseconds(0))) events.quit();
    });
    paceCheck.start(kPaceCheck);
    if (started) started(playing);
    {
        TWaitScope scope(this);
        while (!playing.WaitUpTo(std::chrono::milliseconds(0))) events.exec();
    }
    playing.OnLastBlockDone({});
    sound = nullptr;
    loop = nullptr;
}

void TWindowPlayWait::StopSound() {
    if (sound == nullptr) return;
    sound->Stop();
    loop->quit();
}

bool TWindowPlayWait::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window) {
        StopSound();
        return false;  // the window closes as it would have
    }
    if (!IsUserInput(event->type())) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        StopSound();
    return true;
}
