#include "sound/narrowing/narrowpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/endian.h"
#include "sound/narrowing/vectorbuild.h"

namespace {

// Both passes take the values a block of frames at a time, into a local
// array: a loop of fixed length over memory nothing else can reach is one
// that the compiler turns into vector code with no checks at run time (GCC's
// cheapest cost model, its default at -O2, takes no other). A short block is
// filled with zeros after its own values, and only those count. The loops
// are always inlined, so that the survey and the narrowing without dither
// are built twice (vectorbuild.h): for any processor and for AVX2.
constexpr std::size_t kBlock = 256;
// Values of one block: two outputs at most.
constexpr std::size_t kBlockValues = kBlock * 2;

// One sample in 16-bit steps, rounded down; the mean of two. Each fits 16
// bits, the width the surveys' loops run fastest at.
using TSteps = std::int16_t;
[[gnu::always_inline]] inline TSteps Steps(std::int16_t sample) { return sample; }
[[gnu::always_inline]] inline TSteps Steps(std::int32_t sample) {
    return static_cast<TSteps>(sample >> 16);
}
[[gnu::always_inline]] inline TSteps Steps(double sample) {
    const double steps = sample * 32768;
    if (std::isnan(steps)) return 0;
    return static_cast<TSteps>(std::floor(std::clamp(steps, -32768.0, 32767.0)));
}
[[gnu::always_inline]] inline TSteps MeanSteps(std::int16_t a, std::int16_t b) {
    return static_cast<TSteps>((a + b) >> 1);
}
// floor((a + b) / 2) without leaving 32 bits.
[[gnu::always_inline]] inline TSteps MeanSteps(std::int32_t a, std::int32_t b) {
    return static_cast<TSteps>(((a >> 1) + (b >> 1) + (a & b & 1)) >> 16);
}
[[gnu::always_inline]] inline TSteps MeanSteps(double a, double b) { return Steps((a + b) * 0.5); }

// The means of a block of sample pairs, in 16-bit steps.
template <typename Sample>
[[gnu::always_inline]] inline void MeanBlock(const Sample* pairs, TSteps (&steps)[kBlockValues]) {
    for (std::size_t i = 0; i < kBlock; ++i) steps[i] = MeanSteps(pairs[2 * i], pairs[2 * i + 1]);
}
// 16-bit pairs as the 32-bit words they make, halves apart by shifts: the
// vector code for that beats taking every other sample. Which sample is the
// high half depends on the machine, but not their sum.
template <>
[[gnu::always_inline]] inline void MeanBlock(const std::int16_t* pairs,
                                             TSteps (&steps)[kBlockValues]) {
    for (std::size_t i = 0; i < kBlock; ++i) {
        std::uint32_t word;
        std::memcpy(&word, pairs + 2 * i, sizeof word);
        const std::int32_t low = static_cast<std::int32_t>(word << 16) >> 16;
        const std::int32_t high = static_cast<std::int32_t>(word) >> 16;
        steps[i] = static_cast<TSteps>((low + high) >> 1);
    }
}

// The steps of the `n` frames (at most kBlock) of decoded samples at `block`,
// mixed as NarrowFrames mixes them: each sample alone where there are as many
// outputs as channels, the mean of each pair for stereo to mono, and any
// other mix by the general rule itself.
template <typename Sample>
[[gnu::always_inline]] inline void DecodedBlock(const Sample* block, std::size_t n,
                                                TDecodedForm form, TSteps (&steps)[kBlockValues]) {
    const bool alone = form.outputs == form.channels;
    const bool pairs = form.outputs == 1 && form.channels == 2;
    const std::size_t values = n * form.outputs;
    if (alone && n == kBlock && form.channels == 1) {
        for (std::size_t i = 0; i < kBlock; ++i) steps[i] = Steps(block[i]);
    } else if (alone && n == kBlock && form.channels == 2) {
        for (std::size_t i = 0; i < 2 * kBlock; ++i) steps[i] = Steps(block[i]);
    } else if (pairs && n == kBlock) {
        MeanBlock(block, steps);
    } else if (alone) {
        for (std::size_t i = 0; i < values; ++i) steps[i] = Steps(block[i]);
    } else if (pairs) {
        for (std::size_t i = 0; i < n; ++i) steps[i] = MeanSteps(block[2 * i], block[2 * i + 1]);
    } else {
        std::uint8_t words[kBlockValues * 2];
        NarrowFrames(block, n, form.channels, TNarrowTarget{16, form.outputs, TRounding::kDown},
                     words);
        for (std::size_t i = 0; i < values; ++i)
            steps[i] = static_cast<TSteps>(GetLE16(words + 2 * i));
    }
    std::fill(steps + values, steps + kBlock * form.outputs, TSteps{0});
}

// Calls use(steps, n) for each block of n frames (at most kBlock) of the
// decoded samples.
template <typename Sample, typename Use>
void ForEachBlock(const Sample* samples, std::size_t frames, TDecodedForm form, Use use) {
    TSteps steps[kBlockValues];
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        DecodedBlock(samples + done * form.channels, n, form, steps);
        use(steps, n);
    }
}

