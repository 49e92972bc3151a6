#include "sound/formats/wavedecoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/endian.h"
#include "sound/codecs/imaadpcm.h"
#include "sound/codecs/msadpcm.h"
#include "sound/sample/errors.h"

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

// The "fmt " chunk of the ADPCMs: cbSize at 16, wSamplesPerBlock at 18, and
// for MS ADPCM the number of coefficient pairs at 20, the pairs after it
// (libsndfile reads at most seven).
constexpr std::uint32_t kImaFormatSize = 20;
constexpr std::uint32_t kMsFormatSize = 22;
constexpr std::size_t kCoefficientCountAt = 20;
constexpr std::uint32_t kMostCoefficients = 7;

// The container of a `bits`-wide integer sample, as libsndfile rounds it.
unsigned IntContainer(unsigned bits) { return (bits + 7) / 8; }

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

    // WAV data are little-endian (RIFX big-endian), 8-bit samples unsigned
    // and wider ones signed. 64-bit integers, which libsndfile does not
    // read, are ours alone.
    TPcmKind kind;
    if (tag == wave_tag::kPCM && ((bits >= 8 && bits <= 32) || bits == 64)) {
        kind.form =
            TStoredForm::Pcm(8 * IntContainer(bits), IntContainer(bits) > 1, format.nChannels);
    } else if (tag == wave_tag::kFloat && (bits == 32 || bits == 64)) {
        kind.form = TStoredForm::Pcm(bits, true, format.nChannels);
        kind.form.isFloat = true;
    } else {
        return std::nullopt;
    }
    if (layout.bigEndian) kind.form.order = TByteOrder::kBig;
    kind.rate = format.nSamplesPerSec;
    if (kind.form.channels == 0 || kind.form.channels > kMostChannels || kind.rate == 0 ||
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

std::optional<TCodedKind> CodedKindOf(TInputFile& file, const TWaveLayout& layout,
                                      const std::string& name) {
    const TPCMWaveFormat& format = layout.format;
    TCodedKind kind;
    kind.channels = format.nChannels;
    kind.rate = format.nSamplesPerSec;
    kind.blockAlign = format.nBlockAlign;
    if (kind.channels == 0 || kind.channels > kMostChannels || kind.rate == 0 ||
        kind.rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        layout.dataSize < 4 || layout.bigEndian)
        return std::nullopt;
    const bool adpcm =
        format.wFormatTag == wave_tag::kIMAADPCM || format.wFormatTag == wave_tag::kMSADPCM;
    if (adpcm && (format.wBitsPerSample != 4 || kind.channels > 2 || kind.blockAlign == 0))
        return std::nullopt;
    switch (format.wFormatTag) {
        case wave_tag::kALaw: kind.codec = TCodec::kALaw; return kind;
        case wave_tag::kMuLaw: kind.codec = TCodec::kMuLaw; return kind;
        case wave_tag::kIMAADPCM:
            kind.codec = TCodec::kImaAdpcm;
            if (layout.formatSize < kImaFormatSize || layout.framesPerBlock == 0 ||
                layout.framesPerBlock != ImaAdpcmFramesPerBlock(kind.blockAlign, kind.channels))
                return std::nullopt;
            // libsndfile reads a stereo block's last group whole, beyond the
            // block where it is cut short.
            if (kind.channels == 2 && (kind.blockAlign - 8) % 8 != 0) return std::nullopt;
            return kind;
        case wave_tag::kMSADPCM: {
            kind.codec = TCodec::kMsAdpcm;
            if (layout.formatSize < kMsFormatSize) return std::nullopt;
            std::array<std::uint8_t, 2> count{};
            if (!file.Seek(layout.formatOffset + kCoefficientCountAt) ||
                file.Read(count.data(), count.size()) != count.size())
                throw TXFile(kErrOpen, name, ShortReadReason(file));
            const std::uint32_t pairs =
                std::min<std::uint32_t>(GetLE16(count.data()), kMostCoefficients);
            const std::size_t frames = layout.framesPerBlock;
            if (layout.formatSize < kMsFormatSize + 4 * pairs || frames < 7u * kind.channels ||
                2u * kind.blockAlign < frames * kind.channels ||
                frames != MsAdpcmFramesPerBlock(kind.blockAlign, kind.channels))
                return std::nullopt;
            return kind;
        }
        default: return std::nullopt;
    }
}

TWaveDecoder::TWaveDecoder(TInputFile& file, const TWaveLayout& layout, const std::string& name) {
    if (const auto kind = PcmKindOf(file, layout, name))
        pcm = std::make_unique<TPcmDecoder>(file, layout.dataOffset, layout.dataSize, *kind, name);
    else if (const auto codedKind = CodedKindOf(file, layout, name))
        coded = std::make_unique<TCodedDecoder>(file, layout.dataOffset, layout.dataSize,
                                                *codedKind, name);
    else
        codec = std::make_unique<TSndfileReader>(file, DecoderView(file, layout, name), name);
}
