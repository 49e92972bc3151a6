/*
 * Assembles big-endian chunk files in memory from the bottom up. PutBE lays down integers,
 * IffChunkBytes wraps a body in its id and size, and Form or Rifx joins the chunks under an outer
 * header whose size comes from the finished body. The body makers return bare contents with no id
 * or size, so their result has to go into a Chunk. Sample values are packed separately and passed
 * in as ready bytes.
 */
#include "support/ifffixtures.h"

#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

// A chunk as the IFF family writes it: the size big-endian.
Bytes IffChunkBytes(const Chunk& chunk) {
    if (chunk.id.size() != 4) throw std::invalid_argument("a chunk id has four characters");
    Bytes bytes =
        Cat({Text(chunk.id), BE32(static_cast<std::uint32_t>(chunk.body.size())), chunk.body});
    // The pad byte is not counted in the size: a body of 3 bytes is recorded as 3 and takes 12
    // bytes in all.
    if (chunk.pad && chunk.body.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

// Each value's low `width` bytes, most significant first.
template <typename Value>
Bytes PackedBE(const std::vector<Value>& samples, int width) {
    // Widening a negative value copies its sign upwards, so the low bytes are its two's
    // complement: -2 at width 3 gives FF FF FE.
    Bytes bytes;
    for (const Value sample : samples)
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(sample) >> (8 * i)));
    return bytes;
}

// The count byte and the text are padded together to an even length, so an empty name gives two
// zero bytes and "abc" gives four bytes with no pad.
Bytes PascalString(const std::string& text) {
    Bytes bytes = Cat({Bytes{static_cast<std::uint8_t>(text.size())}, Text(text)});
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

Bytes LoopBytes(const AiffLoop& loop) {
    return Cat({BE16(loop.mode), BE16(loop.begin), BE16(loop.end)});
}

}  // namespace