// Held values in 16-bit steps: 8-bit unsigned, 16-bit signed little-endian.
// Count is the number of a whole block, or 0 for `count` of them.
template <std::size_t Count>
[[gnu::always_inline]] inline void HeldSteps(const std::uint8_t* bytes, unsigned bits,
                                             std::size_t count, TSteps* steps) {
    if constexpr (Count != 0) count = Count;
    if (bits == 8) {
        for (std::size_t i = 0; i < count; ++i)
            steps[i] = static_cast<TSteps>((bytes[i] - 128) * 256);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            steps[i] = static_cast<TSteps>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
}

// DecodedBlock for `n` frames of held data of `channels` (at most two).
[[gnu::always_inline]] inline void HeldBlock(const std::uint8_t* block, std::size_t n,
                                             unsigned bits, unsigned channels,
                                             TSteps (&steps)[kBlockValues]) {
    const std::size_t values = n * channels;
    if (values == kBlock)
        HeldSteps<kBlock>(block, bits, values, steps);
    else if (values == kBlockValues)
        HeldSteps<kBlockValues>(block, bits, values, steps);
    else
        HeldSteps<0>(block, bits, values, steps);
    std::fill(steps + values, steps + kBlock * channels, TSteps{0});
}

// ForEachBlock for held data of `channels` (at most two).
template <typename Use>
void ForEachHeldBlock(const std::uint8_t* bytes, std::size_t frames, unsigned bits,
                      unsigned channels, Use use) {
    TSteps steps[kBlockValues];
    const std::size_t frameBytes = bits / 8 * channels;
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        HeldBlock(bytes + done * frameBytes, n, bits, channels, steps);
        use(steps, n);
    }
}

// Rounds a block of values (full scale 2^30) to `Bits`, half up, clipped;
// 16-bit output little-endian.
template <unsigned Bits>
[[gnu::always_inline]] inline void RoundBlock(const std::int32_t* values,
                                              std::uint8_t (&bytes)[kBlockValues * 2]) {
    constexpr unsigned shift = 31 - Bits;
    constexpr std::int32_t high = (1 << (Bits - 1)) - 1;
    for (std::size_t i = 0; i < kBlock; ++i) {
        std::int32_t value = (values[i] + (1 << (shift - 1))) >> shift;
        value = value < -high - 1 ? -high - 1 : value > high ? high : value;
        if constexpr (Bits == 8) {
            bytes[i] = static_cast<std::uint8_t>(value + 128);
        } else {
            bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        }
    }
}

// Values in 16-bit steps to the pass's units (full scale 2^30): times
// kUnityGain, or held to [lowest, highest] and times `gain`.
template <std::size_t Count>
[[gnu::always_inline]] inline void ScaleBlock(const TSteps* steps, std::int32_t* values) {
    for (std::size_t i = 0; i < Count; ++i)
        values[i] = steps[i] * static_cast<std::int32_t>(kUnityGain);
}
template <std::size_t Count>
[[gnu::always_inline]] inline void ScaleBlock(const TSteps* steps, std::int32_t* values,
                                              std::int32_t gain, TSteps lowest, TSteps highest) {
    for (std::size_t i = 0; i < Count; ++i) {
        const TSteps value = steps[i] < lowest ? lowest : steps[i] > highest ? highest : steps[i];
        values[i] = value * gain;
    }
}
// Values held to [lowest, highest] only.
template <std::size_t Count>
void HoldBlock(const TSteps* steps, TSteps* held, TSteps lowest, TSteps highest) {
    for (std::size_t i = 0; i < Count; ++i)
        held[i] = steps[i] < lowest ? lowest : steps[i] > highest ? highest : steps[i];
}

