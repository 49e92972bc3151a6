#include "pcmdecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "errors.h"
#include "platform/endian.h"

static_assert(std::endian::native == std::endian::little,
              "samples are read straight into the host's integers and floats");

namespace {

// The extensible form's body: the 16 bytes every "fmt " chunk has, cbSize,
// the valid bits, the channel mask, then the subformat GUID at 24.
constexpr std::size_t kExtensibleSize = 40;
constexpr std::size_t kGuidAt = 24;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT as they are stored: the tag in the
// first two bytes, then the same twelve bytes for both.
constexpr std::array<std::uint8_t, 16> kPcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// libsndfile takes channel counts up to this and no more.
constexpr unsigned kMostChannels = 1024;

// The container of a `bits`-wide integer sample, as libsndfile rounds it.
unsigned IntContainer(unsigned bits) { return (bits + 7) / 8; }

// The samples a block of raw bytes holds, in the decoder's forms.
void Unsigned8To16(const std::uint8_t* raw, std::size_t count, std::int16_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>((raw[i] - 128) * 256);
}

void Packed24To32(const std::uint8_t* raw, std::size_t count, std::int32_t* out) {
    for (std::size_t i = 0; i < count; ++i, raw += 3)
        out[i] =
            static_cast<std::int32_t>((std::uint32_t{raw[0]} << 8) | (std::uint32_t{raw[1]} << 16) |
                                      (std::uint32_t{raw[2]} << 24));
}

void Float32ToDouble(const std::uint8_t* raw, std::size_t count, double* out) {
    for (std::size_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, raw + 4 * i, 4);
        out[i] = value;
    }
}

}  // namespace

std::optional<TPcmKind> PcmKindOf(TInputFile& file, const TWaveLayout& layout,
                                  const std::string& name) {
    const TPCMWaveFormat& format = layout.format;
    const unsigned bits = format.wBitsPerSample;
    std::uint16_t tag = format.wFormatTag;
    if (tag == wave_tag::kExtensible) {
        // Only the plain subformats; libsndfile reads the Ambisonic ones and
        // refuses the rest, and its reading of a short chunk is its own.
        std::array<std::uint8_t, kExtensibleSize> body{};
        if (layout.formatSize < kExtensibleSize) return std::nullopt;
        if (!file.Seek(layout.formatOffset) || file.Read(body.data(), body.size()) != body.size())
            throw TXFile(kErrOpen, name, ShortReadReason(file));
        tag = GetLE16(&body[kGuidAt]);
        if (tag != wave_tag::kPCM && tag != wave_tag::kFloat) return std::nullopt;
        if (!std::equal(kPcmGuid.begin() + 2, kPcmGuid.end(), body.begin() + kGuidAt + 2))
            return std::nullopt;
    } else if (tag == wave_tag::kPCM && bits == 24 && format.nBlockAlign == 4 * format.nChannels) {
        // 24 bits said, 32 stored, or float mislabelled: libsndfile guesses
        // from the data.
        return std::nullopt;
    }

    TPcmKind kind;
    if (tag == wave_tag::kPCM && bits >= 8 && bits <= 32) {
        kind.bytesPerSample = IntContainer(bits);
    } else if (tag == wave_tag::kFloat && (bits == 32 || bits == 64)) {
        kind.bytesPerSample = bits / 8;
        kind.isFloat = true;
    } else {
        return std::nullopt;
    }
    kind.channels = format.nChannels;
    kind.rate = format.nSamplesPerSec;
    if (kind.channels == 0 || kind.channels > kMostChannels || kind.rate == 0 ||
        kind.rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;

    // libsndfile looks at the first four bytes of the data for a WavPack or
    // Ogg stream, and reads data shorter than that in a way of its own. Data
    // that begin "wvpk" or "OggS" are taken as the PCM the header says (it
    // refuses them): the sound device plays them so, and a conversion of the
    // same file must not fail where playing it works.
    if (layout.dataSize < 4) return std::nullopt;
    return kind;
}

TPcmDecoder::TPcmDecoder(TInputFile& file, const TWaveLayout& layout, TPcmKind kind,
                         std::string name)
    : file(file),
      kind(kind),
      name(std::move(name)),
      frames(layout.dataSize / (std::uint64_t{kind.bytesPerSample} * kind.channels)),
      dataOffset(layout.dataOffset) {}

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
    if (kind.bytesPerSample == 2) return ReadFrames(samples, count);
    const std::size_t got = ReadRaw(count);
    Unsigned8To16(raw.data(), got * kind.channels, samples);
    return got;
}

std::size_t TPcmDecoder::Read(std::int32_t* samples, std::size_t count) {
    if (kind.bytesPerSample == 4) return ReadFrames(samples, count);
    const std::size_t got = ReadRaw(count);
    Packed24To32(raw.data(), got * kind.channels, samples);
    return got;
}

std::size_t TPcmDecoder::Read(double* samples, std::size_t count) {
    if (kind.bytesPerSample == 8) return ReadFrames(samples, count);
    const std::size_t got = ReadRaw(count);
    Float32ToDouble(raw.data(), got * kind.channels, samples);
    return got;
}
