// Fibonacci-delta coding, the compression of IFF 8SVX files (sCompression
// 1): each byte holds two 4-bit codes, the high nibble first, and each code
// adds one of sixteen steps (0, ±1, ±2, ±3, ±5, ±8, ±13, ±21, -34) to the
// previous 8-bit sample, wrapping as a byte does. A stream begins with a pad
// byte and the first sample's value; the n bytes after them make 2n samples.
// A stereo file codes each channel as a stream of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/codecs/storedsamples.h"

class TFibonacciDelta {
public:
    TFibonacciDelta() = default;
    // The stream's second byte: the value the first code's step is added to.
    explicit TFibonacciDelta(std::uint8_t initial) : value(static_cast<std::int8_t>(initial)) {}

    // Decodes the codes of `count` bytes into 2 × `count` signed samples.
    void Decode(const std::uint8_t* codes, std::size_t count, std::int8_t* samples);
    // Decodes one code (the low four bits of `code`); the sample it makes.
    std::int8_t Step(std::uint8_t code);

private:
    std::int8_t value = 0;
};

// One channel's stream, `stride` bytes after the one before it, as the
// reader of stored samples takes a packed channel: signed 8-bit samples in
// order. The stream's bytes are read as they are needed.
class TFibonacciDeltaChannel : public TPackedChannel {
public:
    TFibonacciDeltaChannel(TStoredBytes& bytes, std::uint64_t streamOffset);
    void Read(std::uint8_t* out, std::size_t count) override;

private:
    TStoredBytes& bytes;
    std::uint64_t next;  // the next byte of codes (the stream's start until started)
    bool started = false;
    TFibonacciDelta delta;
    bool pending = false;  // the low code of the byte before is still to come
    std::uint8_t pendingCode = 0;
    std::vector<std::uint8_t> codes;
};
