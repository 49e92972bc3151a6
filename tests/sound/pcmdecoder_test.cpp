// Our PCM and float decoder against libsndfile on the same files: the same
// frame count, rate, channels and form, and the very same samples, on the
// ordinary kinds and on the odd ones (valid bits narrower than the container,
// a wrong block align, data that end inside a frame, float beyond full scale,
// NaN and infinity). Files whose headers libsndfile reads in a way of its
// own go to libsndfile, and then both say the same by construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "sound/codecs/sndfilereader.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavedecoder.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Everything a decoder says about a file, or the code it failed with.
struct Decoded {
    std::uint16_t failure = 0;
    std::uint64_t frames = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    TSampleForm form = TSampleForm::kInt16;
    std::vector<std::int16_t> int16;
    std::vector<std::int32_t> int32;
    std::vector<double> real;
};

template <typename Sample, typename Decoder>
void ReadAll(Decoder& decoder, std::vector<Sample>& out) {
    // An odd step, so that reads end inside the data and at its end.
    constexpr std::size_t kStep = 777;
    std::vector<Sample> chunk(kStep * decoder.Channels());
    while (const std::size_t got = decoder.Read(chunk.data(), kStep))
        out.insert(out.end(), chunk.begin(), chunk.begin() + got * decoder.Channels());
}

template <typename Decoder>
Decoded Describe(Decoder& decoder) {
    Decoded d;
    d.frames = decoder.Frames();
    d.channels = decoder.Channels();
    d.rate = decoder.Rate();
    d.form = decoder.Form();
    switch (d.form) {
        case TSampleForm::kInt16: ReadAll(decoder, d.int16); break;
        case TSampleForm::kInt32: ReadAll(decoder, d.int32); break;
        case TSampleForm::kDouble: ReadAll(decoder, d.real); break;
    }
    return d;
}

Decoded Failed(const TXFile& failure) {
    Decoded d;
    d.failure = failure.code;
    return d;
}

Decoded ThroughLibsndfile(const std::string& path) {
    TInputFile file;
    EXPECT_TRUE(file.Open(path));
    try {
        const TWaveLayout layout = ReadWaveLayout(file, path);
        TSndfileReader reader(file, DecoderView(file, layout, path), path);
        return Describe(reader);
    } catch (const TXFile& failure) {
        return Failed(failure);
    }
}

Decoded ThroughTheChoice(const std::string& path, bool& usedLibsndfile) {
    TInputFile file;
    EXPECT_TRUE(file.Open(path));
    try {
        const TWaveLayout layout = ReadWaveLayout(file, path);
        TWaveDecoder decoder(file, layout, path);
        usedLibsndfile = decoder.UsesLibsndfile();
        return Describe(decoder);
    } catch (const TXFile& failure) {
        usedLibsndfile = true;
        return Failed(failure);
    }
}

// Doubles compared bit for bit, except that any NaN equals any NaN: the
// narrowing rule makes silence of every one of them.
bool SameReals(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    }
    return true;
}

WavFormat Format(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels,
                 std::uint16_t blockAlign = 0, std::uint16_t subformat = 0) {
    WavFormat format;
    format.tag = tag;
    format.bits = bits;
    format.channels = channels;
    format.rate = 32000;
    format.blockAlign = blockAlign;
    format.subformat = subformat;
    return format;
}

WavFormat Extensible(std::uint16_t subformat, std::uint16_t bits, std::uint16_t validBits,
                     std::uint16_t channels) {
    WavFormat format = Format(kTagExtensible, bits, channels, 0, subformat);
    format.validBits = validBits;
    format.channelMask = channels == 2 ? 3 : 4;
    return format;
}

