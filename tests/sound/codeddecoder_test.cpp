// Our decoders of A-law, µ-law, IMA ADPCM and MS ADPCM against libsndfile on
// the same file: the same frame count and the same 16-bit samples, to the
// bit. The blocks are random bytes, so that every code, every step index and
// predictor (those beyond the table too), the scale's wrap and the clipping
// at full scale all occur; and the files libsndfile itself encodes.
#include "sound/codecs/codeddecoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sound/codecs/sndfilereader.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavedecoder.h"
#include "sound/formats/wavelayout.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

constexpr std::uint32_t kRate = 22050;

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// The first 16 bytes of a "fmt " chunk.
Bytes Record(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign,
             std::uint16_t bits) {
    return Cat({LE16(tag), LE16(channels), LE32(kRate), LE32(kRate * blockAlign / 256),
                LE16(blockAlign), LE16(bits)});
}

Bytes G711Fmt(std::uint16_t tag, std::uint16_t channels) {
    return Cat({Record(tag, channels, channels, 8), LE16(0)});
}

Bytes ImaFmt(std::uint16_t channels, std::uint16_t blockAlign, std::uint16_t framesPerBlock,
             std::uint16_t bits = 4) {
    return Cat({Record(kTagIMAADPCM, channels, blockAlign, bits), LE16(2), LE16(framesPerBlock)});
}

// With the seven standard coefficient pairs.
Bytes MsFmt(std::uint16_t channels, std::uint16_t blockAlign, std::uint16_t framesPerBlock) {
    Bytes body = Cat(
        {Record(kTagMSADPCM, channels, blockAlign, 4), LE16(32), LE16(framesPerBlock), LE16(7)});
    const int pairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                             {240, 0}, {460, -208}, {392, -232}};
    for (const auto& pair : pairs)
        body = Cat({body, LE16(static_cast<std::uint16_t>(pair[0])),
                    LE16(static_cast<std::uint16_t>(pair[1]))});
    return body;
}

struct TDecoding {
    std::uint64_t headerFrames = 0;  // what the decoder's header reading gives
    std::uint64_t frames = 0;        // what a load decodes of them
    unsigned channels = 0;
    std::vector<std::int16_t> samples;
};

// Decodes `file` as a load does, by our decoder or (with `library`) by
// libsndfile; nothing when our decoder leaves the file to libsndfile.
std::optional<TDecoding> Decode(const std::string& path, bool library) {
    TInputFile file;
    EXPECT_TRUE(file.Open(path));
    const TWaveLayout layout = ReadWaveLayout(file, path);
    const std::optional<TCodedKind> kind = CodedKindOf(file, layout, path);
    if (!kind) return std::nullopt;
    TDecoding decoding;
    auto read = [&](auto& decoder) {
        decoding.headerFrames = decoder.Frames();
        decoding.frames = DecodedFrames(decoder.Frames(), layout, file.Length());
        decoding.channels = decoder.Channels();
        decoding.samples.assign(decoding.frames * decoding.channels, 0);
        EXPECT_EQ(decoder.Read(decoding.samples.data(), decoding.frames), decoding.frames);
    };
    if (library) {
        TSndfileReader decoder(file, DecoderView(file, layout, path), path);
        read(decoder);
    } else {
        TCodedDecoder decoder(file, layout.dataOffset, layout.dataSize, *kind, path);
        read(decoder);
    }
    return decoding;
}

void ExpectSameAsLibsndfile(const std::string& path) {
    const std::optional<TDecoding> ours = Decode(path, false);
    ASSERT_TRUE(ours.has_value()) << "left to libsndfile";
    const std::optional<TDecoding> theirs = Decode(path, true);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(ours->headerFrames, theirs->headerFrames);
    ASSERT_EQ(ours->frames, theirs->frames);
    EXPECT_EQ(ours->channels, theirs->channels);
    EXPECT_GT(ours->frames, 0u);
    for (std::size_t i = 0; i < ours->samples.size(); ++i)
        ASSERT_EQ(ours->samples[i], theirs->samples[i])
            << "sample " << i << " of " << ours->samples.size();
}

