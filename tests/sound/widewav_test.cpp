// WAV kinds beyond 8-bit mono PCM: each loads as 8-bit mono for a
// conversion, one byte per source frame, by the narrowing rule (averaged,
// rounded half up, clipped); the header-only description agrees with the
// load. PCM and float sources are built with the reference encoder and
// checked against a computation of the rule made here; the encoded kinds are
// written by libsndfile and checked against its own decoding, narrowed here.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/conversion/convert.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

constexpr std::uint32_t kRate = 11025;

// The rule, computed independently: the mean of a frame in 8-bit steps,
// floor(mean + 1/2), clipped, stored unsigned.
std::uint8_t Narrowed(double mean) {
    const double rounded = std::floor(mean + 0.5);
    return static_cast<std::uint8_t>(std::clamp(rounded, -128.0, 127.0) + 128);
}

// Sample values in a source's own scale: the extremes and zero first, then a
// spread over the whole range.
std::vector<std::int64_t> IntValues(int bits, unsigned channels, std::size_t frames) {
    const std::int64_t high = (std::int64_t{1} << (bits - 1)) - 1;
    std::vector<std::int64_t> values;
    std::uint64_t state = 12345;
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (unsigned channel = 0; channel < channels; ++channel) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            std::int64_t v = static_cast<std::int64_t>(state >> 33) % (2 * high + 2) - high - 1;
            if (frame == 0) v = -high - 1;
            if (frame == 1) v = high;
            if (frame == 2) v = channel % 2 == 0 ? high : -high - 1;
            if (frame == 3) v = 0;
            values.push_back(v);
        }
    return values;
}

std::vector<double> FloatValues(unsigned channels, std::size_t frames, bool single) {
    std::vector<double> values;
    const double edges[] = {-1.0, 1.0, 1.5, -1.5, 0.0};
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (unsigned channel = 0; channel < channels; ++channel) {
            double v =
                frame < 5
                    ? edges[frame]
                    : static_cast<double>((frame * 7919 + channel * 31) % 4001) / 1600.0 - 1.25;
            if (single) v = static_cast<float>(v);  // what the file can hold
            values.push_back(v);
        }
    return values;
}

template <typename Value>
Bytes ExpectedBytes(const std::vector<Value>& values, unsigned channels, double step) {
    Bytes out;
    for (std::size_t i = 0; i < values.size(); i += channels) {
        double sum = 0;
        for (unsigned c = 0; c < channels; ++c) sum += static_cast<double>(values[i + c]);
        out.push_back(Narrowed(sum / channels / step));
    }
    return out;
}

// A fixture from libsndfile: `frames` frames of a slow sweep in `format`.
// Returns the file's bytes, and in `decoded` what libsndfile itself reads
// back, narrowed by the rule above.
Bytes EncodedWav(const TempDir& dir, int format, unsigned channels, std::size_t frames,
                 std::uint32_t rate, Bytes& decoded) {
    const std::string path = dir.File("encoded.wav");
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
    if (out == nullptr) return {};
    std::vector<short> samples;
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            samples.push_back(
                static_cast<short>(20000 * std::sin(static_cast<double>(i) * (0.01 + 0.003 * c))));
    sf_writef_short(out, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(out);

    SF_INFO back{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &back);
    EXPECT_NE(in, nullptr);
    std::vector<int> values(static_cast<std::size_t>(back.frames) * channels);
    sf_readf_int(in, values.data(), back.frames);
    sf_close(in);
    // A coded last block decodes whole, padding and all (GSM 6.10 pads 5000
    // frames to 5120, with noise); the "fact" chunk counts the frames that
    // are sound, where the writer knew them.
    const Bytes file = ReadBytes(path);
    const std::string text(file.begin(), file.end());
    if (const auto fact = text.find("fact"); fact != std::string::npos && fact + 12 <= file.size())
        values.resize(std::min<std::size_t>(values.size(), GetLE(file, fact + 8, 4) * channels));
    decoded = ExpectedBytes(values, channels, 16777216.0);
    return file;
}

struct KindCase {
    const char* name;
    const char* codec;  // as the description names it
    unsigned channels;
    // The file, and the bytes a conversion must give; `exact` false lets the
    // result differ by one step (the encoded kinds).
    std::function<Bytes(const TempDir&, Bytes& expected)> build;
    bool exact = true;
};

// 64-bit values: 32-bit ones in the top half and bits below them that a
// narrowing to 8 or 16 bits drops.
std::vector<std::int64_t> Values64(unsigned channels, std::size_t frames) {
    std::vector<std::int64_t> values = IntValues(32, channels, frames);
    for (std::int64_t& value : values)
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 32 | 0x5A5A5A5Au);
    return values;
}

