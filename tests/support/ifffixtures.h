// The reference encoder's big-endian half: the bytes of AIFF, AIFF-C, IFF
// 8SVX and 16SV files, built from the formats' published layouts and never
// by the library's own writers. The chunk walk shape is the RIFF one with
// big-endian sizes; a FORM holds a type and its chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fixture {

Bytes BE16(std::uint16_t value);
Bytes BE32(std::uint32_t value);
void PutBE(Bytes& bytes, std::size_t offset, std::uint32_t value, int width);

// The ten bytes of an 80-bit extended number for a whole rate, worked out
// with integers alone: the exponent from the top bit's place, the mantissa
// the rate shifted up to bit 63.
Bytes Extended80(std::uint32_t rate);
// Sign and exponent word, then the mantissa's two halves, as given.
Bytes Extended80Bits(std::uint16_t signExponent, std::uint64_t mantissa);

// "FORM", the size of what follows (or `formSize` when given), the type,
// then the chunks in order, each padded to even (Chunk::pad).
Bytes Form(const std::string& type, const std::vector<Chunk>& chunks, std::int64_t formSize = -1);

// ---- AIFF and AIFF-C ----

// "COMM" of AIFF: channels, frames, sample size, rate.
Bytes CommBody(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, const Bytes& rate);
// "COMM" of AIFF-C: the same, the compression type and its Pascal-string name.
Bytes AifcCommBody(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                   const Bytes& rate, const std::string& compression,
                   const std::string& compressionName = "");
// "SSND": `offset` bytes of nothing before the sound, block size 0.
Bytes SsndBody(const Bytes& sound, std::uint32_t offset = 0);
struct Marker {
    std::uint16_t id;
    std::uint32_t position;
    std::string name;
};
Bytes MarkBody(const std::vector<Marker>& markers);
// "INST": base note 60, the full note and velocity ranges, `gain` dB, then
// the sustain and release loops (play mode, begin and end marker ids).
struct AiffLoop {
    std::uint16_t mode = 0;  // 0 none, 1 forward, 2 forward and back
    std::uint16_t begin = 0;
    std::uint16_t end = 0;
};
Bytes AiffInstBody(std::int16_t gain, const AiffLoop& sustain, const AiffLoop& release = {});

// A plain AIFF of "COMM" and "SSND", then `extra` chunks.
Bytes Aiff(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, const Bytes& sound,
           const std::vector<Chunk>& extra = {});

// ---- IFF 8SVX and 16SV ----

struct Vhdr {
    std::uint32_t oneShot = 0;
    std::uint32_t repeat = 0;
    std::uint32_t hiCycle = 0;
    std::uint16_t rate = 8363;
    std::uint8_t octaves = 1;
    std::uint8_t compression = 0;    // 1: Fibonacci delta
    std::uint32_t volume = 0x10000;  // 16.16 fixed point
};
Bytes VhdrBody(const Vhdr& vhdr);
// "FORM" of `type` ("8SVX" or "16SV"): "VHDR", the `extra` chunks, "BODY".
Bytes Svx(const std::string& type, const Vhdr& vhdr, const Bytes& body,
          const std::vector<Chunk>& extra = {});
// "CHAN" of a stereo file.
Chunk StereoChan();

// ---- RIFX: RIFF WAVE with every field big-endian ----

// "RIFX", the size, "WAVE", then a "fmt " chunk of `format`'s 16 bytes (18
// for tags other than PCM), "data" (`data` as given: big-endian samples) and
// the `extra` chunks, sizes big-endian.
Bytes Rifx(const WavFormat& format, const Bytes& data, const std::vector<Chunk>& extra = {});

// Big-endian sample data, interleaved, from signed values.
Bytes Pcm8Signed(const std::vector<int>& samples);
Bytes Pcm16BE(const std::vector<int>& samples);
Bytes Pcm24BE(const std::vector<int>& samples);
Bytes Pcm32BE(const std::vector<std::int64_t>& samples);
Bytes Pcm64BE(const std::vector<std::int64_t>& samples);
Bytes Float32BE(const std::vector<double>& samples);
Bytes Float64BE(const std::vector<double>& samples);

}  // namespace fixture