// Grows the buffer when the field runs past its end, which lets BE16 and BE32 start from an empty
// one.
void PutBE(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
    if (offset + static_cast<std::size_t>(width) > bytes.size())
        bytes.resize(offset + static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        bytes[offset + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

Bytes BE16(std::uint16_t value) {
    Bytes bytes;
    PutBE(bytes, 0, value, 2);
    return bytes;
}

Bytes BE32(std::uint32_t value) {
    Bytes bytes;
    PutBE(bytes, 0, value, 4);
    return bytes;
}

Bytes Extended80Bits(std::uint16_t signExponent, std::uint64_t mantissa) {
    return Cat({BE16(signExponent), BE32(static_cast<std::uint32_t>(mantissa >> 32)),
                BE32(static_cast<std::uint32_t>(mantissa))});
}

Bytes Extended80(std::uint32_t rate) {
    // Zero has no top bit for the loop below to find, so it is written as ten zero bytes.
    if (rate == 0) return Bytes(10, 0);
    int top = 31;
    while ((rate >> top) == 0) --top;
    // For 44100 the top bit is 15, so the exponent word is 16398 (0x400E) and the mantissa is
    // 44100 << 48, which starts AC 44.
    const std::uint64_t mantissa = std::uint64_t{rate} << (63 - top);
    return Extended80Bits(static_cast<std::uint16_t>(16383 + top), mantissa);
}

Bytes Form(const std::string& type, const std::vector<Chunk>& chunks, std::int64_t formSize) {
    Bytes body = Text(type);
    for (const Chunk& chunk : chunks) {
        const Bytes bytes = IffChunkBytes(chunk);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // The size counts the type, the chunks and their pad bytes, but not "FORM" or the size field
    // itself.
    const auto size = formSize >= 0 ? static_cast<std::uint32_t>(formSize)
                                    : static_cast<std::uint32_t>(body.size());
    return Cat({Text("FORM"), BE32(size), body});
}

Bytes CommBody(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
               const Bytes& rate) {
    return Cat({BE16(channels), BE32(frames), BE16(bits), rate});
}

Bytes AifcCommBody(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                   const Bytes& rate, const std::string& compression,
                   const std::string& compressionName) {
    return Cat(
        {CommBody(channels, frames, bits, rate), Text(compression), PascalString(compressionName)});
}

Bytes SsndBody(const Bytes& sound, std::uint32_t offset) {
    return Cat({BE32(offset), BE32(0), Bytes(offset, 0), sound});
}

Bytes MarkBody(const std::vector<Marker>& markers) {
    Bytes body = BE16(static_cast<std::uint16_t>(markers.size()));
    for (const Marker& marker : markers)
        body = Cat({body, BE16(marker.id), BE32(marker.position), PascalString(marker.name)});
    return body;
}

Bytes AiffInstBody(std::int16_t gain, const AiffLoop& sustain, const AiffLoop& release) {
    return Cat({Bytes{60, 0, 0, 127, 1, 127}, BE16(static_cast<std::uint16_t>(gain)),
                LoopBytes(sustain), LoopBytes(release)});
}

Bytes Aiff(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, const Bytes& sound,
           const std::vector<Chunk>& extra) {
    // Sample sizes round up to whole bytes: 12-bit stereo takes 2 * 2 = 4 bytes a frame. Bytes
    // short of a whole frame are not counted in "COMM".
    const std::uint32_t frameBytes = channels * ((bits + 7u) / 8u);
    std::vector<Chunk> chunks = {
        {"COMM", CommBody(channels, static_cast<std::uint32_t>(sound.size() / frameBytes), bits,
                          Extended80(rate))},
        {"SSND", SsndBody(sound)}};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    return Form("AIFF", chunks);
}

Bytes VhdrBody(const Vhdr& vhdr) {
    return Cat({BE32(vhdr.oneShot), BE32(vhdr.repeat), BE32(vhdr.hiCycle), BE16(vhdr.rate),
                Bytes{vhdr.octaves, vhdr.compression}, BE32(vhdr.volume)});
}

Bytes Svx(const std::string& type, const Vhdr& vhdr, const Bytes& body,
          const std::vector<Chunk>& extra) {
    std::vector<Chunk> chunks = {{"VHDR", VhdrBody(vhdr)}};
    // The extra chunks go in before "BODY", so a reader meets "CHAN" and the like ahead of the
    // sound.
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back({"BODY", body});
    return Form(type, chunks);
}

Chunk StereoChan() { return {"CHAN", BE32(6)}; }

Bytes Rifx(const WavFormat& format, const Bytes& data, const std::vector<Chunk>& extra) {
    Bytes fmt = Cat({BE16(format.tag), BE16(format.channels), BE32(format.rate),
                     BE32(format.ByteRate()), BE16(format.BlockAlign()), BE16(format.bits)});
    // The two added bytes are the length of a format extension, here zero.
    if (format.tag != kTagPCM) fmt = Cat({fmt, BE16(0)});
    Bytes body = Text("WAVE");
    std::vector<Chunk> chunks = {{"fmt ", fmt}, {"data", data}};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    for (const Chunk& chunk : chunks) body = Cat({body, IffChunkBytes(chunk)});
    return Cat({Text("RIFX"), BE32(static_cast<std::uint32_t>(body.size())), body});
}

Bytes Pcm8Signed(const std::vector<int>& samples) { return PackedBE(samples, 1); }
Bytes Pcm16BE(const std::vector<int>& samples) { return PackedBE(samples, 2); }
Bytes Pcm24BE(const std::vector<int>& samples) { return PackedBE(samples, 3); }
Bytes Pcm32BE(const std::vector<std::int64_t>& samples) { return PackedBE(samples, 4); }
Bytes Pcm64BE(const std::vector<std::int64_t>& samples) { return PackedBE(samples, 8); }

Bytes Float32BE(const std::vector<double>& samples) {
    std::vector<std::uint32_t> words;
    for (const double sample : samples) {
        const auto value = static_cast<float>(sample);
        std::uint32_t word = 0;
        // Copying the bit pattern into an integer lets PackedBE write it high byte first whatever
        // the host's byte order: 1.0 becomes 3F 80 00 00.
        std::memcpy(&word, &value, sizeof word);
        words.push_back(word);
    }
    return PackedBE(words, 4);
}

Bytes Float64BE(const std::vector<double>& samples) {
    std::vector<std::uint64_t> words;
    for (const double sample : samples) {
        std::uint64_t word = 0;
        // The same with eight bytes: 1.0 becomes 3F F0 and six zero bytes.
        std::memcpy(&word, &sample, sizeof word);
        words.push_back(word);
    }
    return PackedBE(words, 8);
}

}  // namespace fixture
