#include "sound/narrowing/narrow.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

std::int64_t FloorDivide(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --quotient;
    return quotient;
}

// The rounded average in steps of `bits`, exactly: floor(sum / (n·step) + ½)
// computed as floor((sum + n·step/2) / (n·step)) in 64-bit integers; without
// the half when rounding down.
std::int64_t Rounded(std::int64_t sum, unsigned count, unsigned bits, bool down) {
    const std::int64_t step = std::int64_t{1} << (32 - bits);
    return FloorDivide(sum + (down ? 0 : count * (step / 2)), count * step);
}

std::int64_t Rounded(double sum, unsigned count, unsigned bits, bool down) {
    const double scaled = sum * static_cast<double>(std::int64_t{1} << (bits - 1)) / count;
    if (std::isnan(scaled)) return 0;
    // Clipped before the conversion, which would overflow for huge values.
    return static_cast<std::int64_t>(std::floor(std::clamp(scaled, -1e9, 1e9) + (down ? 0 : 0.5)));
}

void Put(std::int64_t value, unsigned bits, std::uint8_t*& out) {
    const std::int64_t high = (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t clipped = std::clamp(value, -high - 1, high);
    if (bits == 8) {
        *out++ = static_cast<std::uint8_t>(clipped + 128);
    } else {
        const auto word = static_cast<std::uint16_t>(clipped);
        *out++ = static_cast<std::uint8_t>(word & 0xFF);
        *out++ = static_cast<std::uint8_t>(word >> 8);
    }
}

// The common cases by shifts alone: integer samples of one or two channels
// to mono of either width, where the divisor is a power of two and an
// arithmetic shift is the floor. Written as a plain loop over the frames so
// that it vectorises.
template <typename Sample, typename Sum, unsigned Channels, unsigned Bits>
void NarrowToMonoByShift(const Sample* samples, std::size_t frames, bool down, std::uint8_t* out) {
    constexpr unsigned shift = sizeof(Sample) * 8 - Bits + (Channels == 2 ? 1 : 0);
    constexpr Sum high = (Sum{1} << (Bits - 1)) - 1;
    Sum half = 0;
    if constexpr (shift > 0) half = down ? 0 : Sum{1} << (shift - 1);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        Sum sum = samples[frame * Channels];
        if constexpr (Channels == 2) sum += samples[frame * Channels + 1];
        // The sum cannot fall below the lowest value, only pass the highest.
        Sum value = sum;
        if constexpr (shift > 0) value = std::min<Sum>((sum + half) >> shift, high);
        if constexpr (Bits == 8) {
            out[frame] = static_cast<std::uint8_t>(value + 128);
        } else {
            const auto word = static_cast<std::uint16_t>(value);
            out[2 * frame] = static_cast<std::uint8_t>(word & 0xFF);
            out[2 * frame + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
}

template <typename Sample, typename Sum, unsigned Bits>
bool NarrowToMonoByShift(const Sample* samples, std::size_t frames, unsigned channels, bool down,
                         std::uint8_t* out) {
    if (channels == 1) NarrowToMonoByShift<Sample, Sum, 1, Bits>(samples, frames, down, out);
    if (channels == 2) NarrowToMonoByShift<Sample, Sum, 2, Bits>(samples, frames, down, out);
    return channels <= 2;
}

// Integer samples of either width as left-justified 32-bit values.
inline std::int64_t Widened(std::int32_t sample) { return sample; }
inline std::int64_t Widened(std::int16_t sample) { return std::int64_t{sample} * 65536; }
inline double Widened(double sample) { return sample; }

template <typename Sample, typename Sum>
void Narrow(const Sample* samples, std::size_t frames, unsigned channels, TNarrowTarget target,
            std::uint8_t* out) {
    if (channels == 0) return;
    const bool down = target.rounding == TRounding::kDown;
    if constexpr (!std::is_same_v<Sample, double>) {
        // 16-bit sums fit 32 bits; 32-bit ones need 64.
        using Fast = std::conditional_t<sizeof(Sample) == 2, std::int32_t, std::int64_t>;
        if (target.channels == 1 && target.bits == 8 &&
            NarrowToMonoByShift<Sample, Fast, 8>(samples, frames, channels, down, out))
            return;
        if (target.channels == 1 && target.bits == 16 &&
            NarrowToMonoByShift<Sample, Fast, 16>(samples, frames, channels, down, out))
            return;
    }
    const unsigned outputs = std::min(target.channels, channels);
    for (std::size_t frame = 0; frame < frames; ++frame, samples += channels) {
        for (unsigned output = 0; output < target.channels; ++output) {
            // A mono source feeds both outputs of a stereo target.
            const unsigned first = output % outputs;
            Sum sum = 0;
            unsigned count = 0;
            for (unsigned channel = first; channel < channels; channel += outputs) {
                sum += Widened(samples[channel]);
                ++count;
            }
            Put(Rounded(sum, count, target.bits, down), target.bits, out);
        }
    }
}

}  // namespace

void NarrowFrames(const std::int32_t* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out) {
    Narrow<std::int32_t, std::int64_t>(samples, frames, channels, target, out);
}

void NarrowFrames(const std::int16_t* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out) {
    Narrow<std::int16_t, std::int64_t>(samples, frames, channels, target, out);
}

void NarrowFrames(const double* samples, std::size_t frames, unsigned channels,
                  TNarrowTarget target, std::uint8_t* out) {
    Narrow<double, double>(samples, frames, channels, target, out);
}
