// The window's wait while a sound plays. Play still returns only when the
// sound has ended, but meanwhile a local event loop runs: the window keeps
// painting and the desktop's liveness ping is answered, a busy cursor shows,
// the user's other input is dropped (no second command can start), and Escape
// or closing the window stops the sound at once.
#pragma once

#include <QObject>
#include <functional>

#include "sound/waveout.h"

class QEventLoop;
class QWidget;

class TWindowPlayWait : public QObject, public TPlayWait {
public:
    // Told once the sound is on the device, before the wait begins.
    using TStarted = std::function<void(const TSoundInProgress& sound)>;

    // `window` is the top-level window whose closing stops the sound.
    explicit TWindowPlayWait(QWidget* window, TStarted started = {});

    void Wait(TSoundInProgress& sound) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopSound();

    QWidget* window;
    TStarted started;
    TSoundInProgress* sound = nullptr;  // while Wait runs
    QEventLoop* loop = nullptr;
};