// PCM of `bits`, little-endian in RIFF or big-endian in RIFX.
KindCase Pcm(const char* name, int bits, unsigned channels, std::size_t frames,
             std::uint16_t tag = kTagPCM, bool rifx = false) {
    const char* codec = tag == kTagPCM ? "PCM" : "extensible PCM";
    return {name, codec, channels, [=](const TempDir&, Bytes& expected) {
                const auto values =
                    bits == 64 ? Values64(channels, frames) : IntValues(bits, channels, frames);
                const std::vector<int> small(values.begin(), values.end());
                const Bytes data = bits == 8    ? Pcm8(small)
                                   : bits == 16 ? (rifx ? Pcm16BE(small) : Pcm16(small))
                                   : bits == 24 ? (rifx ? Pcm24BE(small) : Pcm24(small))
                                   : bits == 32 ? (rifx ? Pcm32BE(values) : Pcm32(values))
                                                : (rifx ? Pcm64BE(values) : Pcm64(values));
                expected = ExpectedBytes(values, channels, std::ldexp(1.0, bits - 8));
                const WavFormat format = fixture::Pcm(kRate, static_cast<std::uint16_t>(bits),
                                                      static_cast<std::uint16_t>(channels), tag);
                return rifx ? Rifx(format, data) : Wav(format, data);
            }};
}

KindCase FloatKind(const char* name, int bits, unsigned channels, std::uint16_t tag = kTagFloat) {
    const char* codec = tag == kTagFloat ? "IEEE float" : "extensible IEEE float";
    return {name, codec, channels, [=](const TempDir&, Bytes& expected) {
                const auto values = FloatValues(channels, 3000, bits == 32);
                expected = ExpectedBytes(values, channels, 1.0 / 128);
                return Wav(fixture::Float(kRate, static_cast<std::uint16_t>(bits),
                                          static_cast<std::uint16_t>(channels), tag),
                           bits == 32 ? Float32(values) : Float64(values));
            }};
}

KindCase Encoded(const char* name, const char* codec, int subformat, unsigned channels,
                 std::uint32_t rate = kRate, int endian = SF_ENDIAN_FILE) {
    return {name, codec, channels,
            [=](const TempDir& dir, Bytes& expected) {
                return EncodedWav(dir, SF_FORMAT_WAV | subformat | endian, channels, 5000, rate,
                                  expected);
            },
            false};
}

