#include "sound/formats/bigendiandata.h"

#include <cstring>

#include "platform/endian.h"

void CopyWordsSwapped(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
    // Four words at a time, read before any is written, so the copy may be
    // in place; the compiler makes the swap a vector shuffle.
    constexpr std::uint32_t kStep = 8;
    std::uint32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        std::uint64_t words;
        std::memcpy(&words, source + i, kStep);
        words = ((words & 0x00FF00FF00FF00FFu) << 8) | ((words >> 8) & 0x00FF00FF00FF00FFu);
        std::memcpy(destination + i, &words, kStep);
    }
    for (; i + 2 <= count; i += 2) {
        const std::uint8_t first = source[i];
        destination[i] = source[i + 1];
        destination[i + 1] = first;
    }
}