// The FNV-1a hash of values in 16-bit steps, as 16-bit words.
class TStepsHash {
public:
    void Add(const TSteps* steps, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            value = (value ^ static_cast<std::uint16_t>(steps[i])) * 0x100000001B3u;
    }
    std::uint64_t Value() const { return value; }

private:
    std::uint64_t value = 0xCBF29CE484222325u;
};

// ---- the work of both builds ----------------------------------------------

// The peak of a block of `Count` steps added to `peak` (the zeros after a
// short block's values change no peak, which is never below 0 or above it).
template <std::size_t Count>
[[gnu::always_inline]] inline void PeakOfBlock(const TSteps* steps, TPeak& peak) {
    auto highest = static_cast<TSteps>(peak.highest);
    auto lowest = static_cast<TSteps>(peak.lowest);
    for (std::size_t i = 0; i < Count; ++i) {
        highest = steps[i] > highest ? steps[i] : highest;
        lowest = steps[i] < lowest ? steps[i] : lowest;
    }
    peak = {highest, lowest};
}

[[gnu::always_inline]] inline void PeakOfBlock(const TSteps* steps, unsigned outputs, TPeak& peak) {
    if (outputs == 1)
        PeakOfBlock<kBlock>(steps, peak);
    else
        PeakOfBlock<kBlockValues>(steps, peak);
}

// What the narrowing without dither rounds to.
struct TRoundTo {
    unsigned bits;
    unsigned channels;
    std::uint32_t gain;
    TPeak peak;  // what values are held to at a gain other than unity
};

// A block of `count` frames of steps (zeros after them) narrowed to `out`:
// times the gain, rounded half up, clipped.
[[gnu::always_inline]] inline void RoundSteps(const TSteps* steps, std::size_t count,
                                              const TRoundTo& to, std::uint8_t* out) {
    const unsigned bits = to.bits;
    const unsigned channels = to.channels;
    const std::size_t width = bits / 8;
    if (to.gain == kUnityGain && bits == 8 && channels == 1) {
        // The plain rounding straight from the steps.
        std::uint8_t bytes[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
            const std::int32_t value = (steps[i] + 128) >> 8;
            bytes[i] = static_cast<std::uint8_t>((value > 127 ? 127 : value) + 128);
        }
        std::memcpy(out, bytes, count);
        return;
    }
    std::int32_t values[kBlockValues];
    if (to.gain == kUnityGain) {
        // Values in 16-bit steps times 2^15 stay within 2^30.
        if (channels == 1)
            ScaleBlock<kBlock>(steps, values);
        else
            ScaleBlock<kBlockValues>(steps, values);
    } else {
        // Never beyond 2^30 either: the gain was chosen for the survey's
        // peak, and a second reading that differs from the first (a file
        // changed between them) is held to it.
        const auto lowest = static_cast<TSteps>(to.peak.lowest);
        const auto highest = static_cast<TSteps>(to.peak.highest);
        const auto scale = static_cast<std::int32_t>(to.gain);
        if (channels == 1)
            ScaleBlock<kBlock>(steps, values, scale, lowest, highest);
        else
            ScaleBlock<kBlockValues>(steps, values, scale, lowest, highest);
    }
    std::int32_t channelValues[kBlock];
    std::uint8_t bytes[kBlockValues * 2];
    for (unsigned channel = 0; channel < channels; ++channel) {
        const std::int32_t* from = values;
        if (channels != 1) {
            for (std::size_t i = 0; i < kBlock; ++i)
                channelValues[i] = values[i * channels + channel];
            from = channelValues;
        }
        std::uint8_t* at = out + channel * width;
        if (bits == 8)
            RoundBlock<8>(from, bytes);
        else
            RoundBlock<16>(from, bytes);
        if (channels == 1) {
            std::memcpy(at, bytes, count * width);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(at + i * channels * width, bytes + i * width, width);
        }
    }
}

