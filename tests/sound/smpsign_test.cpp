// The sign of 16-bit .smp data: what this program writes says it and reads
// back as written; other files by the smoothness rule, with --sign to say it
// and "uncertain" where the two readings are close; and info reads only a
// few MiB of a large file to tell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/conversion/convert.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// A square wave of 16-bit signed values at `amplitude`, 100 frames a period.
std::vector<int> Square(int amplitude, std::size_t frames) {
    std::vector<int> values;
    for (std::size_t i = 0; i < frames; ++i)
        values.push_back((i / 50) % 2 == 0 ? amplitude : -amplitude);
    return values;
}

// 16-bit mono .smp data of `values`, stored signed or unsigned.
Bytes Smp16(const std::vector<int>& values, bool isSigned, const std::string& tag = {}) {
    fixture::SmpHeader header;
    header.flags = fixture::kSmp16Bit;
    header.c2Speed = 22050;
    header.signTag = tag;
    std::vector<int> stored;
    for (const int value : values) stored.push_back(isSigned ? value : value + 32768);
    return fixture::Smp(header, fixture::Pcm16(stored));
}

std::unique_ptr<TSampleFile> LoadSmp(const std::string& path,
                                     std::optional<bool> signedData = std::nullopt) {
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeWav, 0);
    purpose.signed16 = signedData;
    return LoadSample(path, kTypeSmp, purpose);
}

// A loud square wave reads smoother with the wrong sign: only the tag that
// the writer puts in the header brings it back as it was.
TEST(SmpSign, WhatThisProgramWritesReadsBackAsWritten) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> loud = Square(24576, 4000);  // 0.75 of full scale
    WriteBytes(dir.File("loud.wav"),
               fixture::Wav(fixture::Pcm(22050, 16, 1), fixture::Pcm16(loud)));
    const auto wav =
        LoadSample(dir.File("loud.wav"), kTypeWav, TLoadPurpose::ConversionTo(kTypeSmp, 0, true));
    ASSERT_TRUE(wav->valid);
    TSMPFile smp;
    smp.SetName(dir.File("loud.smp"));
    ConvertSample(*wav, smp);
    ASSERT_EQ(smp.valid, 1);
    const Bytes written = ReadBytes(dir.File("loud.smp"));
    EXPECT_EQ(fixture::Slice(written, 36, 4), fixture::Text(fixture::kSmpUnsignedTag));

    const auto back = LoadSmp(dir.File("loud.smp"));
    ASSERT_TRUE(back->valid);
    EXPECT_EQ(BufferBytes(*back->buffer), fixture::Pcm16(loud));
    // Without the tag the rule takes the smoother reading, the wrong one.
    Bytes untagged = written;
    fixture::PutText(untagged, 36, std::string(4, '\0'));
    WriteBytes(dir.File("untagged.smp"), untagged);
    EXPECT_NE(BufferBytes(*LoadSmp(dir.File("untagged.smp"))->buffer), fixture::Pcm16(loud));
    EXPECT_TRUE(reporters.errors.empty());
}

// Without a tag: the rule, the tag of signed data, or the sign given.
TEST(SmpSign, UntaggedFilesGoByTheRuleUnlessTheSignIsGiven) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> quiet = Square(3000, 4000);
    const std::vector<int> loud = Square(24576, 4000);
    const struct {
        const char* name;
        Bytes file;
        std::optional<bool> given;
        std::vector<int> heard;
    } cases[] = {
        {"quiet unsigned by the rule", Smp16(quiet, false), std::nullopt, quiet},
        {"quiet signed by the rule", Smp16(quiet, true), std::nullopt, quiet},
        {"loud signed, tagged", Smp16(loud, true, fixture::kSmpSignedTag), std::nullopt, loud},
        {"loud signed, given", Smp16(loud, true), true, loud},
        {"loud unsigned, given", Smp16(loud, false), false, loud},
        {"the given sign over the tag", Smp16(quiet, true, fixture::kSmpUnsignedTag), true, quiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("s.smp"), c.file);
        const auto loaded = LoadSmp(dir.File("s.smp"), c.given);
        ASSERT_TRUE(loaded->valid);
        EXPECT_EQ(BufferBytes(*loaded->buffer), fixture::Pcm16(c.heard));
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// Noise reads about as rough either way: info says the sign is uncertain,
// and a load says so in its notes; a clear case says nothing.
TEST(SmpSign, CloseReadingsAreCalledUncertain) {
    CapturingReporters reporters;
    TempDir dir;
    std::mt19937 random(3);
    std::vector<int> noise;
    for (int i = 0; i < 20000; ++i) noise.push_back(static_cast<int>(random() % 65536) - 32768);
    for (const bool isNoise : {true, false}) {
        SCOPED_TRACE(isNoise ? "noise" : "a quiet square");
        WriteBytes(dir.File("s.smp"), Smp16(isNoise ? noise : Square(3000, 4000), false));
        TSampleInfo info;
        ASSERT_TRUE(ReadSampleInfo(dir.File("s.smp"), kTypeSmp, 8000, info));
        EXPECT_EQ(info.signUncertain, isNoise);
        EXPECT_FALSE(info.signTagged);
        const auto loaded = LoadSmp(dir.File("s.smp"));
        ASSERT_TRUE(loaded->valid);
        EXPECT_EQ(loaded->outcome.notes.size(), isNoise ? 1u : 0u);
    }
    WriteBytes(dir.File("t.smp"), Smp16(noise, false, fixture::kSmpUnsignedTag));
    TSampleInfo tagged;
    ASSERT_TRUE(ReadSampleInfo(dir.File("t.smp"), kTypeSmp, 8000, tagged));
    EXPECT_TRUE(tagged.signTagged);
    EXPECT_FALSE(tagged.signUncertain);
}

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A 2 GiB 16-bit .smp (sparse: the test is what info reads, not the disk)
// is told by a few MiB of its data.
TEST(SmpSign, InfoReadsAFewMiBOfAHugeFile) {
    if (!std::filesystem::exists("/proc/self/io")) GTEST_SKIP() << "no /proc/self/io here";
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("huge.smp");
    fixture::SmpHeader header;
    header.flags = fixture::kSmp16Bit;
    header.length = (std::int64_t{2} << 30) / 2 - 100;
    WriteBytes(path, fixture::Smp(header, fixture::Pcm16(Square(3000, 4000))));
    std::filesystem::resize_file(path, 80 + 2 * static_cast<std::uint64_t>(header.length));
    const std::uint64_t before = BytesRead();
    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeSmp, 8000, info));
    EXPECT_LT(BytesRead() - before, std::uint64_t{8} << 20);
    EXPECT_EQ(info.frames, static_cast<std::uint64_t>(header.length));
}

}  // namespace