const KindCase kKinds[] = {
    Pcm("Pcm16Mono", 16, 1, 64000 + 77),  // crosses a segment seam
    Pcm("Pcm16Stereo", 16, 2, 3000),
    Pcm("Pcm24Mono", 24, 1, 3000),
    Pcm("Pcm32Stereo", 32, 2, 3000),
    Pcm("Pcm8Stereo", 8, 2, 3001),
    Pcm("Pcm16ThreeChannels", 16, 3, 3000),
    Pcm("ExtensiblePcm16", 16, 2, 3000, kTagExtensible),
    Pcm("ExtensiblePcm8Mono", 8, 1, 999, kTagExtensible),
    FloatKind("Float32Mono", 32, 1),
    FloatKind("Float64Stereo", 64, 2),
    FloatKind("ExtensibleFloat32", 32, 2, kTagExtensible),
    Encoded("ALaw", "A-law", SF_FORMAT_ALAW, 1),
    Encoded("MuLaw", "µ-law", SF_FORMAT_ULAW, 2),
    Encoded("MsAdpcm", "MS ADPCM", SF_FORMAT_MS_ADPCM, 2),
    Encoded("ImaAdpcm", "IMA ADPCM", SF_FORMAT_IMA_ADPCM, 1),
    Encoded("Gsm610", "GSM 6.10", SF_FORMAT_GSM610, 1, 8000),
    // 64-bit integers, which libsndfile does not read; RIFX, big-endian, which
    // it does, PCM and float by our decoder and the compressed kinds by it.
    Pcm("Pcm64Stereo", 64, 2, 3000),
    Pcm("RifxPcm16Stereo", 16, 2, 3000, kTagPCM, true),
    Pcm("RifxPcm24Mono", 24, 1, 3000, kTagPCM, true),
    Pcm("RifxPcm32Stereo", 32, 2, 3000, kTagPCM, true),
    Pcm("RifxPcm64Mono", 64, 1, 3000, kTagPCM, true),
    Encoded("RifxPcm16ByLibsndfile", "PCM", SF_FORMAT_PCM_16, 2, kRate, SF_ENDIAN_BIG),
    Encoded("RifxMuLaw", "µ-law", SF_FORMAT_ULAW, 1, kRate, SF_ENDIAN_BIG),
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class WideWav : public ::testing::TestWithParam<KindCase> {};

TEST_P(WideWav, ConvertsToOneNarrowedByteAFrameAndTheDescriptionAgrees) {
    const KindCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    Bytes expected;
    const Bytes file = c.build(dir, expected);
    const std::string path = dir.File("source.wav");
    WriteBytes(path, file);

    TWAVFile wav(path);
    ASSERT_EQ(wav.valid, 1);
    EXPECT_TRUE(reporters.errors.empty());
    const bool rifx = Slice(file, 0, 4) == Text("RIFX");
    const std::uint32_t rate = rifx ? GetBE32(&file[24]) : GetLE(file, 24, 4);
    EXPECT_EQ(wav.Format(), TPCMWaveFormat::Mono8(rate));
    const Bytes got = BufferBytes(*wav.buffer);
    ASSERT_EQ(got.size(), expected.size());
    if (c.exact) {
        EXPECT_EQ(got, expected);
    } else {
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(got[i] - expected[i]), 1) << "frame " << i;
    }

    // Through to a .smp: the same bytes, the rate whole.
    TSMPFile smp;
    smp.SetName(dir.File("out.smp"));
    ConvertWAVToSMP(wav, smp);
    EXPECT_EQ(ReadBytes(smp.name), WrittenSmp("out.smp", "", rate, got));

    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
    EXPECT_EQ(info.codec, c.codec);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.frames, got.size());
    EXPECT_EQ(info.rate, rate);
    EXPECT_FALSE(info.asItStands);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WideWav, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A block-coded file cut short ends with the last whole block it holds (or
// its "fact" count, when that is smaller): no frame is decoded from data the
// file does not hold. The frames kept are the sound libsndfile decodes from
// the whole file. libsndfile's blocks here: IMA ADPCM at 8000 Hz 256 bytes of
// 505 frames (mono) or 512 bytes of 505 (stereo), MS ADPCM 512 bytes of 500
// (stereo), GSM 6.10 65 bytes of 320.
TEST(WideWavTruncation, BlockCodedFileEndsAtTheLastWholeBlock) {
    CapturingReporters reporters;
    TempDir dir;
    const struct {
        const char* name;
        int subformat;
        unsigned channels;
        std::size_t frames;    // encoded
        std::size_t dataKept;  // bytes of the data chunk left in the file
        std::uint64_t expected;
    } cases[] = {
        // sox gives 1011: the one sample in the header of the cut block too.
        {"Ima518Of1280Bytes", SF_FORMAT_IMA_ADPCM, 1, 2525, 518, 1010},
        {"ImaCutInsideABlockHeader", SF_FORMAT_IMA_ADPCM, 1, 2525, 514, 1010},  // sox: 1010
        {"ImaOfTwoBytes", SF_FORMAT_IMA_ADPCM, 1, 2525, 2, 0},                  // sox: 0
        {"ImaCutAtABlockSeam", SF_FORMAT_IMA_ADPCM, 1, 2525, 768, 1515},        // sox: 1515
        {"ImaStereo", SF_FORMAT_IMA_ADPCM, 2, 2525, 2 * 512 + 300, 1010},
        {"MsAdpcmStereo", SF_FORMAT_MS_ADPCM, 2, 3000, 2 * 512 + 300, 1000},
        {"GsmTwoBytesIntoBlock3", SF_FORMAT_GSM610, 1, 1600, 2 * 65 + 2, 640},  // sox: 640
        // Whole, the "fact" chunk's 1500 is less than five blocks' 1600.
        {"GsmWholeEndsAtTheFactCount", SF_FORMAT_GSM610, 1, 1500, 5 * 65, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes whole;
        Bytes file =
            EncodedWav(dir, SF_FORMAT_WAV | c.subformat, c.channels, c.frames, 8000, whole);
        const std::string text(file.begin(), file.end());
        const std::size_t data = text.find("data") + 8;
        ASSERT_LE(data + c.dataKept, file.size());
        file.resize(data + c.dataKept);
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, file);

        TWAVFile wav(path);
        ASSERT_EQ(wav.valid, 1);
        const Bytes got = BufferBytes(*wav.buffer);
        ASSERT_EQ(got.size(), c.expected);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(got[i] - whole[i]), 1) << "frame " << i;
        TSampleInfo info;
        ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
        EXPECT_EQ(info.frames, c.expected);
    }
    EXPECT_TRUE(reporters.errors.empty());
}

