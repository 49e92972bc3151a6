#include "sound/codecs/g711.h"

#include <array>

namespace {

// A-law: the code's even bits are inverted; then a sign, a 3-bit segment and
// a 4-bit step within it. A step is 16 units in the two lowest segments and
// doubles with each segment above them; a value stands in the middle of its
// step.
constexpr std::int16_t ALaw(std::uint8_t code) {
    const int a = code ^ 0x55;
    const int segment = (a >> 4) & 0x07;
    int magnitude = ((a & 0x0F) << 4) + 8;
    if (segment > 0) magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

// µ-law: the code is inverted; a sign, a 3-bit exponent and a 4-bit
// mantissa, biased by 0x84 (132) so that each segment starts at a power of
// two, in units of a quarter of the 14-bit scale's step.
constexpr std::int16_t MuLaw(std::uint8_t code) {
    constexpr int kBias = 0x84;
    const int u = ~code & 0xFF;
    const int magnitude = ((((u & 0x0F) << 3) + kBias) << ((u >> 4) & 0x07));
    return static_cast<std::int16_t>((u & 0x80) != 0 ? kBias - magnitude : magnitude - kBias);
}

template <std::int16_t (*Expand)(std::uint8_t)>
constexpr std::array<std::int16_t, 256> Table() {
    std::array<std::int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = Expand(static_cast<std::uint8_t>(code));
    return table;
}

constexpr auto kALaw = Table<ALaw>();
constexpr auto kMuLaw = Table<MuLaw>();

// Anchors from the recommendation's tables: the smallest and largest codes.
static_assert(kALaw[0xD5] == 8 && kALaw[0x55] == -8 && kALaw[0xAA] == 32256);
static_assert(kMuLaw[0xFF] == 0 && kMuLaw[0x7F] == 0 && kMuLaw[0x80] == 32124);

}  // namespace

std::int16_t ALawToLinear(std::uint8_t code) { return kALaw[code]; }
std::int16_t MuLawToLinear(std::uint8_t code) { return kMuLaw[code]; }
