// The rate that the keys move while a sound plays: Up and Down a semitone
// (× 2^(±1/12)), Page Up and Page Down an octave, Right and Left a tenth of a
// semitone; always a whole rate within the bounds (1 to 65535 Hz, the rates
// a .smp or a rate box holds).
//
// The rate is kept exact, as a double, and only what is played and shown is
// rounded: stepping the rounded rate would drift (from 8000 Hz, an octave up
// in tenths of a semitone by whole rates gives 15997 Hz, twelve semitones
// 16001), while the exact rate lands on 16000 either way, comes back to where
// it was, and two Ups are exactly two semitones. The exact rate is held within the bounds as well,
// so that after running into one, the opposite key moves the rate at once.
#pragma once

#include <cstdint>

class TRateSteps {
public:
    static constexpr double kSemitone = 1;
    static constexpr double kOctave = 12;
    static constexpr double kTenth = 0.1;

    // Starts at `rate`, clamped to the bounds (lowest at least 1, highest at
    // least lowest).
    explicit TRateSteps(std::uint32_t rate, std::uint32_t lowest = 1,
                        std::uint32_t highest = 65535);

    // Moves the rate by `semitones` (negative: down) and returns Whole().
    std::uint32_t Step(double semitones);
    // Starts again from `rate` (typed in, say), clamped to the bounds.
    void Set(std::uint32_t rate);

    // The rate to play, show and convert with: the exact one rounded.
    std::uint32_t Whole() const;
    double Exact() const { return exact; }

private:
    double exact;
    double lowest;
    double highest;
};
