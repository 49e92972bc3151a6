// G.711 A-law and µ-law: one byte a sample, expanded to 16-bit linear by
// the recommendation's rules (the values of its reference decoders, which
// libsndfile's tables hold too).
#pragma once

#include <cstdint>

std::int16_t ALawToLinear(std::uint8_t code);
std::int16_t MuLawToLinear(std::uint8_t code);
