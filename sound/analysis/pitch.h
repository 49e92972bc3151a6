// The pitch of a sample: the frequency of its fundamental, the nearest note
// and the rate that tunes it to a C, or nothing when it has no clear pitch
// (noise, a drum, a click, silence).
//
// How it listens (YIN, de Cheveigné and Kawahara 2002, then a long-lag
// refinement):
// - The sound as it plays: the sample from its start and, when it has a loop,
//   the loop repeated after it, up to two seconds of it, channels averaged.
//   A single-cycle loop is thus heard as the tone it makes. It is looked at
//   on a grid at least twice as fine as the sample's (8000 Hz five times),
//   so that no dip falls between two lags.
// - Up to 16 frames spread over that stretch each find their period with
//   YIN's cumulative mean normalised difference: the first dip whose bottom
//   lies below 0.1, at a lag from two steps of the grid (above the sample's
//   Nyquist frequency, so that no tone is too high to be found at its own
//   period) to 1/30 s. Taking the first clear dip, not the deepest, is what
//   keeps a period of 2T or 3T (equally deep in a steady tone) from being
//   chosen: the octave-too-low error. The absolute threshold keeps a strong
//   second harmonic's dip at T/2 from being taken unless the fundamental is
//   some 20 dB under it: the octave too high. The difference function of a
//   frame comes from one cross-correlation through the FFT, and once more
//   than half of the loud frames have found no period (noise), the rest are
//   not asked.
// - The pitch is clear when at least half of the loud frames (within 20 dB
//   of the loudest) found a period within 50 cents of their median. A quiet
//   hum in the tail of a whistle that glides does not make it a pitch; a
//   tune of several notes has none.
// - The median period is then refined on the whole stretch: the lag of least
//   normalised difference is looked for near 2T, 4T, 8T ... while the sound
//   stays that periodic, and its position divided by the multiple. A lag
//   found to a tenth of a step at 64T gives the period to 1/640 of a step.
//
// Some 6 ms at most for any sample on a current machine (bench/pitch_bench).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

struct TPitch {
    double hz = 0;  // the fundamental at the rate it was measured at
    // The nearest equal-tempered note, A4 = 440 Hz, named with sharps and the
    // octave number of scientific pitch (C4 is middle C, 261.63 Hz): "C#4".
    std::string note;
    double cents = 0;  // from the note to the fundamental, -50 to 50
    // The rate at which the fundamental is exactly a C: the nearest C above
    // or below it (in whichever octave is nearer), so the rate moves by at
    // most half an octave; an octave lower when that would pass 65535 Hz.
    //
    // It is the C2 speed that puts the sample in tune in a tracker. A tracker
    // plays a sample at its C2 speed for the note that ScreamTracker 3 calls
    // C-4 (and some later trackers C-5): with this rate that note sounds a C,
    // and so every note sounds the name it is written with. Which octave of C
    // is left to the musician, as in any tracker; moving the sample to one
    // fixed C instead (middle C, say) would push a bass sample's rate far
    // beyond 65535 Hz and a whistle's below what still holds its sound.
    std::uint32_t tunedRate = 0;
};

// How much of a sound is listened to. The first kPitchSeconds as played
// depend on the sample's first PitchFrames(rate) frames alone (a loop that
// ends within them lies within them), so a caller that only describes a
// file, such as `info`, may load just those and get the same pitch.
inline constexpr double kPitchSeconds = 2;
std::size_t PitchFrames(double rate);

// The pitch of a loaded sample at `description.rate`; nothing without a
// clear pitch or without a rate. Throws std::invalid_argument for a
// description other than 8 or 16 bits and 1 or 2 channels.
std::optional<TPitch> FindPitch(TBigBuffer& buffer, const TSampleDescription& description);

// The fundamental of `samples` (mono, full scale ±1) in Hz at `rate`;
// nothing without a clear pitch. Looks at the first PitchFrames(rate) only.
std::optional<double> FindFundamental(std::span<const float> samples, double rate);

// The note, cents and tuned rate of a fundamental of `hz` at `rate`.
TPitch NamePitch(double hz, std::uint32_t rate);
