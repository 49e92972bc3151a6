#include "sound/formats/extended80.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/endian.h"

namespace {

constexpr int kBias = 16383;
constexpr int kMantissaBits = 64;
constexpr std::uint16_t kExponentMask = 0x7FFF;

std::uint64_t GetBE64(const std::uint8_t* p) {
    return (std::uint64_t{GetBE32(p)} << 32) | GetBE32(p + 4);
}

}  // namespace

double ReadExtended80(const std::uint8_t* bytes) {
    const std::uint16_t signExponent = GetBE16(bytes);
    const int exponent = signExponent & kExponentMask;
    const std::uint64_t mantissa = GetBE64(bytes + 2);
    const bool negative = (signExponent & 0x8000) != 0;
    if (exponent == kExponentMask) {
        // The integer bit aside, a zero mantissa is infinity.
        if ((mantissa << 1) == 0)
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The integer bit is explicit, so the value is the mantissa as a whole
    // number, scaled; denormals (exponent 0) follow from the same rule.
    const double value =
        std::ldexp(static_cast<double>(mantissa), exponent - kBias - (kMantissaBits - 1));
    return negative ? -value : value;
}

void PutExtended80(std::uint8_t* bytes, double value) {
    std::memset(bytes, 0, kExtended80Size);
    if (value == 0 || !std::isfinite(value)) return;
    std::uint16_t sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // in [0.5, 1)
    // fraction × 2^64 has its top bit set and fits: the mantissa with its
    // integer bit, for a value of fraction × 2^exponent.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, kMantissaBits));
    PutBE16(bytes, static_cast<std::uint16_t>(sign | (exponent - 1 + kBias)));
    PutBE32(bytes + 2, static_cast<std::uint32_t>(mantissa >> 32));
    PutBE32(bytes + 6, static_cast<std::uint32_t>(mantissa));
}
