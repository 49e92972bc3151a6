/*
 * Runs a local event loop for as long as a sound plays, with an application-wide filter that
 * decides which input gets through. Wait sets the sound, its keys and the loop, and clears them
 * before it returns; the filter and StopSound work on these between. The last block, the pace
 * timer and StopSound merely wake the loop: Wait asks the sound itself whether it is over.
 */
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
        // Installed on the application, the filter sees the events of other windows and widgets
        // too, not just those of the window.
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

// The key of the sound that `key` is, if any.
std::optional<TPlayKey> PlayKeyOf(int key) {
    switch (key) {
        case Qt::Key_Up: return TPlayKey::kUp;
        case Qt::Key_Down: return TPlayKey::kDown;
        case Qt::Key_PageUp: return TPlayKey::kPageUp;
        case Qt::Key_PageDown: return TPlayKey::kPageDown;
        case Qt::Key_Right: return TPlayKey::kRight;
        case Qt::Key_Left: return TPlayKey::kLeft;
        case Qt::Key_Space: return TPlayKey::kSpace;
        default: return std::nullopt;
    }
}

// The wheel is not among these, so LetMouseThrough does not let it pass.
bool IsMouse(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
}

}  // namespace

TWindowPlayWait::TWindowPlayWait(QWidget* window, TShow started, TShow keyed)
    : window(window), started(std::move(started)), keyed(std::move(keyed)) {}

void TWindowPlayWait::Wait(TSoundInProgress& playing) {
    QEventLoop events;
    // Set before `started` is called, so that Player() already answers inside that callback.
    sound = &playing;
    keys.emplace(playing);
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
    if (started) started(playing, *keys);
    {
        // A quit ends one exec, not the wait: if the sound is still going, the loop is entered
        // again. A sound that is already over never enters it.
        TWaitScope scope(this);
        while (!playing.WaitUpTo(std::chrono::milliseconds(0))) events.exec();
    }
    // The callback refers to the local loop, so it is taken off before that loop is destroyed.
    playing.OnLastBlockDone({});
    sound = nullptr;
    keys.reset();
    loop = nullptr;
}

void TWindowPlayWait::StopSound() {
    // The sound and the loop are set and cleared together, so this test covers both.
    if (sound == nullptr) return;
    sound->Stop();
    loop->quit();
}

bool TWindowPlayWait::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window) {
        StopSound();
        closeAsked = true;
        // Qt closes a window whose close event stays accepted, even if a filter swallowed it;
        // ignoring it keeps the window.
        event->ignore();
        return true;
    }
    if (!IsUserInput(event->type())) return false;
    if (mouseThrough != nullptr && watched == mouseThrough && IsMouse(event->type())) return false;
    if (event->type() != QEvent::KeyPress || sound == nullptr) return true;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
        StopSound();
    } else if (const auto playKey = PlayKeyOf(key);
               playKey && keys->Active() && !sound->Stopped()) {
        keys->Press(*playKey);
        if (keyed) keyed(*sound, *keys);
    }
    // A key that does nothing here is swallowed as well.
    return true;
}
