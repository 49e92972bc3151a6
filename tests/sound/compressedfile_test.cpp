// Ogg Vorbis, Ogg Opus and MP3 through libsndfile: each made by libsndfile
// and read back as it decodes them, narrowed by our rule; the probes that
// know them by their first bytes.
#include "sound/formats/compressedfile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// The format is what libsndfile is told to write; the container is what our loader is told to
// expect and what decides which probe must accept the file.
struct CodecCase {
    const char* name;
    int format;
    TDecoderContainer container;
    int rate;
};

// Opus gets 48000 because the codec does not take 44100.
const CodecCase kCases[] = {
    {"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, TDecoderContainer::kOgg, 44100},
    {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, TDecoderContainer::kOgg, 48000},
    {"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, TDecoderContainer::kMpeg, 44100},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class Compressed : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Compressed, LoadsWhatLibsndfileDecodesNarrowedByTheRule) {
    const CodecCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("coded");
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = 2;
    info.format = c.format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    // Interleaved stereo of 20000 frames. The right channel runs one frame ahead of the left, so
    // swapped channels would show.
    std::vector<short> tone(2 * 20000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short>(12000 * std::sin(0.02 * static_cast<double>(i / 2 + i % 2)));
    sf_writef_short(out, tone.data(), 20000);
    sf_close(out);

    // These codecs lose detail, so the expected samples come from decoding the file again and not
    // from the tone.
    SF_INFO back{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &back);
    ASSERT_NE(in, nullptr);
    // Sized by the frame count in the header, then cut to what was really read.
    std::vector<double> decoded(static_cast<std::size_t>(back.frames) * 2);
    decoded.resize(static_cast<std::size_t>(sf_readf_double(in, decoded.data(), back.frames)) * 2);
    sf_close(in);
    // Scales by 32768, rounds halves upwards and clips: 1.5 steps become 2, -1.5 become -1, and a
    // full 1.0 becomes 32767.
    std::vector<int> expected;
    for (const double v : decoded)
        expected.push_back(
            static_cast<int>(std::clamp(std::floor(v * 32768 + 0.5), -32768.0, 32767.0)));

    const Bytes head = Slice(ReadBytes(path), 0, 16);
    EXPECT_EQ(IsOggHead(head.data(), head.size()), c.container == TDecoderContainer::kOgg);
    EXPECT_EQ(IsMpegHead(head.data(), head.size()), c.container == TDecoderContainer::kMpeg);

    TCompressedFile file(path, c.container, kNarrowStereo16);
    // Stops here on failure, because the buffer is dereferenced below.
    ASSERT_EQ(file.valid, 1);
    EXPECT_EQ(file.description.rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(file.description.channels, 2);
    EXPECT_EQ(file.description.bits, 16);
    EXPECT_EQ(BufferBytes(*file.buffer), Pcm16(expected));
}

INSTANTIATE_TEST_SUITE_P(Codecs, Compressed, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compressed, AFileOfAnotherKindIsRefusedAndNothingIsWritten) {
    CapturingReporters reporters;
    TempDir dir;
    // A WAV file under an Ogg name: the contents must decide, not the extension.
    WriteBytes(dir.File("x.ogg"), Mono8Wav(8000, Bytes(100, 128)));
    TCompressedFile wav(dir.File("x.ogg"), TDecoderContainer::kOgg);
    EXPECT_EQ(wav.valid, 0);
    EXPECT_EQ(wav.outcome.Code(), kErrUnreadable);

    const Bytes notMpeg = Text("RIFF");
    EXPECT_FALSE(IsMpegHead(notMpeg.data(), notMpeg.size()));
    // The sync bits are all set, but the two layer bits in 0xF9 are 00, which MPEG audio reserves.
    const Bytes reservedLayer = {0xFF, 0xF9};
    EXPECT_FALSE(IsMpegHead(reservedLayer.data(), reservedLayer.size()));
}

}  // namespace
