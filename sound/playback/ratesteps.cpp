/*
 * Every change clamps the unrounded rate, and rounding touches only the value handed back, never
 * the start of the next step.
 */
#include "sound/playback/ratesteps.h"

#include <algorithm>
#include <cmath>

TRateSteps::TRateSteps(std::uint32_t rate, std::uint32_t lowest, std::uint32_t highest)
    : exact(0), lowest(std::max<std::uint32_t>(lowest, 1)), highest(std::max(highest, lowest)) {
    // Set reads both bounds, which are initialized after exact, so it must wait until here.
    Set(rate);
}

// From 40000, +12 gives 80000, held at 65535; then -12 gives 32767.5, returned as 32768.
std::uint32_t TRateSteps::Step(double semitones) {
    exact = std::clamp(exact * std::exp2(semitones / 12), lowest, highest);
    return Whole();
}

void TRateSteps::Set(std::uint32_t rate) { exact = std::clamp<double>(rate, lowest, highest); }

std::uint32_t TRateSteps::Whole() const {
    // The bounds are whole, so the rounded rate stays within them.
    return static_cast<std::uint32_t>(std::lround(exact));
}
