#include "sound/narrowing/dither.h"

#include <algorithm>
#include <cstring>

#include "sound/narrowing/normalize.h"

// The vector loops below are built twice, for AVX2 and for any x86-64, and
// each object runs the build it was made with: twice the values a step where
// the processor has AVX2 (the dither then costs a third less). The loops are
// always inlined into each build's entry point, which is compiled for its
// processor.

namespace {

// SplitMix64's finaliser: any key, however alike two of them are, gives
// unrelated seeds.
std::uint64_t Scramble(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    x ^= x >> 31;
    return x;
}

// Values are taken a block at a time. The running sum is the one serial
// step; the rest runs over a whole block in loops of fixed length over local
// arrays, which the compiler turns into vector code with no checks at run
// time (GCC's cheapest cost model, its default at -O2, takes no other). A
// short block is padded and only its own values count.
constexpr std::size_t kBlock = 256;
// The running sum of a block is taken in two runs side by side, each from 0,
// and each run's start added after.
constexpr std::size_t kRuns = 2;
constexpr std::size_t kRun = kBlock / kRuns;

constexpr std::size_t kNoiseLanes = TTriangularNoise::kLanes;
constexpr std::size_t kNoiseMade = TTriangularNoise::kMade;

// Steps as an unsigned 8-bit sample, clipped at the ends.
std::uint8_t Clipped(std::int32_t steps) {
    return static_cast<std::uint8_t>((steps < -128 ? -128 : steps > 127 ? 127 : steps) + 128);
}

// For a block of running sums of steps and their noise: R (see dither.h) in
// whole steps after rounded[0], which holds R before the block, and the
// outputs, each R less the one before. R in steps is the top 9 bits of 32:
// kept in 16, the difference of two, taken there and shifted up and back
// down by 7, is the signed output exactly (it lies within a few steps of
// ±128, inside ±256). At unity gain the multiplication is a shift. Always
// inlined, so that it is built for each kind of RoundBlockAtGain.
template <bool Unity>
[[gnu::always_inline]] inline void RoundBlock(const std::uint32_t* sums,
                                              const std::uint32_t (&offsets)[kRuns],
                                              const std::int32_t* noise, std::uint32_t gain,
                                              std::uint16_t* rounded, std::uint8_t* bytes) {
    constexpr std::uint32_t half = kDitherStep / 2;
    for (std::size_t run = 0; run < kRuns; ++run)
        for (std::size_t j = 0; j < kRun; ++j) {
            const std::size_t i = run * kRun + j;
            const std::uint32_t steps = sums[i] + offsets[run];
            const std::uint32_t sum = steps * (Unity ? kUnityGain : gain);
            rounded[i + 1] = static_cast<std::uint16_t>(
                (sum + static_cast<std::uint32_t>(noise[i]) + half) >> 23);
        }
    for (std::size_t i = 0; i < kBlock; ++i) {
        const auto difference = static_cast<std::uint16_t>((rounded[i + 1] - rounded[i]) << 7);
        const auto steps = static_cast<std::int16_t>(static_cast<std::int16_t>(difference) >> 7);
        const std::int16_t clipped = steps < -128 ? -128 : steps > 127 ? 127 : steps;
        bytes[i] = static_cast<std::uint8_t>(clipped + 128);
    }
}

// RoundBlock at `gain` for `n` values of a block, from R before it in
// `last`, which is then R at its end; the arrays it writes are its own, so
// that the compiler knows they overlap nothing.
[[gnu::always_inline]] inline void RoundBlockAtGain(const std::uint32_t* sums,
                                                    const std::uint32_t (&offsets)[kRuns],
                                                    const std::int32_t* noise, std::uint32_t gain,
                                                    std::size_t n, std::uint16_t& last,
                                                    std::uint8_t* out) {
    std::uint16_t rounded[kBlock + 1];
    std::uint8_t bytes[kBlock];
    rounded[0] = last;
    if (gain == kUnityGain)
        RoundBlock<true>(sums, offsets, noise, gain, rounded, bytes);
    else
        RoundBlock<false>(sums, offsets, noise, gain, rounded, bytes);
    last = rounded[n];
    std::memcpy(out, bytes, n);
}

// The next kMade values of 32 xorshift32 generators side by side (see
// TTriangularNoise), each lane's state in `lanes` taken on.
[[gnu::always_inline]] inline void MakeNoise(std::uint32_t (&lanes)[kNoiseLanes],
                                             std::int32_t (&made)[kNoiseMade]) {
    std::uint32_t state[kNoiseLanes];
    std::memcpy(state, lanes, sizeof state);
    for (std::size_t at = 0; at < kNoiseMade; at += kNoiseLanes)
        for (std::size_t lane = 0; lane < kNoiseLanes; ++lane) {
            std::uint32_t x = state[lane];
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            state[lane] = x;
            const auto first = static_cast<std::int32_t>(x & 0xFFFF);
            const auto second = static_cast<std::int32_t>(x >> 16);
            made[at + lane] = (first - second) * (kDitherStep >> 16);
        }
    std::memcpy(lanes, state, sizeof state);
}

// Each build's entry points.
void RoundBlockPlain(const std::uint32_t* sums, const std::uint32_t (&offsets)[kRuns],
                     const std::int32_t* noise, std::uint32_t gain, std::size_t n,
                     std::uint16_t& last, std::uint8_t* out) {
    RoundBlockAtGain(sums, offsets, noise, gain, n, last, out);
}

void MakeNoisePlain(std::uint32_t (&lanes)[kNoiseLanes], std::int32_t (&made)[kNoiseMade]) {
    MakeNoise(lanes, made);
}

#if KESTRELLE_HAVE_AVX2_BUILD
KESTRELLE_AVX2_BUILD void RoundBlockAVX2(const std::uint32_t* sums,
                                         const std::uint32_t (&offsets)[kRuns],
                                         const std::int32_t* noise, std::uint32_t gain,
                                         std::size_t n, std::uint16_t& last, std::uint8_t* out) {
    RoundBlockAtGain(sums, offsets, noise, gain, n, last, out);
}

KESTRELLE_AVX2_BUILD void MakeNoiseAVX2(std::uint32_t (&lanes)[kNoiseLanes],
                                        std::int32_t (&made)[kNoiseMade]) {
    MakeNoise(lanes, made);
}
#endif

}  // namespace

