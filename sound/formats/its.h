// Impulse Tracker samples (.its): the 80-byte sample header of an IT module
// ("IMPS", read by itsample.h, the same unit the IT module reader uses),
// then the data it points to: 8- or 16-bit, mono or stereo (the left
// channel's samples, then the right's), plain, delta-coded, big-endian, IT
// 2.14 or 2.15 compressed, or ModPlug's ADPCM4; the loop and the sustain
// loop with their kinds, the C5 speed as the rate, the default volume, the
// name.
//
// Load takes what the load's form holds as it stands and narrows the rest.
// Save writes the header (global volume full, the volume as the default
// volume, the name cut to 25 characters) and the data uncompressed, signed,
// little-endian. Failures are kept in the outcome and leave `valid` 0 (codes
// 1, 5 and 8 for Load, 4 for Save).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

// The longest name the header holds: its field of 26 ends in a zero byte.
inline constexpr std::size_t kITSNameLength = 25;

// True when a file's first bytes, `head`, begin an IT sample header.
bool IsITSHead(const std::uint8_t* head, std::size_t size);

class TITSFile : public TSampleFile {
public:
    TITSFile() = default;
    explicit TITSFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8);

    void Save() override;
};