TEST(CodedDecoder, RandomDataDecodeAsLibsndfileDecodesThem) {
    TempDir dir;
    Bytes everyCode(512);
    for (std::size_t i = 0; i < everyCode.size(); ++i) everyCode[i] = static_cast<std::uint8_t>(i);
    const struct {
        const char* name;
        Bytes fmt;
        Bytes data;
    } cases[] = {
        {"ALawEveryCode", G711Fmt(kTagALaw, 1), everyCode},
        {"MuLawEveryCode", G711Fmt(kTagMuLaw, 1), everyCode},
        // 171 frames and a byte of a frame the file holds no more of.
        {"ALawThreeChannels", G711Fmt(kTagALaw, 3), RandomBytes(514, 1)},
        // Four blocks and part of a fifth.
        {"ImaMono", ImaFmt(1, 256, 505), RandomBytes(4 * 256 + 100, 2)},
        {"ImaStereo", ImaFmt(2, 512, 505), RandomBytes(3 * 512 + 7, 3)},
        // A block of 254 code bytes: the last group of four is cut short.
        {"ImaMonoOddBlock", ImaFmt(1, 258, 509), RandomBytes(3 * 258, 4)},
        {"MsMono", MsFmt(1, 256, 500), RandomBytes(5 * 256, 5)},
        {"MsStereo", MsFmt(2, 512, 500), RandomBytes(3 * 512 + 200, 6)},
        // An odd size counts with its pad byte: two blocks said, one whole.
        {"MsOddSizeOneByteShortOfTwoBlocks", MsFmt(1, 256, 500), RandomBytes(2 * 256 - 1, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, Riff({{"fmt ", c.fmt}, {"data", c.data}}));
        ExpectSameAsLibsndfile(path);
    }
}

// What libsndfile's own encoders write: a tone with a fast rise, in one and
// two channels, read whole.
TEST(CodedDecoder, FilesLibsndfileEncodesDecodeAsItDecodesThem) {
    TempDir dir;
    const struct {
        int subformat;
        int channels;
    } cases[] = {{SF_FORMAT_ALAW, 2},      {SF_FORMAT_ULAW, 1},     {SF_FORMAT_IMA_ADPCM, 1},
                 {SF_FORMAT_IMA_ADPCM, 2}, {SF_FORMAT_MS_ADPCM, 1}, {SF_FORMAT_MS_ADPCM, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.subformat) + ", " + std::to_string(c.channels) + " channels");
        const std::string path = dir.File("encoded.wav");
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = SF_FORMAT_WAV | c.subformat;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<short> samples;
        for (int i = 0; i < 30000; ++i)
            for (int channel = 0; channel < c.channels; ++channel)
                samples.push_back(static_cast<short>(std::min(1.0, i / 500.0) * 32000 *
                                                     std::sin(i * (0.02 + 0.05 * channel))));
        sf_writef_short(out, samples.data(), 30000);
        sf_close(out);
        ExpectSameAsLibsndfile(path);
    }
}

// Headers that libsndfile refuses or reads in a way of its own stay with it.
TEST(CodedDecoder, HeadersOurDecodersDoNotReadAsLibsndfileAreLeftToIt) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes fmt;
    } cases[] = {
        {"ImaOfThreeBits", ImaFmt(1, 256, 505, 3)},
        {"ImaOfThreeChannels", ImaFmt(3, 768, 505)},
        {"ImaFramesPerBlockNotTheBlocks", ImaFmt(1, 256, 504)},
        {"ImaStereoBlockNotOfWholeGroups", ImaFmt(2, 514, 507)},
        {"ImaFmtWithoutFramesPerBlock", Record(kTagIMAADPCM, 1, 256, 4)},
        {"MsFmtCutBeforeItsCoefficients", Slice(MsFmt(1, 256, 500), 0, 30)},
        {"MsFramesPerBlockNotTheBlocks", MsFmt(1, 256, 502)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, Riff({{"fmt ", c.fmt}, {"data", RandomBytes(1024, 8)}}));
        EXPECT_FALSE(Decode(path, false).has_value());
    }
    // Where libsndfile reads such a file, the load still does, through it.
    const std::string stereo = dir.File("ImaStereoBlockNotOfWholeGroups.wav");
    CapturingReporters reporters;
    const TWAVFile wav(stereo);
    EXPECT_EQ(wav.valid, 1);
    EXPECT_TRUE(reporters.errors.empty());
}

}  // namespace
