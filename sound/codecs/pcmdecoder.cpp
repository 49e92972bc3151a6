#include "sound/codecs/pcmdecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/endian.h"
#include "sound/sample/errors.h"

static_assert(std::endian::native == std::endian::little,
              "samples are read straight into the host's integers and floats");

namespace {

// The samples a block of raw bytes holds, in the decoder's forms.
void Unsigned8To16(const std::uint8_t* raw, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>((raw[i] - 128) * 256);
}

void Signed8To16(const std::uint8_t* raw, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(raw[i]) * 256);
}

void Packed24To32(const std::uint8_t* raw, std::size_t count, std::int32_t* out) {
    for (std::size_t i = 0; i < count; ++i, raw += 3)
        out[i] =
            static_cast<std::int32_t>((std::uint32_t{raw[0]} << 8) | (std::uint32_t{raw[1]} << 16) |
                                      (std::uint32_t{raw[2]} << 24));
}

void Packed24BigTo32(const std::uint8_t* raw, std::size_t count, std::int32_t* out) {
    for (std::size_t i = 0; i < count; ++i, raw += 3)
        out[i] =
            static_cast<std::int32_t>((std::uint32_t{raw[0]} << 24) |
                                      (std::uint32_t{raw[1]} << 16) | (std::uint32_t{raw[2]} << 8));
}

// The top half of each 64-bit integer, which is where a left-justified
// 32-bit sample stands.
void Int64To32(const std::uint8_t* raw, std::size_t count, bool bigEndian, std::int32_t* out) {
    for (std::size_t i = 0; i < count; ++i, raw += 8) {
        std::uint32_t top;
        std::memcpy(&top, bigEndian ? raw : raw + 4, 4);
        out[i] = static_cast<std::int32_t>(bigEndian ? ByteSwapped(top) : top);
    }
}

template <typename Word>
void SwapWords(Word* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) words[i] = ByteSwapped(words[i]);
}

void Float32ToDouble(const std::uint8_t* raw, std::size_t count, bool bigEndian, double* out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, raw + 4 * i, 4);
        if (bigEndian) bits = ByteSwapped(bits);
        out[i] = std::bit_cast<float>(bits);
    }
}

}  // namespace

TPcmDecoder::TPcmDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize,
                         TPcmKind kind, std::string name)
    : file(file),
      kind(kind),
      name(std::move(name)),
      frames(dataSize / (std::uint64_t{kind.bytesPerSample} * kind.channels)),
      dataOffset(dataOffset) {}

TSampleForm TPcmDecoder::Form() const {
    if (kind.isFloat) return TSampleForm::kDouble;
    return kind.bytesPerSample <= 2 ? TSampleForm::kInt16 : TSampleForm::kInt32;
}

std::size_t TPcmDecoder::ReadFrames(void* destination, std::size_t count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, frames - next));
    if (count == 0) return 0;
    if (!positioned) {
        if (!file.Seek(dataOffset)) throw TXFile(kErrOpen, name, file.Reason());
        positioned = true;
    }
    const std::size_t bytes = count * kind.bytesPerSample * kind.channels;
    // Fewer bytes than the walk found means the file shrank or a read failed.
    if (file.Read(destination, bytes) != bytes) throw TXFile(kErrOpen, name, ShortReadReason(file));
    next += count;
    return count;
}

std::size_t TPcmDecoder::ReadRaw(std::size_t count) {
    raw.resize(count * kind.bytesPerSample * kind.channels);
    return ReadFrames(raw.data(), count);
}

std::size_t TPcmDecoder::Read(std::int16_t* samples, std::size_t count) {
    if (kind.bytesPerSample == 2) {
        const std::size_t got = ReadFrames(samples, count);
        if (kind.bigEndian) SwapWords(samples, got * kind.channels);
        return got;
    }
    const std::size_t got = ReadRaw(count);
    if (kind.signedBytes)
        Signed8To16(raw.data(), got * kind.channels, samples);
    else
        Unsigned8To16(raw.data(), got * kind.channels, samples);
    return got;
}

std::size_t TPcmDecoder::Read(std::int32_t* samples, std::size_t count) {
    if (kind.bytesPerSample == 4) {
        const std::size_t got = ReadFrames(samples, count);
        if (kind.bigEndian) SwapWords(samples, got * kind.channels);
        return got;
    }
    const std::size_t got = ReadRaw(count);
    if (kind.bytesPerSample == 8)
        Int64To32(raw.data(), got * kind.channels, kind.bigEndian, samples);
    else if (kind.bigEndian)
        Packed24BigTo32(raw.data(), got * kind.channels, samples);
    else
        Packed24To32(raw.data(), got * kind.channels, samples);
    return got;
}

std::size_t TPcmDecoder::Read(double* samples, std::size_t count) {
    if (kind.bytesPerSample == 8) {
        const std::size_t got = ReadFrames(samples, count);
        if (kind.bigEndian)
            SwapWords(reinterpret_cast<std::uint64_t*>(samples), got * kind.channels);
        return got;
    }
    const std::size_t got = ReadRaw(count);
    Float32ToDouble(raw.data(), got * kind.channels, kind.bigEndian, samples);
    return got;
}
