// The extract run as the programs drive it: each sample through the one
// prepare step, numbered as the module numbers it, with the notes -v shows.
#include "commands/extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/formats/smp.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

// Values that swing to ±64: half the 8-bit range, so that normalising
// doubles them less one step (to ±127) and its gain is exactly 127/64.
std::vector<int> HalfScale(std::size_t frames) {
    std::vector<int> values;
    for (std::size_t i = 0; i < frames; ++i) values.push_back(i % 2 == 0 ? 64 : -64);
    return values;
}

fixture::S3mSample Sample(const std::string& name, std::vector<int> values,
                          std::uint8_t volume = 64) {
    fixture::S3mSample sample;
    sample.name = name;
    sample.values = std::move(values);
    sample.volume = volume;
    return sample;
}

struct Extracted {
    TExtractPlan plan;
    TExtractTotals totals;
    std::vector<TExtractOutcome> outcomes;
};

Extracted Extract(const TempDir& dir, const fixture::S3mModule& song, TExtractRequest request) {
    WriteBytes(dir.File("song.s3m"), fixture::S3m(song).bytes);
    request.modules = {dir.File("song.s3m")};
    request.folder = dir.File("out/");
    std::filesystem::create_directory(request.folder);
    Extracted extracted;
    extracted.plan = PlanExtraction(request);
    extracted.totals = RunExtraction(extracted.plan, [&](const TExtractOutcome& outcome) {
        extracted.outcomes.push_back(outcome);
    });
    return extracted;
}

bool Says(const std::vector<std::string>& notes, const std::string& part) {
    for (const std::string& note : notes)
        if (note.find(part) != std::string::npos) return true;
    return false;
}

// Normalising brings the peak to full scale and gives the level back in the
// volume: round(volume × 64 / 127), never 0.
TEST(ExtractRun, NormalisingGivesTheLevelBackInTheVolume) {
    const struct {
        const char* name;
        std::uint8_t volume;
        bool normalize;
        std::uint8_t written;
        std::uint8_t high, low;  // the samples, as the .smp holds them
    } cases[] = {
        {"volume 40 normalised", 40, true, 20, 255, 1},
        {"full volume normalised", 64, true, 32, 255, 1},
        {"volume 1 stays audible", 1, true, 1, 255, 1},
        {"volume 40 as it is", 40, false, 40, 192, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fixture::S3mModule song;
        song.samples = {Sample("half", HalfScale(100), c.volume)};
        TExtractRequest request;
        request.options.normalize = c.normalize;
        const Extracted run = Extract(dir, song, request);
        ASSERT_EQ(run.totals.written, 1u);
        const Bytes file = ReadBytes(dir.File("out/song-01.smp"));
        ASSERT_EQ(file.size(), kSMPHeaderSize + 100);
        EXPECT_EQ(file[smp_header::kVolumeAt], c.written);
        EXPECT_EQ(file[kSMPHeaderSize], c.high);
        EXPECT_EQ(file[kSMPHeaderSize + 1], c.low);
        EXPECT_EQ(Says(run.outcomes[0].notes, "volume " + std::to_string(c.written)), c.normalize)
            << ::testing::PrintToString(run.outcomes[0].notes);
    }
}

// Numbers are the module's: an empty slot keeps its number unused, each file
// holds its own slot's sample, and a slot that is no longer that sample when
// the run comes to it is not written.
TEST(ExtractRun, EachFileHoldsTheSampleOfItsOwnNumber) {
    TempDir dir;
    fixture::S3mSample empty;
    empty.type = 0;
    fixture::S3mModule song;
    song.samples = {Sample("one", {1, 2, 3, 4}), empty, Sample("three", {-5, -6, -7})};
    const Extracted run = Extract(dir, song, {});
    ASSERT_EQ(run.outcomes.size(), 2u);
    EXPECT_EQ(run.outcomes[0].number, 1u);
    EXPECT_EQ(run.outcomes[1].number, 3u);
    EXPECT_EQ(run.outcomes[1].destinationPath, dir.File("out/song-03.smp"));
    const Bytes three = ReadBytes(dir.File("out/song-03.smp"));
    EXPECT_EQ(Bytes(three.begin() + kSMPHeaderSize, three.end()), fixture::Pcm8({-5, -6, -7}));
    EXPECT_FALSE(FileExists(dir.File("out/song-02.smp")));

    // The module loses its second slot after the plan was made: what was
    // sample 3 is sample 2 now, and song-03 is not written with it.
    song.samples = {Sample("one", {1, 2, 3, 4}), Sample("three", {-5, -6, -7})};
    WriteBytes(dir.File("song.s3m"), fixture::S3m(song).bytes);
    std::filesystem::remove(dir.File("out/song-03.smp"));
    std::vector<TExtractOutcome> again;
    const TExtractTotals totals =
        RunExtraction(run.plan, [&](const TExtractOutcome& outcome) { again.push_back(outcome); });
    EXPECT_EQ(totals.written, 1u);
    EXPECT_EQ(totals.failed, 1u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].result, TExtractOutcome::kReadFailed);
    EXPECT_FALSE(FileExists(dir.File("out/song-03.smp")));
}

// A .smp holds 27 characters of a name; a 28-character name is cut, and -v
// says so. A WAV holds the whole name.
TEST(ExtractRun, ANameCutToFitIsSaid) {
    const std::string name27 = "twenty-seven characters, ok";
    const std::string name28 = name27 + "!";
    ASSERT_EQ(name27.size(), 27u);
    const struct {
        const std::string& name;
        FileType type;
        bool cut;
    } cases[] = {
        {name27, kTypeSmp, false},
        {name28, kTypeSmp, true},
        {name28, kTypeWav, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " characters to " + TypeName(c.type));
        TempDir dir;
        fixture::S3mModule song;
        song.samples = {Sample(c.name, {1, 2, 3})};
        TExtractRequest request;
        request.type = c.type;
        const Extracted run = Extract(dir, song, request);
        ASSERT_EQ(run.outcomes.size(), 1u);
        EXPECT_EQ(Says(run.outcomes[0].notes, "the name was cut to 27 characters"), c.cut)
            << ::testing::PrintToString(run.outcomes[0].notes);
        if (c.type == kTypeSmp) {
            const Bytes file = ReadBytes(run.outcomes[0].destinationPath);
            EXPECT_EQ(std::string(file.begin() + smp_header::kSampleNameAt,
                                  file.begin() + smp_header::kSampleNameAt + 27),
                      c.name.substr(0, 27));
        }
    }
}

}  // namespace
