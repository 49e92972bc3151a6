#include "sound/sampleinfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sound/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// The kinds that need no decoder; the decoded WAV kinds are described in
// widewav_test next to their loads.
TEST(SampleInfo, DescribesEachKindFromItsHeader) {
    CapturingReporters reporters;
    TempDir dir;
    SmpHeader wide;
    wide.flags = kSmpStereo | kSmp16Bit | kSmpLoop;
    wide.loopBegin = 10;
    wide.loopEnd = 90;
    wide.c2Speed = 96000;
    wide.sampleName = "strings";
    wide.dosName = "STRINGS.SMP";
    wide.length = 100;  // 400 bytes declared, 300 there: 50 whole frames
    struct Case {
        const char* name;
        FileType kind;
        Bytes file;
        TSampleInfo expected;
    };
    TSampleInfo wav;
    wav.codec = "PCM", wav.channels = 1, wav.bits = 8, wav.frames = 151, wav.rate = 22050;
    wav.dataOffset = 44, wav.dataLength = 151, wav.declaredLength = 151, wav.asItStands = true;
    TSampleInfo smp;
    smp.codec = "PCM", smp.channels = 2, smp.bits = 16, smp.frames = 50, smp.rate = 96000;
    smp.dataOffset = 80, smp.dataLength = 300, smp.declaredLength = 400, smp.hasHeader = true;
    smp.flags = wide.flags, smp.stereo = smp.sixteenBit = smp.loop = true;
    smp.loopBegin = 10, smp.loopEnd = 90, smp.volume = 64, smp.c2Speed = 96000;
    smp.sampleName = "strings", smp.dosName = "STRINGS.SMP";
    TSampleInfo raw;
    raw.codec = "PCM", raw.channels = 1, raw.bits = 8, raw.frames = 300, raw.rate = 8000;
    raw.dataLength = raw.declaredLength = 300, raw.asItStands = true;
    const Case cases[] = {
        {"Wav", kTypeWav, Mono8Wav(22050, PatternBytes(151)), wav},
        {"Smp16BitStereoLooped", kTypeSmp, Smp(wide, PatternBytes(300)), smp},
        {"SmpWithoutHeader", kTypeSmp, PatternBytes(300), raw},
        {"Sam", kTypeSam, PatternBytes(300), raw},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.file);
        TSampleInfo info;
        ASSERT_TRUE(ReadSampleInfo(path, c.kind, 8000, info)) << c.name;
        const TSampleInfo& e = c.expected;
        EXPECT_EQ(info.codec, e.codec) << c.name;
        EXPECT_EQ(info.channels, e.channels) << c.name;
        EXPECT_EQ(info.bits, e.bits) << c.name;
        EXPECT_EQ(info.frames, e.frames) << c.name;
        EXPECT_EQ(info.rate, e.rate) << c.name;
        EXPECT_DOUBLE_EQ(info.seconds, static_cast<double>(e.frames) / e.rate) << c.name;
        EXPECT_EQ(info.dataOffset, e.dataOffset) << c.name;
        EXPECT_EQ(info.dataLength, e.dataLength) << c.name;
        EXPECT_EQ(info.declaredLength, e.declaredLength) << c.name;
        EXPECT_EQ(info.asItStands, e.asItStands) << c.name;
        EXPECT_EQ(info.hasHeader, e.hasHeader) << c.name;
        EXPECT_EQ(info.flags, e.flags) << c.name;
        EXPECT_EQ(info.stereo, e.stereo) << c.name;
        EXPECT_EQ(info.sixteenBit, e.sixteenBit) << c.name;
        EXPECT_EQ(info.loop, e.loop) << c.name;
        EXPECT_EQ(info.loopBegin, e.loopBegin) << c.name;
        EXPECT_EQ(info.loopEnd, e.loopEnd) << c.name;
        EXPECT_EQ(info.c2Speed, e.c2Speed) << c.name;
        EXPECT_EQ(info.sampleName, e.sampleName) << c.name;
        EXPECT_EQ(info.dosName, e.dosName) << c.name;
    }
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(reporters.questions.empty());
}

TEST(SampleInfo, RefusesWhatALoadRefusesWithItsCode) {
    CapturingReporters reporters;
    TempDir dir;
    SmpHeader packed;
    packed.pack = 1;
    const struct {
        const char* name;
        FileType kind;
        Bytes file;
        std::uint16_t code;
    } cases[] = {
        {"PackedSmp", kTypeSmp, Smp(packed, PatternBytes(10)), kErrUnreadable},
        {"NoRiff", kTypeWav, PatternBytes(100), kErrNotWave},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.File(c.name), c.file);
        TSampleInfo info;
        EXPECT_FALSE(ReadSampleInfo(dir.File(c.name), c.kind, 0, info)) << c.name;
        EXPECT_EQ(reporters.errors.back().code, c.code) << c.name;
    }
    TSampleInfo info;
    EXPECT_FALSE(ReadSampleInfo(dir.File("missing"), kTypeSam, 0, info));
    EXPECT_EQ(reporters.errors.back().code, kErrOpen);
}

// A sample larger than any buffer (a sparse 3 GiB file) is described at once:
// nothing but the header is read.
TEST(SampleInfo, ReadsTheHeaderAloneOfAHugeFile) {
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("huge.wav");
    const std::uint32_t declared = 0xC0000000u;
    Bytes header = Mono8Wav(44100, {});
    PutLE(header, 40, declared, 4);
    WriteBytes(path, header);
    std::filesystem::resize_file(path, 44 + std::uint64_t{declared});
    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
    EXPECT_EQ(info.frames, declared);
    EXPECT_EQ(info.codec, "PCM");
}

}  // namespace