template <typename Sample>
[[gnu::always_inline]] inline void SurveyDecoded(const Sample* samples, std::size_t frames,
                                                 TDecodedForm form, TPeak& peak) {
    TSteps steps[kBlockValues];
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        DecodedBlock(samples + done * form.channels, n, form, steps);
        PeakOfBlock(steps, form.outputs, peak);
    }
}

[[gnu::always_inline]] inline void SurveyHeld(const std::uint8_t* bytes, std::size_t count,
                                              unsigned bits, TPeak& peak) {
    TSteps steps[kBlockValues];
    const std::size_t width = bits / 8;
    for (std::size_t done = 0; done < count; done += kBlock) {
        const std::size_t n = std::min(kBlock, count - done);
        HeldBlock(bytes + done * width, n, bits, 1, steps);
        PeakOfBlock(steps, 1, peak);
    }
}

template <typename Sample>
[[gnu::always_inline]] inline void RoundDecoded(const Sample* samples, std::size_t frames,
                                                TDecodedForm form, const TRoundTo& to,
                                                std::uint8_t* out) {
    TSteps steps[kBlockValues];
    const std::size_t frameBytes = to.bits / 8 * to.channels;
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        DecodedBlock(samples + done * form.channels, n, form, steps);
        RoundSteps(steps, n, to, out + done * frameBytes);
    }
}

// A block is read whole before it is written, and an output no wider than
// its input ends where the block's input ends: so `out` may be `bytes`.
[[gnu::always_inline]] inline void RoundHeld(const std::uint8_t* bytes, std::size_t frames,
                                             unsigned heldBits, const TRoundTo& to,
                                             std::uint8_t* out) {
    TSteps steps[kBlockValues];
    const std::size_t heldFrameBytes = heldBits / 8 * to.channels;
    const std::size_t frameBytes = to.bits / 8 * to.channels;
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        HeldBlock(bytes + done * heldFrameBytes, n, heldBits, to.channels, steps);
        RoundSteps(steps, n, to, out + done * frameBytes);
    }
}

// ---- each build's entry points --------------------------------------------

template <typename Sample>
void SurveyDecodedPlain(const Sample* samples, std::size_t frames, TDecodedForm form, TPeak& peak) {
    SurveyDecoded(samples, frames, form, peak);
}
void SurveyHeldPlain(const std::uint8_t* bytes, std::size_t count, unsigned bits, TPeak& peak) {
    SurveyHeld(bytes, count, bits, peak);
}
template <typename Sample>
void RoundDecodedPlain(const Sample* samples, std::size_t frames, TDecodedForm form,
                       const TRoundTo& to, std::uint8_t* out) {
    RoundDecoded(samples, frames, form, to, out);
}
void RoundHeldPlain(const std::uint8_t* bytes, std::size_t frames, unsigned heldBits,
                    const TRoundTo& to, std::uint8_t* out) {
    RoundHeld(bytes, frames, heldBits, to, out);
}

#if KESTRELLE_HAVE_AVX2_BUILD
template <typename Sample>
KESTRELLE_AVX2_BUILD void SurveyDecodedAVX2(const Sample* samples, std::size_t frames,
                                            TDecodedForm form, TPeak& peak) {
    SurveyDecoded(samples, frames, form, peak);
}
KESTRELLE_AVX2_BUILD void SurveyHeldAVX2(const std::uint8_t* bytes, std::size_t count,
                                         unsigned bits, TPeak& peak) {
    SurveyHeld(bytes, count, bits, peak);
}
template <typename Sample>
KESTRELLE_AVX2_BUILD void RoundDecodedAVX2(const Sample* samples, std::size_t frames,
                                           TDecodedForm form, const TRoundTo& to,
                                           std::uint8_t* out) {
    RoundDecoded(samples, frames, form, to, out);
}
KESTRELLE_AVX2_BUILD void RoundHeldAVX2(const std::uint8_t* bytes, std::size_t frames,
                                        unsigned heldBits, const TRoundTo& to, std::uint8_t* out) {
    RoundHeld(bytes, frames, heldBits, to, out);
}
#endif

