// Turning decoded sound into the forms this program holds: 8-bit unsigned
// mono for .sam and .smp (one byte per frame, 128 the zero line), and 16-bit
// signed little-endian mono or stereo for the sound device.
//
// One rule for every source: the channels that meet in an output channel are
// averaged, the average is rounded half up to the nearest step of the output
// width (floor(x + 0.5), no dither, so results are reproducible; or down, on
// request) and clipped at the ends. Integer samples come left-justified in 32 bits (full scale
// ±2^31, as a 16-bit value v stands as v << 16); floating-point samples have
// full scale ±1.0 and may go beyond it. 16-bit samples may also come as they
// are (int16), the decoder's own form for every kind of 16 bits or fewer.
#pragma once

#include <cstddef>
#include <cstdint>

struct TLevelChange;

// What a narrowing may do beyond the plain rule, on request; with both off
// the output is exactly the plain rule's. ReadNarrowed (narrowbuffer.h)
// applies them to a decoded source, NarrowHeldData (narrowpass.h) to data
// that a load took as they stand.
struct TNarrowOptions {
    // Shaped dither wherever values are rounded to 8 bits (dither.h).
    bool dither = false;
    // The peak brought to full scale first (normalize.h).
    bool normalize = false;
    // Where the narrowing says what it did, when it acted on the options;
    // may be null.
    TLevelChange* outcome = nullptr;

    bool Any() const { return dither || normalize; }
};

// How values between two steps are rounded. Down is for data that are to be
// narrowed again: rounding to nearest twice can land a step away from where
// rounding once lands, but rounding down first and to nearest after never
// does, since floor(floor(x) / m) = floor(x / m).
enum class TRounding : std::uint8_t { kNearest, kDown };

// What a run of frames becomes.
struct TNarrowTarget {
    // 8: unsigned bytes; 16: signed little-endian words.
    unsigned bits = 8;
    // 1 or 2. Input channel i goes to output channel i % channels (a mono
    // source feeds both), so with two outputs the even channels make the
    // left, the odd ones the right.
    unsigned channels = 1;
    TRounding rounding = TRounding::kNearest;
    // Carried through the loads to the narrowing of their data.
    TNarrowOptions options{};

    unsigned BytesPerFrame() const { return bits / 8 * channels; }
};

inline constexpr TNarrowTarget kNarrowMono8{8, 1};
// The widest form any file is held in: 16-bit stereo, what the sound device
// plays.
inline constexpr TNarrowTarget kNarrowStereo16{16, 2};

// Writes `frames` frames of `channels` interleaved samples to `out`, which
// holds frames × target.BytesPerFrame() bytes.
void NarrowFrames(const std::int32_t* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out);
void NarrowFrames(const std::int16_t* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out);
void NarrowFrames(const double* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out);
