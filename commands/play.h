// The Play run, free of the window toolkit: loads one file as the given type
// and plays it. The path is used as it stands (no wildcard is expanded); the
// rate is for .sam data and .smp files without header.
//
// A file plays once at its own rate, the device taking its data as they
// stand, or through a live-rate player (sound/playback/liverate.h) on a device at
// kLivePlayRate: once, or over and over until stopped, at a rate that the
// keys move while it sounds (TRateKeys), starting at the file's own. Without
// libsamplerate a live play falls back to once at the file's own rate, and
// the wait is handed a sound without keys (TSoundInProgress::Live is null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sound/analysis/pitch.h"
#include "sound/conversion/sampleedits.h"
#include "sound/playback/ratesteps.h"
#include "sound/sample/errors.h"

class TPlayWait;
class TSoundInProgress;
class TLiveRatePlayer;

enum class TPlayMode : std::uint8_t {
    kOnce,      // once at its own rate, the data as they stand; no keys
    kLiveOnce,  // once, at a rate the keys move
    // Until stopped: from the start, then the sample's loop over and over
    // (the whole sample when it has none), at a rate the keys move.
    kLiveLoop,
};

struct TPlayOutcome {
    // kFailed: nothing was played (no type selected, or a failure that was
    // already reported), or the device failed on the way (reported too).
    enum Result { kPlayed, kStopped, kFailed };
    Result result = kFailed;
    std::uint32_t rate = 0;  // frames a second at the end: where the keys left it
    double seconds = 0;      // its length once through, at the rate it started at
    // The sample's pitch heard at `rate`, when it has a clear one.
    std::optional<TPitch> pitch;
};

// `wait` runs while the sound plays (null: sleep until it has ended); the
// sound it is handed knows its rate and length, and its player when the keys
// can move its rate.
// `edits` change the sample once it is loaded (the window's loop). `ask` is
// asked about a .smp without header (the caller's TRememberedAnswer);
// without one, the installed question reporter. A failed load is handed to
// the installed error reporter.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate,
                            TPlayWait* wait = nullptr, TPlayMode mode = TPlayMode::kOnce,
                            const TSampleEdits& edits = {}, bool unsignedRaw = false,
                            const TQuestionReporter& ask = {});
// The same for the sample in slot `slot` of the listing of the module `path`
// (module.h), as the module stores it; the module's failures are reported
// as its load's are.
TPlayOutcome PlayModuleSample(const std::string& path, std::size_t slot, TPlayWait* wait = nullptr,
                              TPlayMode mode = TPlayMode::kOnce, const TSampleEdits& edits = {});

// Why a sound asked to play live goes at its file's own rate, without keys:
// "libsamplerate is not installed", or that its rate is above what the keys
// reach; empty for a live sound.
std::string WhyNoKeys(const TSoundInProgress& sound);

// The keys that act on a sound while it plays, in the window and on a
// terminal alike.
enum class TPlayKey : std::uint8_t { kUp, kDown, kPageUp, kPageDown, kRight, kLeft, kSpace };

// What the keys do to a sound that plays: Up and Down move its rate by a
// semitone, Page Up and Page Down by an octave, Right and Left by a tenth of
// a semitone, each time to a whole rate within what the player can play
// (sound/playback/ratesteps.h keeps the exact rate, so that steps do not drift);
// Space pauses and resumes. A sound at a fixed rate takes no keys.
class TRateKeys {
public:
    explicit TRateKeys(TSoundInProgress& sound);

    // False for a sound at a fixed rate, on which Press does nothing.
    bool Active() const { return player != nullptr; }
    void Press(TPlayKey key);

    // The rate that plays now, the one to show and to convert with.
    std::uint32_t Rate() const;
    bool Paused() const;

private:
    TSoundInProgress& sound;
    TLiveRatePlayer* player;
    TRateSteps steps;
};