// The entry point of `build` (never kBest).
template <typename Sample>
void SurveyDecodedIn(TVectorBuild build, const Sample* samples, std::size_t frames,
                     TDecodedForm form, TPeak& peak) {
#if KESTRELLE_HAVE_AVX2_BUILD
    if (build == TVectorBuild::kAVX2) {
        SurveyDecodedAVX2(samples, frames, form, peak);
        return;
    }
#endif
    (void)build;
    SurveyDecodedPlain(samples, frames, form, peak);
}
void SurveyHeldIn(TVectorBuild build, const std::uint8_t* bytes, std::size_t count, unsigned bits,
                  TPeak& peak) {
#if KESTRELLE_HAVE_AVX2_BUILD
    if (build == TVectorBuild::kAVX2) {
        SurveyHeldAVX2(bytes, count, bits, peak);
        return;
    }
#endif
    (void)build;
    SurveyHeldPlain(bytes, count, bits, peak);
}
template <typename Sample>
void RoundDecodedIn(TVectorBuild build, const Sample* samples, std::size_t frames,
                    TDecodedForm form, const TRoundTo& to, std::uint8_t* out) {
#if KESTRELLE_HAVE_AVX2_BUILD
    if (build == TVectorBuild::kAVX2) {
        RoundDecodedAVX2(samples, frames, form, to, out);
        return;
    }
#endif
    (void)build;
    RoundDecodedPlain(samples, frames, form, to, out);
}
void RoundHeldIn(TVectorBuild build, const std::uint8_t* bytes, std::size_t frames,
                 unsigned heldBits, const TRoundTo& to, std::uint8_t* out) {
#if KESTRELLE_HAVE_AVX2_BUILD
    if (build == TVectorBuild::kAVX2) {
        RoundHeldAVX2(bytes, frames, heldBits, to, out);
        return;
    }
#endif
    (void)build;
    RoundHeldPlain(bytes, frames, heldBits, to, out);
}

}  // namespace

// ---- survey ----------------------------------------------------------------

void TNarrowSurvey::Add(const std::int16_t* samples, std::size_t frames, TDecodedForm form) {
    AddDecoded(samples, frames, form);
}
void TNarrowSurvey::Add(const std::int32_t* samples, std::size_t frames, TDecodedForm form) {
    AddDecoded(samples, frames, form);
}
void TNarrowSurvey::Add(const double* samples, std::size_t frames, TDecodedForm form) {
    AddDecoded(samples, frames, form);
}

TNarrowSurvey::TNarrowSurvey(TVectorBuild build) : build(ChosenBuild(build)) {}

template <typename Sample>
void TNarrowSurvey::AddDecoded(const Sample* samples, std::size_t frames, TDecodedForm form) {
    SurveyDecodedIn(build, samples, frames, form, peak);
}

void TNarrowSurvey::AddHeld(const std::uint8_t* bytes, std::size_t count, unsigned bits) {
    SurveyHeldIn(build, bytes, count, bits, peak);
}

// ---- pass ------------------------------------------------------------------

TNarrowPass::TNarrowPass(unsigned bits, unsigned channels, std::uint64_t frames,
                         TNarrowOptions options, const TNarrowSurvey* survey, TVectorBuild build)
    : bits(bits),
      channels(channels),
      frames(frames),
      ditherAsked(options.dither && bits == 8),
      build(ChosenBuild(build)) {
    if (options.normalize && survey != nullptr) {
        peak = survey->Peak();
        gain = NormalizingGain(peak, bits);
    }
}

TLevelChange TNarrowPass::Change() const {
    TLevelChange change;
    change.applied = true;
    change.gain = gain;
    change.dithered = !dither.empty();
    return change;
}

void TNarrowPass::Key(const std::int16_t* samples, std::size_t count, TDecodedForm form) {
    KeyDecoded(samples, count, form);
}
void TNarrowPass::Key(const std::int32_t* samples, std::size_t count, TDecodedForm form) {
    KeyDecoded(samples, count, form);
}
void TNarrowPass::Key(const double* samples, std::size_t count, TDecodedForm form) {
    KeyDecoded(samples, count, form);
}

template <typename Sample>
void TNarrowPass::KeyDecoded(const Sample* samples, std::size_t count, TDecodedForm form) {
    if (!NeedsKey()) return;
    TStepsHash hash;
    ForEachBlock(samples, std::min(count, kKeyFrames), form,
                 [&](const TSteps* steps, std::size_t n) { hash.Add(steps, n * form.outputs); });
    StartDither(hash.Value());
}

