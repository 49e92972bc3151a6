#include "dither.h"

#include <algorithm>

namespace {

// SplitMix64's finaliser: any key, however alike two of them are, gives an
// unrelated starting point of the sequence.
std::uint64_t Scramble(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    x ^= x >> 31;
    return x;
}

// Values are taken in blocks: the running sum is the one serial step, and
// the rest, noise included, runs over a block at a time so that it
// vectorises.
constexpr std::size_t kBlock = 256;

}  // namespace

TTriangularNoise::TTriangularNoise(std::uint64_t key)
    : offset(static_cast<std::uint32_t>(Scramble(key) >> 32)) {}

void TShapedDither::Narrow(const std::int32_t* values, std::size_t count, std::uint8_t* out,
                           std::size_t stride) {
    constexpr std::uint32_t half = kDitherStep / 2;
    constexpr std::uint32_t whole = ~std::uint32_t{kDitherStep - 1};
    std::uint32_t rounded[kBlock + 1];
    for (std::size_t done = 0; done < count; done += kBlock) {
        const std::size_t n = std::min(kBlock, count - done);
        std::uint32_t sum = runningSum;
        for (std::size_t i = 0; i < n; ++i) {
            sum += static_cast<std::uint32_t>(values[done + i]);
            rounded[i + 1] = sum;
        }
        runningSum = sum;
        for (std::size_t i = 0; i < n; ++i) {
            const auto noiseValue = static_cast<std::uint32_t>(noise.At(index + i));
            rounded[i + 1] = (rounded[i + 1] + noiseValue + half) & whole;
        }
        rounded[0] = lastRounded;
        for (std::size_t i = 0; i < n; ++i) {
            // The difference of two rounded sums, exact modulo 2^32; an
            // arithmetic shift gives it in steps, sign and all.
            const auto steps = static_cast<std::int32_t>(rounded[i + 1] - rounded[i]) >> 23;
            out[(done + i) * stride] =
                static_cast<std::uint8_t>(std::clamp(steps, -128, 127) + 128);
        }
        lastRounded = rounded[n];
        index += static_cast<std::uint32_t>(n);
    }
}