TTriangularNoise::TTriangularNoise(std::uint64_t key, TDitherBuild build)
    : build(ChosenBuild(build)) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const auto seed = static_cast<std::uint32_t>(Scramble(key + lane) >> 32);
        // xorshift32 never leaves 0, and never reaches it from elsewhere.
        lanes[lane] = seed != 0 ? seed : 0x9E3779B9u;
    }
}

void TTriangularNoise::Make() {
#if KESTRELLE_HAVE_AVX2_BUILD
    if (build == TDitherBuild::kAVX2)
        MakeNoiseAVX2(lanes, made);
    else
#endif
        MakeNoisePlain(lanes, made);
    taken = 0;
}

void TTriangularNoise::Next(std::int32_t* out, std::size_t count) {
    while (count > 0) {
        if (taken == kMade) Make();
        const std::size_t n = std::min(count, kMade - taken);
        if (out != nullptr) {
            std::memcpy(out, made + taken, n * sizeof(std::int32_t));
            out += n;
        }
        taken += n;
        count -= n;
    }
}

const std::int32_t* TTriangularNoise::NextBatch() {
    if (taken != kMade) return nullptr;
    Make();
    taken = kMade;
    return made;
}

void TShapedDither::Narrow(const std::int16_t* steps, std::size_t count, std::uint32_t gain,
                           std::uint8_t* out, std::size_t stride) {
    const auto scale = static_cast<std::int32_t>(gain);
    std::size_t passed = 0;
    for (; !started && passed < count; ++passed) {
        const std::int32_t value = steps[passed] * scale;
        if ((value & (kDitherStep - 1)) != 0) {
            started = true;
            break;
        }
        out[passed * stride] = Clipped(value >> 23);
    }
    // Each value has the noise of its place in the sample, used or not, so
    // that blocks of whole batches stay whole.
    noise.Next(nullptr, passed);
    steps += passed;
    out += passed * stride;
    count -= passed;
    static_assert(TTriangularNoise::kMade == kBlock);
    std::uint32_t sums[kBlock];
    std::int32_t noiseValues[kBlock];
    std::uint8_t bytes[kBlock];
    for (std::size_t done = 0, n = 0; done < count; done += n) {
        // Blocks lie where the noise's batches lie, so that whole blocks take
        // whole batches.
        const std::size_t left = noise.LeftInBatch();
        n = std::min(count - done, left != 0 ? left : kBlock);
        const std::int16_t* block = steps + done;
        // The running sum of the steps (S[n] of dither.h is this times the
        // gain, modulo 2^32 as well): a whole block in runs side by side.
        std::uint32_t offsets[kRuns] = {runningSteps};
        if (n == kBlock) {
            std::uint32_t first = 0;
            std::uint32_t second = 0;
            for (std::size_t i = 0; i < kRun; ++i) {
                first += static_cast<std::uint32_t>(block[i]);
                sums[i] = first;
                second += static_cast<std::uint32_t>(block[kRun + i]);
                sums[kRun + i] = second;
            }
            offsets[1] = offsets[0] + first;
            runningSteps = offsets[1] + second;
        } else {
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += static_cast<std::uint32_t>(block[i]);
                sums[i] = sum;
            }
            std::fill(sums + n, sums + kBlock, sum);
            for (std::size_t run = 1; run < kRuns; ++run) offsets[run] = offsets[0];
            runningSteps += sum;
        }
        const std::int32_t* noiseBlock = n == kBlock ? noise.NextBatch() : nullptr;
        if (noiseBlock == nullptr) {
            noise.Next(noiseValues, n);
            std::fill(noiseValues + n, noiseValues + kBlock, 0);
            noiseBlock = noiseValues;
        }
        auto* round = RoundBlockPlain;
#if KESTRELLE_HAVE_AVX2_BUILD
        if (noise.Build() == TDitherBuild::kAVX2) round = RoundBlockAVX2;
#endif
        if (stride == 1) {
            round(sums, offsets, noiseBlock, gain, n, lastRounded, out + done);
        } else {
            round(sums, offsets, noiseBlock, gain, n, lastRounded, bytes);
            for (std::size_t i = 0; i < n; ++i) out[(done + i) * stride] = bytes[i];
        }
    }
}
