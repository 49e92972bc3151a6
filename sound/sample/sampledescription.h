// What a sample is beyond its bytes: the one description that every load
// fills from its file, every save writes from as far as its format can hold
// it, and every conversion passes on with the buffer.
//
// The buffer it describes holds interleaved frames in the RIFF WAVE
// conventions whatever file they came from: 8-bit samples unsigned (128 the
// zero line), 16-bit samples signed little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a tracker plays a loop. Only forward loops are written by our formats;
// the others are kept here so that what is changed can be said (and, where
// there is room, a ping-pong loop unrolled).
enum class TLoopKind : std::uint8_t { kForward, kPingPong, kBackward };

// Loop points are frame indexes; `end` is exclusive, as ScreamTracker counts
// it (a RIFF "smpl" loop names its last frame instead).
struct TSampleLoop {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    TLoopKind kind = TLoopKind::kForward;

    friend bool operator==(const TSampleLoop&, const TSampleLoop&) = default;
};

inline constexpr std::uint8_t kFullVolume = 64;

struct TSampleDescription {
    std::uint32_t rate = 0;      // frames a second; the C2 speed of a .smp
    std::uint16_t channels = 1;  // 1 or 2, interleaved in the buffer
    std::uint16_t bits = 8;      // 8 or 16 per sample, as the buffer holds them
    std::optional<TSampleLoop> loop;
    // The loop a tracker plays while its note is held (Impulse Tracker's
    // sustain loop); on release the sound goes on into `loop`, or to its end.
    std::optional<TSampleLoop> sustainLoop;
    std::uint8_t volume = kFullVolume;  // 0 to 64, the scale of a .smp
    std::string name;                   // the name a tracker shows; may be empty

    std::uint32_t BytesPerFrame() const { return channels * (bits / 8u); }
    bool IsMono8() const { return channels == 1 && bits == 8; }

    // A plain 8-bit mono sample at `rate`: the form of .sam data.
    static TSampleDescription Mono8(std::uint32_t rate) {
        TSampleDescription description;
        description.rate = rate;
        return description;
    }

    friend bool operator==(const TSampleDescription&, const TSampleDescription&) = default;
};

// How long `bytes` of whole frames of `bytesPerFrame` last at `rate`; 0
// when either is 0.
double SecondsOf(std::uint64_t bytes, std::uint32_t bytesPerFrame, std::uint32_t rate);

// The loop that `frames` frames can hold: `loop` with its points cut to the
// sample's length, or none when nothing of it is left (begin >= end).
std::optional<TSampleLoop> LoopWithin(const std::optional<TSampleLoop>& loop, std::uint64_t frames);