// Noise: every bit pattern a container can hold, in the float kinds NaN,
// infinity and values far beyond full scale among them.
Bytes Noise(std::size_t count) {
    Bytes bytes(count);
    std::uint64_t state = 88172645463325252u;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes FloatsWithEdges() {
    return Float32({1.0, -1.0, 1.5, -3.0e38, std::nan(""), INFINITY, -INFINITY, 1e-45, 0.0, -0.0});
}

struct Case {
    const char* name;
    Bytes file;
    bool ours;  // read by our decoder, libsndfile left unloaded
};

Bytes Of(const WavFormat& format, const Bytes& data) { return Wav(format, data); }

Bytes WithBlockAlignZero(Bytes file) {
    PutLE(file, 32, 0, 2);
    return file;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"Pcm8Mono", Of(Format(kTagPCM, 8, 1), Noise(5001)), true},
        {"Pcm8Stereo", Of(Format(kTagPCM, 8, 2), Noise(5001)), true},
        {"Pcm16Mono", Of(Format(kTagPCM, 16, 1), Noise(70001)), true},
        {"Pcm16FiveChannels", Of(Format(kTagPCM, 16, 5), Noise(10007)), true},
        {"Pcm12In16", Of(Format(kTagPCM, 12, 1, 2), Noise(4000)), true},
        {"Pcm20In24Stereo", Of(Format(kTagPCM, 20, 2, 6), Noise(6005)), true},
        {"Pcm24Mono", Of(Format(kTagPCM, 24, 1), Noise(6002)), true},
        {"Pcm17BitsIn24", Of(Format(kTagPCM, 17, 1, 3), Noise(3000)), true},
        {"Pcm32Stereo", Of(Format(kTagPCM, 32, 2), Noise(8003)), true},
        {"Pcm25BitsIn32", Of(Format(kTagPCM, 25, 1, 4), Noise(4000)), true},
        // The block align is not what libsndfile steps by: channels times
        // the container is.
        {"Pcm16BlockAlignWrong", Of(Format(kTagPCM, 16, 2, 3), Noise(4000)), true},
        {"Pcm16BlockAlignHuge", Of(Format(kTagPCM, 16, 1, 0xFFFF), Noise(4000)), true},
        {"Pcm16BlockAlignZero", WithBlockAlignZero(Of(Format(kTagPCM, 16, 2), Noise(4000))), true},
        {"DataEndsInsideAFrame", Of(Format(kTagPCM, 24, 3), Noise(9 * 100 + 7)), true},
        {"ExtensiblePcm8Mono", Of(Extensible(kTagPCM, 8, 8, 1), Noise(3001)), true},
        {"ExtensiblePcm20In24", Of(Extensible(kTagPCM, 24, 20, 2), Noise(6000)), true},
        {"ExtensiblePcm12In16", Of(Extensible(kTagPCM, 16, 12, 1), Noise(4000)), true},
        {"ExtensiblePcm32", Of(Extensible(kTagPCM, 32, 32, 2), Noise(8000)), true},
        {"Float32Noise", Of(Format(kTagFloat, 32, 1), Noise(40003)), true},
        {"Float32Edges", Of(Format(kTagFloat, 32, 1), FloatsWithEdges()), true},
        {"Float64Stereo", Of(Format(kTagFloat, 64, 2), Noise(16005)), true},
        {"ExtensibleFloat32", Of(Extensible(kTagFloat, 32, 32, 2), Noise(8000)), true},
        {"ExtensibleFloat64", Of(Extensible(kTagFloat, 64, 64, 1), Noise(8000)), true},
        // What libsndfile reads in a way of its own stays with it.
        {"Pcm24InA32BitBlock", Of(Format(kTagPCM, 24, 1, 4), Noise(4000)), false},
        {"DataShorterThanFourBytes", Of(Format(kTagPCM, 16, 1), Noise(3)), false},
        {"Pcm7Bits", Of(Format(kTagPCM, 7, 1, 1), Noise(100)), false},
        {"Pcm40Bits", Of(Format(kTagPCM, 40, 1, 5), Noise(100)), false},
        {"Float24Bits", Of(Format(kTagFloat, 24, 1, 3), Noise(99)), false},
        {"NoChannels", Of(Format(kTagPCM, 16, 0, 2), Noise(100)), false},
        {"ExtensibleAlaw", Of(Extensible(kTagALaw, 8, 8, 1), Noise(100)), false},
        // A-law goes to our coded decoder (codeddecoder_test.cpp), not to libsndfile.
        {"ALaw", Of(Format(kTagALaw, 8, 1), Noise(1000)), true},
    };
    return cases;
}

