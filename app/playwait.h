// The window's wait while a sound plays. Play still returns only when the
// sound has ended, but meanwhile a local event loop runs: the window keeps
// painting and the desktop's liveness ping is answered, a busy cursor shows,
// and the user's input is dropped (no second command can start), but for the
// keys of the sound: Escape, or closing the window, stops it at once (the
// window is closed once Play has returned: CloseAsked), and on
// a sound whose rate can change (a live one) Up and Down move the rate by a
// semitone, Page Up and Page Down by an octave, Right and Left by a tenth of
// a semitone, and Space pauses and resumes it (commands/play.h, TRateKeys).
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "commands/play.h"
#include "sound/playback/waveout.h"

class QEventLoop;
class QWidget;

class TWindowPlayWait : public QObject, public TPlayWait {
public:
    // Told once the sound is on the device, before the wait begins, and again
    // after each key that acted on it; `keys` says the rate and pause.
    using TShow = std::function<void(const TSoundInProgress& sound, const TRateKeys& keys)>;

    // `window` is the top-level window whose closing stops the sound.
    // `started` is called once at the start, `keyed` after each key.
    TWindowPlayWait(QWidget* window, TShow started = {}, TShow keyed = {});

    void Wait(TSoundInProgress& sound) override;

    // The window was asked to close while the sound played: the sound was
    // stopped and the window kept, for the caller to close once the play is
    // over. (Closed from inside the wait, the application's quit would be
    // spent on the wait's own event loop, and the program would run on
    // without a window.)
    bool CloseAsked() const { return closeAsked; }

    // `widget` takes the mouse while the sound plays (the waveform strip).
    void LetMouseThrough(QWidget* widget) { mouseThrough = widget; }
    // The player of the sound that plays, when its rate can change; null
    // between sounds and for a sound at a fixed rate.
    TLiveRatePlayer* Player() const { return sound != nullptr ? sound->Live() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StopSound();

    QWidget* window;
    TShow started;
    TShow keyed;
    TSoundInProgress* sound = nullptr;  // while Wait runs
    std::optional<TRateKeys> keys;      // the same
    QEventLoop* loop = nullptr;
    bool closeAsked = false;
    QWidget* mouseThrough = nullptr;
};