TEST(WideWavRefusal, UnknownTagGivesCode5AndNoRiffStaysCode2) {
    CapturingReporters reporters;
    TempDir dir;
    WavFormat unknown = fixture::Pcm(kRate, 16, 1);
    unknown.tag = 0x1234;
    const struct {
        const char* name;
        Bytes file;
        std::uint16_t code;
    } cases[] = {
        {"UnknownTag", Wav(unknown, Pcm16({1, 2, 3, 4})), kErrUnreadable},
        {"ExtensibleWithoutSubformat",
         Riff({{"fmt ", Slice(FmtBody(fixture::Pcm(kRate, 16, 1, kTagExtensible)), 0, 18)},
               {"data", Pcm16({1, 2})}}),
         kErrUnreadable},
        {"NoRiff", Cat({Text("RIFX"), Slice(Wav(unknown, Pcm16({1})), 4, 42)}), kErrNotWave},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, c.file);
        TWAVFile wav(path);
        EXPECT_EQ(wav.valid, 0) << c.name;
        EXPECT_EQ(wav.buffer, nullptr) << c.name;
        EXPECT_EQ(wav.outcome.Code(), c.code) << c.name;
        TSampleInfo info;
        EXPECT_EQ(ReadSampleInfo(path, kTypeWav, 0, info).Code(), c.code) << c.name;
    }
}

