/*
 * Builds sample files in memory, byte by byte, as reference data for tests. Small helpers write
 * little-endian fields and text into a Bytes buffer, or return them as pieces for Cat to join.
 * RIFF files are nested from the inside out: a body builder fills a Chunk, ChunkBytes adds id,
 * size and pad, and Riff wraps the chunks once their total size is known. The sample encoders turn
 * signed or floating values into the data those builders take. No state is held here between
 * calls.
 */
#include "support/fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace fixture {

// Overwrites in place and grows the buffer when the field ends past it, with zeros in any gap; it
// doesn't shrink. Width must be at most 4, since shifting a 32-bit value by 32 is undefined.
// 0x1234 at width 2 is stored as 34 12.
void PutLE(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
    if (offset + static_cast<std::size_t>(width) > bytes.size())
        bytes.resize(offset + static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads from the field's last byte down, so 34 12 gives 0x12, then 0x1234. Unlike PutLE it doesn't
// grow the buffer: at() throws std::out_of_range past the end.
std::uint32_t GetLE(const Bytes& bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes.at(offset + static_cast<std::size_t>(i));
    return value;
}

// Writes just the characters, so a shorter text leaves the rest of a field as it was. Nothing
// limits the length here; callers cut the text to the field's width first.
void PutText(Bytes& bytes, std::size_t offset, const std::string& text) {
    if (offset + text.size() > bytes.size()) bytes.resize(offset + text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes LE16(std::uint16_t value) {
    Bytes bytes;
    PutLE(bytes, 0, value, 2);
    return bytes;
}

Bytes LE32(std::uint32_t value) {
    Bytes bytes;
    PutLE(bytes, 0, value, 4);
    return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    // Must come before the subtraction below, which would wrap round to a huge count for an offset
    // past the end.
    if (offset > bytes.size()) return {};
    count = std::min(count, bytes.size() - offset);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// `at` may equal the size, which appends, but not exceed it. `inserted` must be another buffer
// than `bytes`, because a vector can't insert a range of itself.
void Insert(Bytes& bytes, std::size_t at, const Bytes& inserted) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
}

// Doesn't clamp as Slice does: at + count must lie within the buffer.
void Erase(Bytes& bytes, std::size_t at, std::size_t count) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// ---- RIFF WAVE ----

std::uint16_t WavFormat::BlockAlign() const {
    if (blockAlign != 0) return blockAlign;
    // Bits are rounded up to whole bytes: 12 bits in 2 channels give 2 * (19 / 8) = 4.
    return static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
}

// Derived through BlockAlign(), so an explicit blockAlign also changes a derived byte rate.
std::uint32_t WavFormat::ByteRate() const { return byteRate != 0 ? byteRate : rate * BlockAlign(); }

WavFormat Mono8(std::uint32_t rate) { return Pcm(rate, 8, 1); }

WavFormat Pcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels, std::uint16_t tag) {
    WavFormat format;
    format.tag = tag;
    format.channels = channels;
    format.rate = rate;
    format.bits = bits;
    if (tag == kTagExtensible) format.subformat = kTagPCM;
    return format;
}

WavFormat Float(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels, std::uint16_t tag) {
    WavFormat format = Pcm(rate, bits, channels, tag);
    // Pcm has already set the PCM subformat for this tag, so it is replaced afterwards.
    if (tag == kTagExtensible) format.subformat = kTagFloat;
    return format;
}

Bytes FmtBody(const WavFormat& format) {
    Bytes body = Cat({LE16(format.tag), LE16(format.channels), LE32(format.rate),
                      LE32(format.ByteRate()), LE16(format.BlockAlign()), LE16(format.bits)});
    if (format.tag == kTagPCM) return body;
    if (format.tag != kTagExtensible) return Cat({body, LE16(0)});
    // cbSize 22: valid bits, the speaker mask and the subformat GUID
    // xxxxxxxx-0000-0010-8000-00aa00389b71, whose first field is the tag.
    const std::uint16_t valid = format.validBits != 0 ? format.validBits : format.bits;
    // The 14 GUID bytes after the two of the tag: the upper half of the first field, two 16-bit
    // fields in little-endian order (0x0010 as 10 00), then eight bytes in written order.
    const Bytes guidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return Cat(
        {body, LE16(22), LE16(valid), LE32(format.channelMask), LE16(format.subformat), guidTail});
}

Bytes ChunkBytes(const Chunk& chunk) {
    // Another length would shift the size field, and a reader would lose its place in the chunks.
    if (chunk.id.size() != 4) throw std::invalid_argument("a chunk id has four characters");
    // The size counts the body without its pad byte: a 3-byte body is stored with size 3 but takes
    // 12 bytes in all.
    Bytes bytes =
        Cat({Text(chunk.id), LE32(static_cast<std::uint32_t>(chunk.body.size())), chunk.body});
    if (chunk.pad && chunk.body.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

Bytes Riff(const std::vector<Chunk>& chunks, std::int64_t riffSize) {
    Bytes body = Text("WAVE");
    for (const Chunk& chunk : chunks) {
        const Bytes bytes = ChunkBytes(chunk);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // Any negative riffSize means the real size, which includes "WAVE" and the pad bytes. For
    // Mono8Wav with 3 data bytes it is 4 + 24 + 12 = 40, in a file of 48.
    const auto size = riffSize >= 0 ? static_cast<std::uint32_t>(riffSize)
                                    : static_cast<std::uint32_t>(body.size());
    return Cat({Text("RIFF"), LE32(size), body});
}

Bytes Wav(const WavFormat& format, const Bytes& data) {
    return Riff({{"fmt ", FmtBody(format)}, {"data", data}});
}

Bytes Mono8Wav(std::uint32_t rate, const Bytes& data) { return Wav(Mono8(rate), data); }

Bytes SmplBody(std::uint32_t samplePeriod, const std::vector<SmplLoop>& loops) {
    // Nine words make 36 bytes and each loop adds six more, so a body with one loop has 60 bytes.
    Bytes body = Cat({LE32(0), LE32(0), LE32(samplePeriod), LE32(60), LE32(0), LE32(0), LE32(0),
                      LE32(static_cast<std::uint32_t>(loops.size())), LE32(0)});
    for (std::size_t i = 0; i < loops.size(); ++i)
        body = Cat({body, LE32(static_cast<std::uint32_t>(i)), LE32(loops[i].type),
                    LE32(loops[i].start), LE32(loops[i].end), LE32(0), LE32(0)});
    return body;
}

Bytes InstBody(std::int8_t gain) {
    // Seven bytes, so ChunkBytes adds a pad byte by default. A negative gain is kept as two's
    // complement: -6 becomes 0xFA.
    return {60, 0, static_cast<std::uint8_t>(gain), 0, 127, 1, 127};
}

Bytes XtraBody(std::uint16_t volume) {
    return Cat({LE32(0), LE16(128), LE16(volume), LE16(64), LE16(0), Bytes(4, 0)});
}

Bytes InfoListBody(const std::string& name) {
    // The terminator belongs to the INAM body and its size: "ab" gives size 3 and a pad byte,
    // "abc" gives size 4 and none.
    return Cat({Text("INFO"), ChunkBytes({"INAM", Cat({Text(name), Bytes{0}})})});
}

Bytes WrittenWav(const WavFormat& format, const Bytes& data, const WrittenInstrument& instrument) {
    std::vector<Chunk> chunks = {{"fmt ", FmtBody(format)}, {"data", data}};
    // The period is in nanoseconds, rounded to nearest: 44100 Hz gives 22675.7, stored as 22676.
    // The rate must not be 0 when there is a loop. loopEnd is exclusive and the chunk's end
    // inclusive, hence the - 1.
    if (instrument.loopEnd != 0)
        chunks.push_back({"smpl", SmplBody(static_cast<std::uint32_t>(1e9 / format.rate + 0.5),
                                           {{0, instrument.loopBegin, instrument.loopEnd - 1}})});
    // Volume 32 gives -6 dB in "inst" and 32 * 4 = 128 in "xtra". Zero is handled apart because
    // its logarithm is minus infinity; -64 lies below the -36 dB of volume 1.
    if (instrument.volume < 64) {
        // round(20 log10(v / 64)) dB, -64 for silence
        const int gain =
            instrument.volume == 0
                ? -64
                : static_cast<int>(std::lround(20 * std::log10(instrument.volume / 64.0)));
        chunks.push_back({"inst", InstBody(static_cast<std::int8_t>(gain))});
        chunks.push_back({"xtra", XtraBody(static_cast<std::uint16_t>(instrument.volume * 4))});
    }
    if (!instrument.name.empty()) chunks.push_back({"LIST", InfoListBody(instrument.name)});
    return Riff(chunks);
}

namespace {

template <typename Value>
Bytes Packed(const std::vector<Value>& samples, int width) {
    Bytes bytes;
    bytes.reserve(samples.size() * static_cast<std::size_t>(width));
    for (const Value sample : samples) {
        // Widening with the sign first makes the low bytes two's complement at any width up to 8:
        // -2 in three bytes is FE FF FF. Values too large for the width lose their high bits
        // without an error.
        const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(sample));
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

}  // namespace

Bytes Pcm8(const std::vector<int>& samples) {
    Bytes bytes;
    // Maps -128 to 0, 0 to 128 and 127 to 255; values outside that range wrap.
    for (const int sample : samples) bytes.push_back(static_cast<std::uint8_t>(sample + 128));
    return bytes;
}

Bytes Pcm16(const std::vector<int>& samples) { return Packed(samples, 2); }
Bytes Pcm24(const std::vector<int>& samples) { return Packed(samples, 3); }
Bytes Pcm32(const std::vector<std::int64_t>& samples) { return Packed(samples, 4); }
Bytes Pcm64(const std::vector<std::int64_t>& samples) { return Packed(samples, 8); }

Bytes StoredSamples(const std::vector<std::vector<std::int64_t>>& channels,
                    const SampleLayout& layout) {
    const std::size_t width = layout.bits / 8;
    // A shift by 64 would be undefined, so the full mask is written out.
    const std::uint64_t mask = layout.bits == 64 ? ~0ull : (1ull << layout.bits) - 1;
    // Half the range: 32768 for 16 bits, which moves -32768 to 0 and 0 to 0x8000.
    const std::uint64_t offset = layout.isSigned ? 0 : 1ull << (layout.bits - 1);
    // Each channel's stored words, in order.
    std::vector<std::vector<std::uint64_t>> words(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::uint64_t previous = 0;
        for (const std::int64_t value : channels[c]) {
            const std::uint64_t word = (static_cast<std::uint64_t>(value) + offset) & mask;
            // The difference wraps within the sample width: signed 8-bit 127 then -128 are words
            // 0x7F and 0x80, a delta of 1. Offset is applied before this, so it shows up in the
            // first delta.
            words[c].push_back(layout.delta ? (word - previous) & mask : word);
            // Keeps the undifferenced word, as each delta is taken from the sample before and not
            // from the delta before.
            previous = word;
        }
    }
    Bytes bytes;
    const auto put = [&](std::uint64_t word) {
        for (std::size_t i = 0; i < width; ++i) {
            // For 16 bits, big-endian shifts by 8 and then 0, little-endian by 0 and then 8.
            const std::size_t shift = 8 * (layout.bigEndian ? width - 1 - i : i);
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    };
    // Taken from the first channel. Interleaving needs the others to be at least as long and drops
    // what they have beyond it; the split layout writes each channel whole.
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    if (layout.split) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            // The filler goes between runs, not before the first or after the last. It is nonzero,
            // so reading it as samples doesn't pass for silence in signed data.
            if (c > 0) bytes.insert(bytes.end(), layout.gap, 0xEE);
            for (const std::uint64_t word : words[c]) put(word);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < channels.size(); ++c) put(words[c][i]);
    }
    return bytes;
}

Bytes Float32(const std::vector<double>& samples) {
    Bytes bytes;
    for (const double sample : samples) {
        const auto value = static_cast<float>(sample);
        std::uint32_t word = 0;
        // Copies the bit pattern, not the numeric value; LE32 then fixes the byte order whatever
        // the host's. 1.0 becomes 00 00 80 3F.
        std::memcpy(&word, &value, sizeof word);
        const Bytes le = LE32(word);
        bytes.insert(bytes.end(), le.begin(), le.end());
    }
    return bytes;
}

Bytes Float64(const std::vector<double>& samples) {
    Bytes bytes;
    for (const double sample : samples) {
        std::uint64_t word = 0;
        std::memcpy(&word, &sample, sizeof word);
        // Written out here because PutLE takes 32-bit values.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return bytes;
}

// ---- ScreamTracker 3 .smp ----

Bytes Smp(const SmpHeader& header, const Bytes& data) {
    // Starting from zeros gives short text fields their padding and leaves the bytes not set below
    // at 0.
    Bytes file(80, 0);
    file[0] = header.type;
    PutText(file, 1, header.dosName.substr(0, 12));
    file[14] = 0x05;  // memory segment: paragraph 5, where the data begin
    std::uint32_t length = 0;
    // A given length is stored even when it disagrees with the data, so a test can claim too many
    // or too few frames.
    if (header.length >= 0) {
        length = static_cast<std::uint32_t>(header.length);
    } else {
        const std::size_t channels = (header.flags & kSmpStereo) ? 2 : 1;
        const std::size_t width = (header.flags & kSmp16Bit) ? 2 : 1;
        // Counts frames, not bytes: 400 bytes of 16-bit stereo are 400 / (2 * 2) = 100. An
        // incomplete last frame is dropped from the count but stays in the file.
        length = static_cast<std::uint32_t>(data.size() / (channels * width));
    }
    PutLE(file, 16, length, 4);
    PutLE(file, 20, header.loopBegin, 4);
    PutLE(file, 24, header.loopEnd, 4);
    file[28] = header.volume;
    file[30] = header.pack;
    file[31] = header.flags;
    PutLE(file, 32, header.c2Speed, 4);
    PutText(file, 36, header.signTag.substr(0, 4));
    // A full 28 characters run right up to the marker at 76, with no terminator.
    PutText(file, 48, header.sampleName.substr(0, 28));
    PutText(file, 76, header.marker.substr(0, 4));
    file.resize(80);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes WrittenSmp(const std::string& dosName, const std::string& sampleName, std::uint32_t c2Speed,
                 const Bytes& data) {
    SmpHeader header;
    header.dosName = dosName;
    header.c2Speed = c2Speed;
    // One less than the field holds, so its last byte, 75, stays zero and ends the name.
    header.sampleName = sampleName.substr(0, 27);
    return Smp(header, data);
}

// ---- raw .sam ----

Bytes Sam(const Bytes& unsignedData) { return Inverted(unsignedData); }

Bytes SampleVision(const std::string& name, const std::vector<int>& samples, std::uint32_t rate,
                   const std::vector<SampleVisionLoop>& loops) {
    // Cuts or fills to exactly `width`, since the fields after it are found by fixed offsets.
    auto padded = [](const std::string& text, std::size_t width) {
        std::string field = text.substr(0, width);
        field.resize(width, ' ');
        return Text(field);
    };
    // The header adds up to 18 + 4 + 60 + 30 + 4 = 116 bytes; two zero bytes separate the samples
    // from the loops.
    Bytes file = Cat({Text("SOUND SAMPLE DATA "), Text("2.1 "), padded("made by the tests", 60),
                      padded(name, 30), LE32(static_cast<std::uint32_t>(samples.size())),
                      Pcm16(samples), LE16(0)});
    // Writes eight 11-byte records whatever the caller gives, which keeps the trailer's size
    // fixed. Loops after the eighth are ignored, and unused ones start at 0xFFFFFFFF with type 0.
    for (std::size_t i = 0; i < 8; ++i) {
        const SampleVisionLoop loop =
            i < loops.size() ? loops[i] : SampleVisionLoop{0xFFFFFFFF, 0, 0};
        file = Cat({file, LE32(loop.start), LE32(loop.end), Bytes{loop.type}, LE16(0)});
    }
    for (int i = 0; i < 8; ++i) file = Cat({file, padded("", 10), LE32(0xFFFFFFFF)});
    return Cat({file, Bytes{60}, LE32(rate), LE32(0), LE32(0xFFFFFFFF)});
}

}  // namespace fixture