void TNarrowPass::KeyHeld(const std::uint8_t* bytes, std::size_t count, unsigned heldBits) {
    if (!NeedsKey()) return;
    TStepsHash hash;
    ForEachHeldBlock(bytes, std::min(count, kKeyFrames), heldBits, channels,
                     [&](const TSteps* steps, std::size_t n) { hash.Add(steps, n * channels); });
    StartDither(hash.Value());
}

void TNarrowPass::StartDither(std::uint64_t firstValues) {
    std::uint64_t key = (firstValues ^ frames) * 0x9E3779B97F4A7C15u;
    for (unsigned channel = 0; channel < channels; ++channel, key += 0x632BE59BD9B4E019u)
        dither.emplace_back(key, build);
}

void TNarrowPass::Narrow(const std::int16_t* samples, std::size_t count, TDecodedForm form,
                         std::uint8_t* out) {
    NarrowDecoded(samples, count, form, out);
}
void TNarrowPass::Narrow(const std::int32_t* samples, std::size_t count, TDecodedForm form,
                         std::uint8_t* out) {
    NarrowDecoded(samples, count, form, out);
}
void TNarrowPass::Narrow(const double* samples, std::size_t count, TDecodedForm form,
                         std::uint8_t* out) {
    NarrowDecoded(samples, count, form, out);
}

template <typename Sample>
void TNarrowPass::NarrowDecoded(const Sample* samples, std::size_t count, TDecodedForm form,
                                std::uint8_t* out) {
    KeyDecoded(samples, count, form);
    if (dither.empty()) {
        RoundDecodedIn(build, samples, count, form, TRoundTo{bits, channels, gain, peak}, out);
        return;
    }
    const std::size_t frameBytes = bits / 8 * channels;
    std::size_t done = 0;
    ForEachBlock(samples, count, form, [&](const TSteps* steps, std::size_t n) {
        DitherSteps(steps, n, out + done * frameBytes);
        done += n;
    });
}

void TNarrowPass::NarrowHeld(const std::uint8_t* bytes, std::size_t count, unsigned heldBits,
                             std::uint8_t* out) {
    KeyHeld(bytes, count, heldBits);
    if (dither.empty()) {
        RoundHeldIn(build, bytes, count, heldBits, TRoundTo{bits, channels, gain, peak}, out);
        return;
    }
    // A block is read whole before it is written, and an output no wider
    // than its input ends where the block's input ends: so `out` may be
    // `bytes`.
    const std::size_t frameBytes = bits / 8 * channels;
    std::size_t done = 0;
    ForEachHeldBlock(bytes, count, heldBits, channels, [&](const TSteps* steps, std::size_t n) {
        DitherSteps(steps, n, out + done * frameBytes);
        done += n;
    });
}

void TNarrowPass::DitherSteps(const TSteps* steps, std::size_t count, std::uint8_t* out) {
    TSteps held[kBlockValues];
    if (gain != kUnityGain) {
        // Times the gain never beyond 2^30: the gain was chosen for the
        // survey's peak, and a second reading that differs from the first (a
        // file changed between them) is held to it.
        const auto lowest = static_cast<TSteps>(peak.lowest);
        const auto highest = static_cast<TSteps>(peak.highest);
        if (channels == 1)
            HoldBlock<kBlock>(steps, held, lowest, highest);
        else
            HoldBlock<kBlockValues>(steps, held, lowest, highest);
        steps = held;
    }
    TSteps channelSteps[kBlock];
    for (unsigned channel = 0; channel < channels; ++channel) {
        const TSteps* from = steps;
        if (channels != 1) {
            for (std::size_t i = 0; i < kBlock; ++i)
                channelSteps[i] = steps[i * channels + channel];
            from = channelSteps;
        }
        dither[channel].Narrow(from, count, gain, out + channel, channels);
    }
}

// ---- held data -------------------------------------------------------------