TEST(PcmDecoder, GivesWhatLibsndfileGivesAndLeavesItTheOddHeaders) {
    CapturingReporters reporters;
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, c.file);
        bool usedLibsndfile = false;
        const Decoded ours = ThroughTheChoice(path, usedLibsndfile);
        const Decoded theirs = ThroughLibsndfile(path);
        EXPECT_EQ(usedLibsndfile, !c.ours);
        ASSERT_EQ(ours.failure, theirs.failure);
        EXPECT_EQ(ours.frames, theirs.frames);
        EXPECT_EQ(ours.channels, theirs.channels);
        EXPECT_EQ(ours.rate, theirs.rate);
        EXPECT_EQ(ours.form, theirs.form);
        EXPECT_EQ(ours.int16, theirs.int16);
        EXPECT_EQ(ours.int32, theirs.int32);
        EXPECT_TRUE(SameReals(ours.real, theirs.real));
        if (c.ours) {
            EXPECT_GT(ours.int16.size() + ours.int32.size() + ours.real.size(), 0u);
        }
    }
}

// libsndfile refuses PCM data that begin "wvpk" or "OggS" (it takes them
// for a WavPack or Ogg stream); we read them as the header says, as the sound
// device plays them, so converting and playing such a file agree.
TEST(PcmDecoder, DataThatBeginLikeWavPackOrOggAreThePcmTheHeaderSays) {
    CapturingReporters reporters;
    TempDir dir;
    for (const char* start : {"wvpk", "OggS"}) {
        SCOPED_TRACE(start);
        const Bytes data = Cat({Text(start), Pcm16({-32768, 32767, 0, 256})});
        const std::string path = dir.File(std::string(start) + ".wav");
        WriteBytes(path, Of(Format(kTagPCM, 16, 1), data));
        EXPECT_EQ(ThroughLibsndfile(path).failure, kErrUnreadable);
        bool usedLibsndfile = true;
        const Decoded ours = ThroughTheChoice(path, usedLibsndfile);
        EXPECT_FALSE(usedLibsndfile);
        ASSERT_EQ(ours.int16.size(), 6u);
        EXPECT_EQ(ours.int16[0], static_cast<std::int16_t>(GetLE(data, 0, 2)));
        EXPECT_EQ((std::vector<std::int16_t>(ours.int16.begin() + 2, ours.int16.end())),
                  (std::vector<std::int16_t>{-32768, 32767, 0, 256}));
        TWAVFile converted(path);
        TWAVFile played(path, kNarrowStereo16);
        EXPECT_EQ(converted.valid, 1);
        EXPECT_EQ(played.valid, 1);
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// A file that shrinks after its chunks were walked fails the load with code
// 1, as libsndfile's reading does, instead of keeping samples never read.
TEST(PcmDecoder, FileCutAfterTheWalkFailsWithCode1) {
    TempDir dir;
    const std::string path = dir.File("cut.wav");
    WriteBytes(path, Of(Format(kTagPCM, 16, 1), Noise(20000)));
    TInputFile file;
    ASSERT_TRUE(file.Open(path));
    const TWaveLayout layout = ReadWaveLayout(file, path);
    TWaveDecoder decoder(file, layout, path);
    ASSERT_FALSE(decoder.UsesLibsndfile());
    std::filesystem::resize_file(path, 1000);
    std::vector<std::int16_t> samples(20000);
    try {
        decoder.Read(samples.data(), samples.size());
        ADD_FAILURE() << "no failure";
    } catch (const TXFile& failure) {
        EXPECT_EQ(failure.code, kErrOpen);
    }
}

}  // namespace
