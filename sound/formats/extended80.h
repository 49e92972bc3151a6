// The 80-bit IEEE 754 extended number in which AIFF states its sample rate:
// a sign bit, a 15-bit exponent biased by 16383, and a 64-bit mantissa whose
// top bit is the integer bit, big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kExtended80Size = 10;

// The value of the ten bytes at `bytes`: infinity or NaN where the exponent
// is all ones, as the bits say; the caller decides what it makes of them.
double ReadExtended80(const std::uint8_t* bytes);
// Writes `value` (finite) as ten bytes; exact for any whole number below
// 2^53, which every rate is.
void PutExtended80(std::uint8_t* bytes, double value);
