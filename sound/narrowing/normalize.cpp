/*
 * Works out in integers how far a peak can be raised and which volume lowers it again, and words a
 * note on the result. NormalizingGain asks AtFullScale first, and its gain is what VolumeUndoing
 * and LevelChangeNote work from. Nothing is kept between calls, and floating point serves only the
 * decibels.
 */
#include "sound/narrowing/normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sound/sample/sampledescription.h"

namespace {

// In 16-bit steps: one output step of `bits`, and full scale at both ends.
struct TScale {
    explicit TScale(unsigned bits) : step(std::int64_t{1} << (16 - bits)), top(32768 - step) {}
    std::int64_t step;
    std::int64_t top;
    std::int64_t bottom = -32768;
};

}  // namespace

bool AtFullScale(const TPeak& peak, unsigned bits) {
    // The highest value at least half a step above the step below the top,
    // or the lowest more than half a step below the one above the bottom
    // (halves round up).
    const TScale scale(bits);
    // At 8 bits step is 256 and top 32512, so a highest from 32384 up or a lowest below -32640
    // counts. Doubling both sides keeps half a step whole at 16 bits, where step is 1.
    return 2 * peak.highest >= 2 * scale.top - scale.step ||
           2 * peak.lowest < 2 * scale.bottom + scale.step;
}

std::uint32_t NormalizingGain(const TPeak& peak, unsigned bits) {
    // Without this, a highest of 32600 at 8 bits would get 32512 / 32600, a gain below unity.
    if (AtFullScale(peak, bits)) return kUnityGain;
    if (peak.highest == 0 && peak.lowest == 0) return kUnityGain;
    const TScale scale(bits);
    const std::int64_t top = scale.top;
    const std::int64_t bottom = scale.bottom;
    // Above either bound below, which is at most 2^30. Silence has already returned, so at least
    // one bound replaces it.
    std::int64_t gain = std::int64_t{1} << 31;
    if (peak.highest > 0) gain = std::min(gain, top * kUnityGain / peak.highest);
    if (peak.lowest < 0) gain = std::min(gain, bottom * kUnityGain / peak.lowest);
    return static_cast<std::uint32_t>(gain);
}

std::uint8_t VolumeUndoing(std::uint8_t volume, std::uint32_t gain) {
    if (volume == 0 || gain == 0) return volume;
    const std::uint64_t scaled = std::uint64_t{volume} * kUnityGain;
    // Half the divisor is added to round to nearest: volume 64 at gain 65536 gives 4259840 /
    // 131072, so 32.
    const std::uint64_t rounded = (2 * scaled + gain) / (2 * std::uint64_t{gain});
    return static_cast<std::uint8_t>(std::clamp<std::uint64_t>(rounded, 1, kFullVolume));
}

double GainDecibels(std::uint32_t gain) {
    return 20.0 * std::log10(static_cast<double>(gain) / kUnityGain);
}

std::string LevelChangeNote(std::uint32_t gain, std::uint8_t volumeBefore, std::uint8_t volume,
                            bool destinationHoldsVolume) {
    if (gain == kUnityGain) return {};
    char text[160];
    const double level = GainDecibels(gain);
    // A volume of 0 has no ratio to take; level stands in, so the difference is 0 and the plain
    // wording is chosen.
    const double givenBack = volumeBefore > 0 && volume > 0
                                 ? 20.0 * std::log10(static_cast<double>(volumeBefore) / volume)
                                 : level;
    if (destinationHoldsVolume && std::abs(givenBack - level) >= 0.5)
        std::snprintf(text, sizeof text,
                      "normalised: level %+.1f dB, volume %u gives back %.1f dB of it", level,
                      volume, givenBack);
    else if (destinationHoldsVolume)
        std::snprintf(text, sizeof text, "normalised: level %+.1f dB, volume %u gives it back",
                      level, volume);
    else
        std::snprintf(text, sizeof text,
                      "normalised: level %+.1f dB; the file holds no volume to give it back",
                      GainDecibels(gain));
    return text;
}
