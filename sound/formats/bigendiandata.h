// The two changes big-endian sample files (AIFF, 8SVX and 16SV) make to
// their bytes on the way between the file and the buffer, both ways: 8-bit
// samples are signed there (bit 7 inverted from the buffer's unsigned ones),
// 16-bit samples have their bytes in the other order.
#pragma once

#include <cstdint>

#include "sound/formats/sam.h"

// Copies `count` bytes (even) with the two bytes of each 16-bit word
// exchanged. `destination` may be `source` itself; the ranges must not
// overlap otherwise.
void CopyWordsSwapped(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count);

// As functors for ReadSampleDataThrough and TStagedSegmentWrite (sampleio.h).
struct TCopySignInverted {
    std::uint32_t operator()(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t count) const {
        CopySignInverted(destination, source, count);
        return count;
    }
};
struct TCopyWordsSwapped {
    std::uint32_t operator()(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t count) const {
        CopyWordsSwapped(destination, source, count);
        return count;
    }
};
