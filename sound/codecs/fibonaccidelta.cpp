#include "sound/codecs/fibonaccidelta.h"

namespace {

constexpr std::int8_t kSteps[16] = {-34, -21, -13, -8, -5, -3, -2, -1, 0, 1, 2, 3, 5, 8, 13, 21};

}  // namespace

std::int8_t TFibonacciDelta::Step(std::uint8_t code) {
    // The sum wraps modulo 256, as the 8-bit register of the original
    // decoder did.
    value = static_cast<std::int8_t>(static_cast<std::uint8_t>(value + kSteps[code & 0x0F]));
    return value;
}

void TFibonacciDelta::Decode(const std::uint8_t* codes, std::size_t count, std::int8_t* samples) {
    for (std::size_t i = 0; i < count; ++i) {
        samples[2 * i] = Step(static_cast<std::uint8_t>(codes[i] >> 4));
        samples[2 * i + 1] = Step(codes[i]);
    }
}
