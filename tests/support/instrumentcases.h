// Instruments as ScreamTracker 3 sample files, for the round trips through
// WAV that the library tests and the command-line tests both run: each form
// the format holds (8 or 16 bits, mono or stereo) with and without a loop, at
// several volumes, with and without a name.
#pragma once

#include <string>
#include <vector>

#include "support/fixtures.h"

struct InstrumentCase {
    std::string name;
    fixture::SmpHeader header;
    Bytes data;  // as the .smp holds it: planar, 16-bit samples unsigned

    unsigned Channels() const;
    unsigned Bits() const;
    std::uint32_t Frames() const;
    // The same samples as a WAV holds them: interleaved, 16-bit ones signed.
    Bytes WavData() const;
    // What the converter writes for it as a WAV.
    Bytes Wav() const;
};

std::vector<InstrumentCase> InstrumentCases();
