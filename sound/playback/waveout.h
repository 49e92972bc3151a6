// Playback: TWaveOut owns one open output device and plays a TBigBuffer on it
// as a queue of blocks, one block per segment, returning when the last block
// has been played or the sound was stopped. The file classes' Play operations
// (defined with it) open a device with their data's format, play and close it
// again. A sound whose rate the keys move plays through a live-rate player
// instead (PlayLive), on a device at one fixed rate that the player
// resamples to.
//
// While the device plays, PlayBuffer and PlayLive hand the time to a
// TPlayWait: the default sleeps until the sound has ended; a window program
// passes one that keeps its window alive and lets the user stop the sound.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "sound/formats/waveformat.h"
#include "sound/sample/buffer.h"

struct TWaveDevice;
struct TWaveBlock;
class TLiveRatePlayer;

// The rate of the device that a live-rate player plays on: what most sound
// hardware and sound servers run at, so that nothing converts the sound
// again on the way.
inline constexpr std::uint32_t kLivePlayRate = 48000;

// How a sound ended.
enum class TPlayEnd {
    kPlayed,   // to its end
    kStopped,  // by TSoundInProgress::Stop
    kFailed,   // nothing could be played, or the device stalled; already reported
};

// The sound on the device while PlayBuffer waits for it, as a TPlayWait sees
// it. Used on the thread that called PlayBuffer.
class TSoundInProgress {
public:
    // `rate` and `seconds` describe the whole sound, for showing: the rate it
    // starts at and its length at that rate, once through. `live` is the
    // player of a sound whose rate may change, null for one at a fixed rate.
    TSoundInProgress(TWaveDevice* device, const TWaveBlock& last, std::uint32_t rate,
                     double seconds, TLiveRatePlayer* live = nullptr);
    TSoundInProgress(const TSoundInProgress&) = delete;
    TSoundInProgress& operator=(const TSoundInProgress&) = delete;

    // Sleeps until the sound has ended (played out, stopped, or the device
    // stalled) or `limit` has passed; true when it has ended. 0 only asks.
    bool WaitUpTo(std::chrono::milliseconds limit);
    // Ends the sound. A sound at a fixed rate is taken off the device at
    // once; a live one fades out over 10 ms first, so that it does not
    // click, and has ended when WaitUpTo says so (within kFadeWait, after
    // which the rest is taken off the device).
    void Stop();
    static constexpr std::chrono::milliseconds kFadeWait{250};
    // Calls `wake` when the last block is done, from the audio thread, so an
    // event loop need not poll for the end; it must only post or signal.
    // A stall still shows only through WaitUpTo. Empty removes it.
    void OnLastBlockDone(std::function<void()> wake);

    // The device's error number when it failed (kWaveStalled), else 0.
    std::uint16_t Failure() const { return failure; }
    bool Stopped() const { return stopped; }
    // Since the sound was handed to the device.
    double SecondsSinceStart() const;
    // The rate that plays now: the live player's, else the fixed one.
    std::uint32_t Rate() const;
    double Seconds() const { return seconds; }
    // The player whose rate and pause the keys move; null for a sound at a
    // fixed rate, which has no keys.
    TLiveRatePlayer* Live() const { return live; }

private:
    using TClock = std::chrono::steady_clock;

    TWaveDevice* device;
    const TWaveBlock& last;
    std::uint32_t rate;
    double seconds;
    TLiveRatePlayer* live;
    TClock::time_point start = TClock::now();
    TClock::time_point fadeEnd;  // a stopped live sound is cut after this
    bool ended = false;
    bool stopped = false;
    std::uint16_t failure = 0;
};

// What PlayBuffer does while the device plays.
class TPlayWait {
public:
    virtual ~TPlayWait() = default;
    // Returns once sound.WaitUpTo has said that the sound ended; may call
    // sound.Stop() to end it early.
    virtual void Wait(TSoundInProgress& sound) = 0;
};

// The default wait: sleeps until the sound has ended.
class TSleepWait : public TPlayWait {
public:
    void Wait(TSoundInProgress& sound) override;
};

class TWaveOut {
public:
    // Opens the system's first output device for `format`. A refusal is
    // reported as code 201 through the error reporter; `handle` is then null
    // and the object plays nothing.
    explicit TWaveOut(const TPCMWaveFormat& format);
    ~TWaveOut();
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;

    // Queues every segment as one block before waiting, so the sound has no
    // gaps at the seams; returns when the last accepted block has played or
    // `wait` (a plain TSleepWait when null) stopped the sound. A device that
    // stalls is reported as code 201 with kWaveStalled through the error
    // reporter. kFailed also when no device is open or no block was taken.
    TPlayEnd PlayBuffer(TBigBuffer& buffer, TPlayWait* wait = nullptr);

    // Plays what `player` makes until it ends (played once to its end, or
    // stopped through the sound in progress that `wait` is handed); the
    // device must be open for the player's frames, 16-bit at its device rate
    // and channels (kFailed otherwise). `seconds` is the sound's length once
    // through at the rate it starts at, for showing. Failures are reported
    // as PlayBuffer reports them.
    TPlayEnd PlayLive(TLiveRatePlayer& player, double seconds, TPlayWait* wait = nullptr);

    TWaveDevice* handle = nullptr;

private:
    TPCMWaveFormat format;
};

// Shows a block failure during playback ("AAAAAAAHPrepare!" or
// "AAAAAAAHWrite!" with the device's text). These do not go through the error
// reporter. The default writes to standard error; the window layer installs
// its message boxes. An empty reporter puts the default back.
using TBlockFailureReporter =
    std::function<void(const std::string& caption, const std::string& text)>;
void SetBlockFailureReporter(TBlockFailureReporter reporter);
