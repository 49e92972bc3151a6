// Normalising: the gain that brings a sample's peak to full scale before it
// is narrowed, and the volume that gives that gain back in a tracker.
//
// Gains are integers in units of 1/32768 (kUnityGain is 1): a 16-bit value
// times a gain is then at most 2^30, the full scale the narrowing works at
// (dither.h), and the arithmetic is exact on every machine.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kUnityGain = 32768;

// The extremes of a sample in 16-bit steps (an 8-bit value v counts as v × 256).
struct TPeak {
    std::int32_t highest = 0;  // never below 0
    std::int32_t lowest = 0;   // never above 0

    void Add(std::int32_t value) {
        highest = value > highest ? value : highest;
        lowest = value < lowest ? value : lowest;
    }
    void Add(const TPeak& other) {
        Add(other.highest);
        Add(other.lowest);
    }
};

// True when `peak` already rounds to either end of `bits` (8 or 16): its
// gain is unity, and a larger peak's is too, so a survey may end there.
bool AtFullScale(const TPeak& peak, unsigned bits);

// The gain that brings `peak` to full scale at `bits` (8 or 16). The range
// is lopsided (-128 to 127 at 8 bits), so "full scale" is: the highest value
// lands on 127 or the lowest on -128, whichever comes first, and neither
// passes its end. A peak that already rounds to either end is at full scale
// and keeps unity, as does silence; any other gain is above unity. The gain
// is rounded down, never past the end: at 8 bits the peak lands less than
// 1/256 of a step short and rounds onto it; at 16 bits within one step.
std::uint32_t NormalizingGain(const TPeak& peak, unsigned bits);

// The volume (0 to 64, the scale of a .smp) that undoes `gain` on a sample
// played at `volume`: round(volume / gain), at most 64. A volume above 0 stays
// at least 1, since 0 would silence the sample; a gain too large for a volume
// to undo whole (beyond 42 dB at volume 64) leaves it louder than before.
std::uint8_t VolumeUndoing(std::uint8_t volume, std::uint32_t gain);

double GainDecibels(std::uint32_t gain);

// For the verbose output of a run: what normalising did to one file, empty
// when it changed nothing. `volume` is the volume that now undoes it, from
// `volumeBefore` (0 when not known), and `destinationHoldsVolume` says
// whether the file written keeps it (a .sam file does not, so it plays
// louder than its source). Where the whole volumes cannot give the level
// back to within half a decibel (a quiet sample whose volume cannot go below
// 1), the note says how much they give back.
std::string LevelChangeNote(std::uint32_t gain, std::uint8_t volumeBefore, std::uint8_t volume,
                            bool destinationHoldsVolume);
