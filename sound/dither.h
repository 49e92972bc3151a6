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

// One 8-bit step in the units the dither works in.
inline constexpr std::int32_t kDitherStep = std::int32_t{1} << 23;

// A repeatable sequence of triangular values in (-kDitherStep, kDitherStep),
// the difference of two uniform ones. The value at an index depends on the
// key and the index alone, so a run may be taken in pieces of any size.
class TTriangularNoise {
public:
    explicit TTriangularNoise(std::uint64_t key);

    std::int32_t At(std::uint32_t index) const {
        const std::uint32_t bits = Mix(index + offset);
        // Two 16-bit uniform values; their difference, scaled to whole steps.
        const auto first = static_cast<std::int32_t>(bits & 0xFFFF);
        const auto second = static_cast<std::int32_t>(bits >> 16);
        return (first - second) * (kDitherStep >> 16);
    }

private:
    // An integer hash with strong avalanche (two multiplications; Wellons'
    // "lowbias32"): consecutive indexes give unrelated values.
    static std::uint32_t Mix(std::uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        return x;
    }

    std::uint32_t offset;
};

// The narrowing of one output channel to 8 bits with shaped dither. Its state
// (the noise's index and the running sum below) goes on from one call to the
// next, so a sample narrowed in pieces gives the bytes it gives in one.
class TShapedDither {
public:
    explicit TShapedDither(std::uint64_t key) : noise(key) {}

    // Writes `count` values (see above; at most full scale) as unsigned 8-bit
    // samples to out[0], out[stride], ..., clipped at the ends. The clipped
    // part is not fed back, so a clipped peak cannot upset what follows.
    void Narrow(const std::int32_t* values, std::size_t count, std::uint8_t* out,
                std::size_t stride);

private:
    TTriangularNoise noise;
    std::uint32_t index = 0;
    // The error feedback without its serial chain: with S[n] the running sum
    // of the values, the output is R[n] - R[n-1] where R[n] is S[n] + d[n]
    // rounded to whole steps (the total error e[n] is R[n] - S[n]). Both are
    // kept modulo 2^32: only R's differences are used, and each is within a
    // few steps of its value, far inside the 2^9 steps that 32 bits leave.
    std::uint32_t runningSum = 0;
    std::uint32_t lastRounded = 0;  // R[n-1], in whole steps times kDitherStep
};
