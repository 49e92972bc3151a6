#include "sound/codecs/fibonaccidelta.h"

#include <array>

namespace {

constexpr std::int8_t kSteps[16] = {-34, -21, -13, -8, -5, -3, -2, -1, 0, 1, 2, 3, 5, 8, 13, 21};
// The pad byte and the first value, before the codes.
constexpr std::uint64_t kStreamStart = 2;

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

TFibonacciDeltaChannel::TFibonacciDeltaChannel(TStoredBytes& bytes, std::uint64_t streamOffset)
    : bytes(bytes), next(streamOffset) {}

void TFibonacciDeltaChannel::Read(std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    // The stream's first value is read with its first samples: a channel of
    // no samples, which a cut file may leave, reads nothing.
    if (!started) {
        std::array<std::uint8_t, kStreamStart> start{};
        bytes.Read(next, start.data(), start.size());
        delta = TFibonacciDelta(start[1]);
        next += kStreamStart;
        started = true;
    }
    std::size_t made = 0;
    if (pending && count > 0) {
        out[made++] = static_cast<std::uint8_t>(delta.Step(pendingCode));
        pending = false;
    }
    // The codes of the samples still wanted; an odd count leaves the second
    // code of the last byte for the next read.
    codes.resize((count - made + 1) / 2);
    bytes.Read(next, codes.data(), codes.size());
    next += codes.size();
    for (const std::uint8_t code : codes) {
        out[made++] = static_cast<std::uint8_t>(delta.Step(static_cast<std::uint8_t>(code >> 4)));
        if (made < count) {
            out[made++] = static_cast<std::uint8_t>(delta.Step(code));
        } else {
            pending = true;
            pendingCode = code;
        }
    }
}
