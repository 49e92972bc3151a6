// Plays a loaded sample at a rate that may change while it sounds, for a
// device that keeps one rate: the part of "rate by ear" below the device.
// The device's audio thread pulls 16-bit frames from Render; the keys (any
// other thread) call SetRate, SetPaused and Stop.
//
// What it plays: the sample from its start and then, until stopped, its loop
// over and over when it has one (what lies after the loop's end is never
// heard, as in a tracker), else the whole sample over and over. Played once
// (TRepeat::kOnce) it is the whole sample, loop or no loop, and then the end.
//
// How the rate changes: the sample's frames go through one libsamplerate
// converter (SRC_SINC_MEDIUM_QUALITY) from the sample's rate to the device's, and
// a new rate is a new ratio for the same converter, put in effect at once at
// the next piece of output (src_set_ratio). The input position runs on: the
// output up to the change is the sound at the old rate, the output after it
// the sound at the new rate from the very point reached, and the waveform
// has no jump, so nothing clicks. (libsamplerate could glide to the new ratio
// over a piece instead, but a step of speed is as click-free as a glide and
// leaves the two rates side by side for the ear to compare.) The converter's
// filter runs on across the loop seam as well, so the loop joins without a
// gap, exactly as the unrolled sound would.
//
// Why libsamplerate and not SDL's audio stream: an SDL_AudioStream has its
// two rates fixed when it is made, so a change of rate means a new stream,
// whose filter starts from silence (a dip and a click at every key) unless
// the old and new streams are crossfaded; libsamplerate is made for a ratio
// that changes between calls, keeps its filter state across the change, and
// converts in place of the stream at no more cost.
//
// Pause and Stop fade the sound out over 10 ms rather than cut it, and a
// resumed sound fades back in, so neither clicks.
//
// The audio thread's side never allocates, locks or waits: the buffers are
// made when the player is, the converter is libsamplerate's (which allocates
// only when it is made), and the keys' requests pass as atomics, read once a
// piece of at most 256 output frames (under 6 ms at 44100 Hz).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/resampling/samplerate.h"
#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"
#include "sound/sample/sampleframes.h"

class TLiveRatePlayer {
public:
    enum class TRepeat : std::uint8_t { kLoop, kOnce };

    static constexpr std::uint32_t kHighestRate = 65535;
    static constexpr std::size_t kPieceFrames = 256;

    // A player of `buffer` as `description` says (its rate is where playing
    // starts, clamped as SetRate does), for a device of `deviceRate` frames a
    // second. Null, with the reason, when libsamplerate cannot be used or the
    // description is one the buffer cannot hold. `buffer` must outlive the
    // player and stay unchanged while it plays; the player takes its segments
    // here, on the thread that owns it.
    static std::unique_ptr<TLiveRatePlayer> Open(TBigBuffer& buffer,
                                                 const TSampleDescription& description,
                                                 std::uint32_t deviceRate, TRepeat repeat,
                                                 std::string& reason);

    // ---- any thread ----

    // Asks for `rate`, clamped to LowestRate() to HighestRate(); the output
    // follows from the next piece on. Returns the rate that will play.
    std::uint32_t SetRate(std::uint32_t rate);
    // The rate last asked for, as clamped.
    std::uint32_t Rate() const { return requestedRate.load(std::memory_order_relaxed); }
    // The lowest rate the device's rate can be converted from: libsamplerate
    // stretches by at most 256 times (173 Hz for 44100, 188 Hz for 48000).
    std::uint32_t LowestRate() const { return lowestRate; }
    // 65535, the highest a rate box holds, for any device of 256 Hz or more.
    std::uint32_t HighestRate() const { return highestRate; }

    void SetPaused(bool paused);
    bool Paused() const { return paused.load(std::memory_order_relaxed); }
    // Fades out and ends; Render then reports the end.
    void Stop();
    // A sound that loops (TRepeat::kLoop) loops over `loop` from the next
    // piece on (the whole sample without one): once the sound reaches the
    // new end, or is past it already, it goes on at the new begin. The loop
    // is cut to the sample's length, as a file's is.
    void SetLoop(const std::optional<TSampleLoop>& loop);
    // About the frame of the sample that sounds now (the one read last into
    // the converter), for a cursor that follows the sound.
    std::uint64_t Position() const { return position.load(std::memory_order_relaxed); }
    // True once Render has written the last frame of the sound: played once
    // to its end, stopped, or failed.
    bool Finished() const { return finished.load(std::memory_order_acquire); }
    // libsamplerate's error number when converting failed (the sound then
    // ended), else 0; TStreamResampler::ErrorText words it.
    int Failure() const { return failure.load(std::memory_order_relaxed); }

    unsigned Channels() const { return frames.Channels(); }
    std::uint32_t DeviceRate() const { return deviceRate; }
    // True when the sound goes on until stopped (TRepeat::kLoop).
    bool Loops() const { return !once; }

    // ---- the audio thread ----

    // Writes `count` frames of 16-bit signed samples (Channels() interleaved,
    // in host order) to `out`: the sound, then silence once it has ended.
    // Returns the frames of sound before the end: `count` while it goes on
    // (paused included), fewer once it has ended.
    std::size_t Render(std::int16_t* out, std::size_t count);

private:
    TLiveRatePlayer(TBigBuffer& buffer, const TSampleDescription& description,
                    std::uint32_t deviceRate, TRepeat repeat);
    std::uint32_t Clamped(std::uint32_t rate) const;
    void FollowRate();
    void FollowLoop();
    std::size_t Convert(std::size_t count);
    void Refill();

    const TSampleFrames frames;
    const std::uint32_t deviceRate;
    const std::uint32_t lowestRate;
    const std::uint32_t highestRate;
    const bool once;
    std::uint64_t loopBegin = 0;  // where the sound goes on after `end`
    std::uint64_t end;            // the frame after the last that plays
    const float fadeStep;         // gain change per frame: 10 ms from 1 to 0

    std::unique_ptr<TStreamResampler> resampler;

    // Requests, from the keys.
    std::atomic<std::uint32_t> requestedRate;
    std::atomic<bool> paused{false};
    std::atomic<bool> stopping{false};
    // A loop asked for, as begin << 32 | end; 0 when none is waiting.
    std::atomic<std::uint64_t> requestedLoop{0};
    // What the audio thread says back.
    std::atomic<bool> finished{false};
    std::atomic<int> failure{0};
    std::atomic<std::uint64_t> position{0};

    // The audio thread's own.
    std::uint32_t playingRate = 0;
    double ratio = 1;
    std::uint64_t next = 0;     // the next frame of the sample to stage
    bool inputEnded = false;    // played once: the last frame is staged
    std::vector<float> staged;  // frames read, waiting for the converter
    std::size_t stagedFrames = 0;
    std::size_t stagedUsed = 0;
    std::vector<float> piece;  // the converter's output
    float gain = 1;
};
