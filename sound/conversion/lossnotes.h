// What a conversion loses of a sample, for -v, beyond what ConversionNotes
// says a format drops of its instrument: the bits and channels the
// destination narrowed, the rate a .sam cannot hold, and what ScreamTracker 3
// would not load of a .smp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/formats/filetype.h"
#include "sound/sample/sampledescription.h"

// A sample's form as its source holds it: bits per sample (of the coding,
// before any decoding), channels and rate.
struct TSampleShape {
    std::uint32_t bits = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
};

// The notes for a sample written as `written` (its description as saved,
// `frames` frames of it) into a file of `destination`'s type, from a source
// of `stored`'s form when that is known: "narrowed 16-bit stereo to 8-bit
// mono", "dropped the rate 16000 Hz: give --rate 16000 to read it back",
// "ScreamTracker 3 loads at most 64,000 bytes of a sample,
// and this one has 132,380; --fit st3 makes it fit", the same of a C2 speed
// above 65535. `fitted`: the sample was made to fit already.
std::vector<std::string> LossNotes(const std::optional<TSampleShape>& stored,
                                   const TSampleDescription& written, std::uint64_t frames,
                                   FileType destination, bool fitted);

// 132380 as "132,380".
std::string WithThousands(std::uint64_t value);
