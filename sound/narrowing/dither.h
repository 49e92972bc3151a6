// Dither for narrowing to 8 bits: triangular (TPDF) noise of up to one step
// either way, with first-order error feedback. Each value has the total
// error of the one before it (dither and rounding together) taken off before
// it is dithered and rounded, so the error that reaches the output is
// e[n] - e[n-1]: the white error shaped by 1 - z^-1, quieter below a sixth
// of the rate (by 4 dB on average up to 4 kHz at 22050 Hz) and louder above
// it. It needs no filter made for one rate, so it suits the 8-22 kHz of
// tracker samples as well as any other.
//
// Everything here is integer arithmetic, so the same values give the same
// bytes on every machine and compiler. Values are in units of 2^-23 of an
// 8-bit step: full scale is ±2^30 (as a 16-bit sample v stands as v << 15).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/narrowing/vectorbuild.h"

// One 8-bit step in the units the dither works in.
inline constexpr std::int32_t kDitherStep = std::int32_t{1} << 23;

// The builds of the dither's vector loops (vectorbuild.h).
using TDitherBuild = TVectorBuild;
inline bool CanRunDitherBuild(TDitherBuild build) { return CanRunVectorBuild(build); }

// A repeatable sequence of triangular values in (-kDitherStep, kDitherStep),
// each the difference of two uniform 16-bit values: the halves of one output
// of 32 xorshift32 generators taken in turn (Marsaglia's shifts 13, 17, 5),
// all seeded from the key. Shifts and exclusive ors alone, side by side, so
// that the compiler makes vector code of them on any processor. Values are
// made 256 at a time and handed out in order, so the sequence is the same
// however it is taken.
class TTriangularNoise {
public:
    // `build` must be one the processor runs.
    explicit TTriangularNoise(std::uint64_t key, TDitherBuild build = TDitherBuild::kBest);

    static constexpr std::size_t kLanes = 32;
    static constexpr std::size_t kMade = 256;

    // The next `count` values, to `out` (or passed over, with null).
    void Next(std::int32_t* out, std::size_t count);
    // The next kMade values where they lie, when they are a batch of their
    // own (the values taken so far are a whole number of batches); null
    // otherwise, and nothing is taken.
    const std::int32_t* NextBatch();
    // How many values the current batch has left (0: a new one is next).
    std::size_t LeftInBatch() const { return kMade - taken; }
    // The build of the vector loops this object runs (never kBest).
    TDitherBuild Build() const { return build; }

private:
    void Make();

    std::uint32_t lanes[kLanes];
    std::int32_t made[kMade];
    std::size_t taken = kMade;
    TDitherBuild build;
};

// The narrowing of one output channel to 8 bits with shaped dither. Its state
// (the noise and the running sum below) goes on from one call to the next, so
// a sample narrowed in pieces gives the bytes it gives in one.
//
// Values up to the first that is not a whole step are whole steps already
// and pass as they are, with no noise (theirs is passed over): so data with
// nothing to round (8-bit data, or 16-bit data made from them) keep their
// values, and a sample's leading digital silence stays silent.
class TShapedDither {
public:
    explicit TShapedDither(std::uint64_t key, TDitherBuild build = TDitherBuild::kBest)
        : noise(key, build) {}

    // Writes `count` values, each steps[i] × gain (in 16-bit steps and
    // normalize.h's gain: the units above, at most full scale), as unsigned
    // 8-bit samples to out[0], out[stride], ..., clipped at the ends. The
    // clipped part is not fed back, so a clipped peak cannot upset what
    // follows. The gain stays the same for the whole sample.
    void Narrow(const std::int16_t* steps, std::size_t count, std::uint32_t gain, std::uint8_t* out,
                std::size_t stride);

    // True once some value has been dithered.
    bool Started() const { return started; }

private:
    TTriangularNoise noise;
    bool started = false;
    // The error feedback without its serial chain: with S[n] the running sum
    // of the values, the output is R[n] - R[n-1] where R[n] is S[n] + d[n]
    // rounded to whole steps (the total error e[n] is R[n] - S[n]). S is
    // kept modulo 2^32 (as the running sum of the steps, which times the
    // gain it is), and so R modulo 2^9 steps: only R's differences are used,
    // and each lies within a few steps of its value, inside ±2^8.
    std::uint32_t runningSteps = 0;
    std::uint16_t lastRounded = 0;  // R[n-1] in whole steps, modulo 2^9
};