TLevelChange NarrowHeldData(TBigBuffer& buffer, const TSampleDescription& description,
                            TNarrowOptions options) {
    const unsigned bits = description.bits;
    const unsigned width = bits / 8;
    const unsigned channels = description.channels;
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    TNarrowSurvey survey;
    if (options.normalize) {
        TBufferWalk walk(buffer);
        while (!survey.AtFullScale(bits) && walk.Next(size, storage))
            survey.AddHeld(storage, size / width, bits);
    }
    TNarrowPass pass(bits, channels, buffer.Size() / (width * channels), options, &survey);
    // At unity gain, data held as they stand are whole steps of their own
    // width: nothing to round, so nothing changes.
    if (pass.Change().gain == kUnityGain) return pass.Change();
    // Every segment but the last holds whole frames (64000 bytes); a last
    // one may end in part of one (a 16-bit WAV with odd data), which stays.
    TBufferWalk walk(buffer);
    while (walk.Next(size, storage))
        pass.NarrowHeld(storage, size / (width * channels), bits, storage);
    return pass.Change();
}

namespace {

// The frames of a view held as they stand, narrowed with the options as
// they are read. Each reading from the first frame starts from the pass as
// it was made: dither's state runs on from frame to frame.
class TNormalizedFrames : public THeldFrames {
public:
    TNormalizedFrames(const THeldFrames& held, unsigned bits, TNarrowPass pass)
        : frameBytes(held.FrameBytes()),
          frames(held.Frames()),
          bits(bits),
          start(pass),
          pass(std::move(pass)) {}

    // Takes the buffer whose view the frames are read from.
    void Adopt(std::unique_ptr<TBigBuffer> buffer) noexcept { held = std::move(buffer); }

    unsigned FrameBytes() const override { return frameBytes; }
    std::uint64_t Frames() const override { return frames; }
    std::size_t Read(std::uint8_t* out, std::size_t count) override {
        const std::size_t got = held->View()->Read(out, count);
        pass.NarrowHeld(out, got, bits, out);
        return got;
    }
    void Rewind() override {
        held->View()->Rewind();
        pass = start;
    }

private:
    unsigned frameBytes;
    std::uint64_t frames;
    unsigned bits;
    TNarrowPass start;
    TNarrowPass pass;
    std::unique_ptr<TBigBuffer> held;
};

// Bytes read at a time for the survey of a view: few reads, and a piece that
// stays in the cache.
constexpr std::size_t kSurveyPieceBytes = 256 * 1024;

}  // namespace

TLevelChange NormalizeHeldView(TBigBuffer*& buffer, const TSampleDescription& description,
                               TNarrowOptions options) {
    const unsigned bits = description.bits;
    THeldFrames& held = *buffer->View();
    TNarrowSurvey survey;
    std::vector<std::uint8_t> piece(kSurveyPieceBytes);
    const std::size_t pieceFrames = piece.size() / held.FrameBytes();
    const std::size_t values = held.FrameBytes() / (bits / 8);
    held.Rewind();
    while (options.normalize && !survey.AtFullScale(bits)) {
        const std::size_t got = held.Read(piece.data(), pieceFrames);
        if (got == 0) break;
        survey.AddHeld(piece.data(), got * values, bits);
    }
    held.Rewind();
    TNarrowPass pass(bits, description.channels, held.Frames(), options, &survey);
    // At unity gain, data held as they stand have nothing to round.
    if (pass.Change().gain == kUnityGain) return pass.Change();
    // The key from the first frames, as the first segment NarrowHeldData
    // narrows has them.
    const std::size_t got = held.Read(piece.data(), std::min(pieceFrames, TNarrowPass::kKeyFrames));
    pass.KeyHeld(piece.data(), got, bits);
    held.Rewind();
    const TLevelChange change = pass.Change();
    auto frames = std::make_unique<TNormalizedFrames>(held, bits, std::move(pass));
    TNormalizedFrames& normalized = *frames;
    auto replacement = std::make_unique<TBigBuffer>(std::move(frames));
    normalized.Adopt(std::unique_ptr<TBigBuffer>(buffer));
    buffer = replacement.release();
    return change;
}

std::uint8_t GiveLevelBack(std::uint8_t volume, TLevelChange& change) {
    if (!change.applied || change.gain == kUnityGain) return volume;
    change.volumeBefore = volume;
    return VolumeUndoing(volume, change.gain);
}