// Without libsndfile the compressed kinds cannot be read: code 5, in a
// process of its own, since the library is looked for once per run. PCM and
// float do not need it.
TEST(WideWavRefusalDeathTest, MissingLibraryGivesCode5ForCompressedKindsOnly) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string pcm = dir.File("pcm.wav");
    const std::string alaw = dir.File("alaw.wav");
    WriteBytes(pcm, Wav(fixture::Pcm(kRate, 16, 1), Pcm16({1, 2, 3, 4})));
    // A-law in the extensible form, which our own decoders leave to libsndfile.
    WavFormat aLawFormat = fixture::Pcm(kRate, 8, 1, kTagExtensible);
    aLawFormat.subformat = kTagALaw;
    WriteBytes(alaw, Wav(aLawFormat, Bytes{0xD5, 0x55, 0x2A, 0xAA}));
    EXPECT_EXIT(
        {
            UseSndfileLibrary("libkestrelle-test-no-such-library.so.1");
            TWAVFile wide(pcm);
            TWAVFile compressed(alaw);
            std::exit(wide.valid == 1 && compressed.valid == 0 &&
                              compressed.outcome.Code() == kErrUnreadable
                          ? 5
                          : 1);
        },
        ::testing::ExitedWithCode(5), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Only the first "fmt " chunk describes the data; a second is passed over.
TEST(WavChunks, TheFirstFmtChunkCountsAndASecondIsSkipped) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = Pcm16({256, 512, -256, 768, 1024, -1024});
    const struct {
        const char* name;
        WavFormat first;
        WavFormat second;
        Bytes expected;
        TPCMWaveFormat format;
    } cases[] = {
        {"Mono8First", Mono8(8000), fixture::Pcm(44100, 16, 2), data, TPCMWaveFormat::Mono8(8000)},
        {"Pcm16First", fixture::Pcm(8000, 16, 1), Mono8(44100), Bytes{129, 130, 127, 131, 132, 124},
         TPCMWaveFormat::Mono8(8000)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path,
                   Riff({{"fmt ", FmtBody(c.first)}, {"fmt ", FmtBody(c.second)}, {"data", data}}));
        TWAVFile wav(path);
        ASSERT_EQ(wav.valid, 1) << c.name;
        EXPECT_EQ(wav.Format(), c.format) << c.name;
        EXPECT_EQ(BufferBytes(*wav.buffer), c.expected) << c.name;
        TSampleInfo info;
        ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
        EXPECT_EQ(info.frames, c.expected.size()) << c.name;
        EXPECT_EQ(info.rate, 8000u) << c.name;
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// For the device: 8- and 16-bit PCM of one or two channels stay as they
// are; anything else becomes 16-bit PCM of at most two channels.
TEST(WavPlaybackLoad, GivesTheDeviceAFormatItTakesAndDataThatMatchIt) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes stereo16 = Pcm16({-32768, 32767, 5, -5});
    const struct {
        const char* name;
        Bytes file;
        TPCMWaveFormat format;
        Bytes data;
    } cases[] = {
        {"Stereo16AsItStands",
         Wav(fixture::Pcm(44100, 16, 2), stereo16),
         {1, 2, 44100, 176400, 4, 16},
         stereo16},
        {"Mono8AsItStands", Mono8Wav(8000, {1, 2, 3}), TPCMWaveFormat::Mono8(8000), {1, 2, 3}},
        // 24-bit to 16: one step is 256, half rounds up.
        {"Pcm24ToPcm16", Wav(fixture::Pcm(22050, 24, 1), Pcm24({128, -129, 8388607})),
         TPCMWaveFormat::Pcm16(22050, 1), Pcm16({1, -1, 32767})},
        // Even channels left, odd ones right.
        {"ThreeChannelsToStereo", Wav(fixture::Pcm(8000, 16, 3), Pcm16({10, 20, 31, 4, 5, 6})),
         TPCMWaveFormat::Pcm16(8000, 2), Pcm16({21, 20, 5, 5})},
        {"FloatToPcm16", Wav(fixture::Float(8000, 32, 1), Float32({-1.0, 0.5, 2.0})),
         TPCMWaveFormat::Pcm16(8000, 1), Pcm16({-32768, 16384, 32767})},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteBytes(path, c.file);
        TWAVFile wav(path, kNarrowStereo16);
        ASSERT_EQ(wav.valid, 1) << c.name;
        EXPECT_EQ(wav.Format(), c.format) << c.name;
        EXPECT_EQ(BufferBytes(*wav.buffer), c.data) << c.name;
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// A header's promise beyond the file is cut to what is there on the decoded
// path too: the frames the data chunk really holds.
TEST(WideWavClamp, DataSizeBeyondTheFileGivesTheFramesThatAreThere) {
    CapturingReporters reporters;
    TempDir dir;
    Bytes file = Wav(fixture::Pcm(kRate, 16, 1), Pcm16({256, 512, 768, 1024}));
    PutLE(file, 40, 100000, 4);
    WriteBytes(dir.File("long.wav"), file);
    TWAVFile wav(dir.File("long.wav"));
    ASSERT_EQ(wav.valid, 1);
    EXPECT_EQ(BufferBytes(*wav.buffer), (Bytes{129, 130, 131, 132}));
}

}  // namespace

namespace {

// RIFX keeps 8-bit samples unsigned, as RIFF does: a conversion to 8-bit mono
// takes them byte for byte. Its instrument chunks have big-endian fields.
TEST(Rifx, EightBitMonoIsTakenByteForByteWithItsLoopAndName) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = PatternBytes(3001, 3);
    Bytes smpl = SmplBody(45351, {{0, 1000, 1999}});
    for (std::size_t at = 0; at + 4 <= smpl.size(); at += 4)
        std::reverse(smpl.begin() + static_cast<std::ptrdiff_t>(at),
                     smpl.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const Bytes list = Cat({Text("INFO"), Text("INAM"), BE32(5), Text("Lead"), Bytes{0, 0}});
    const std::string path = dir.File("big.wav");
    WriteBytes(path, Rifx(fixture::Mono8(22050), data, {{"smpl", smpl}, {"LIST", list}}));

    TWAVFile wav(path);
    ASSERT_EQ(wav.valid, 1);
    EXPECT_EQ(wav.Format(), TPCMWaveFormat::Mono8(22050));
    EXPECT_EQ(BufferBytes(*wav.buffer), data);
    EXPECT_EQ(wav.description.loop, (TSampleLoop{1000, 2000, TLoopKind::kForward}));
    EXPECT_EQ(wav.description.name, "Lead");
    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
    EXPECT_TRUE(info.asItStands);
    EXPECT_EQ(info.frames, data.size());
}

}  // namespace
