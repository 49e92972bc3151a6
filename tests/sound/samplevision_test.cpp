// SampleVision .smp files: the samples, the name, the rate and the first
// loop that plays from the trailer; files cut short; what sox writes.
#include "sound/formats/samplevision.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Both extremes, the values around zero and some that are not multiples of 256, so that sign, byte
// order and the rounding to 8 bits all show.
const std::vector<int> kSamples = {-32768, 32767, 0, 1, -1, 256, 512, -512, 1000, 77};

TEST(SampleVision, LoadsTheSamplesNameRateAndTheFirstLoopThatPlays) {
    CapturingReporters reporters;
    TempDir dir;
    // The first loop is empty and is passed over; the second, from 2 to 8 with type 2, is taken as
    // ping-pong. The third could play as well but comes too late.
    WriteBytes(dir.File("sv.smp"),
               SampleVision("Choir", kSamples, 32000, {{0, 0, 0}, {2, 8, 2}, {1, 3, 1}}));
    TSampleVisionFile sv(dir.File("sv.smp"), 8363, kNarrowStereo16);
    ASSERT_EQ(sv.valid, 1);
    // The trailer's rate wins over the 8363 given to the constructor.
    EXPECT_EQ(sv.description.rate, 32000u);
    EXPECT_EQ(sv.description.channels, 1);
    EXPECT_EQ(sv.description.bits, 16);
    EXPECT_EQ(sv.description.name, "Choir");
    EXPECT_EQ(sv.description.loop, (TSampleLoop{2, 8, TLoopKind::kPingPong}));
    EXPECT_EQ(BufferBytes(*sv.buffer), Pcm16(kSamples));
    EXPECT_TRUE(sv.outcome.notes.empty());

    // For a ScreamTracker 3 .smp: narrowed to 8 bits, rounded half up.
    TSampleVisionFile narrowed(dir.File("sv.smp"), 8363);
    ASSERT_EQ(narrowed.valid, 1);
    EXPECT_TRUE(narrowed.description.IsMono8());
    // Rounding half up is floor((v + 128) / 256): 1000 gives 4 and 77 gives 0. 32767 would give
    // 128 and is held at 127.
    EXPECT_EQ(BufferBytes(*narrowed.buffer), Pcm8({-128, 127, 0, 0, 0, 1, 2, -2, 4, 0}));
}

TEST(SampleVision, CutFilesLoadWhatTheyHoldWithANote) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes whole = SampleVision("Choir", kSamples, 32000, {{2, 50, 1}});
    // Cut in the trailer: the rate given stands in; no loop.
    WriteBytes(dir.File("trailer.smp"), Slice(whole, 0, 116 + 20 + 30));
    // The slice keeps the 116 bytes before the samples, the 20 bytes of the ten samples and 30
    // bytes of trailer.
    TSampleVisionFile noTrailer(dir.File("trailer.smp"), 8363, kNarrowStereo16);
    ASSERT_EQ(noTrailer.valid, 1);
    EXPECT_EQ(noTrailer.description.rate, 8363u);
    EXPECT_EQ(noTrailer.description.loop, std::nullopt);
    EXPECT_EQ(BufferBytes(*noTrailer.buffer), Pcm16(kSamples));
    EXPECT_EQ(noTrailer.outcome.notes.size(), 1u);
    // Cut in the samples: what is there, at the rate given.
    WriteBytes(dir.File("samples.smp"), Slice(whole, 0, 116 + 9));
    TSampleVisionFile cut(dir.File("samples.smp"), 8363, kNarrowStereo16);
    ASSERT_EQ(cut.valid, 1);
    // Nine bytes hold four whole 16-bit samples; the odd byte is dropped.
    EXPECT_EQ(BufferBytes(*cut.buffer), Pcm16({-32768, 32767, 0, 1}));
    // Here samples are lost as well as the trailer, and a second note comes with that.
    EXPECT_EQ(cut.outcome.notes.size(), 2u);
    EXPECT_TRUE(reporters.errors.empty());
}

TEST(SampleVision, AScreamTrackerSampleIsNoSampleVisionFileAndNothingIsWritten) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("st3.smp"), WrittenSmp("st3.smp", "", 8363, Bytes(200, 128)));
    TSampleVisionFile st3(dir.File("st3.smp"), 8363);
    EXPECT_EQ(st3.valid, 0);
    EXPECT_EQ(st3.outcome.Code(), kErrNotFormat);

    WriteBytes(dir.File("sv.smp"), SampleVision("x", kSamples, 22050));
    TSampleVisionFile sv(dir.File("sv.smp"), 0);
    ASSERT_EQ(sv.valid, 1);
    // The new name points the save away from the loaded file, so the last check can tell that
    // nothing was created there.
    sv.SetName(dir.File("out.smp"));
    sv.Save();
    // A refused save also clears the valid flag that the load had set.
    EXPECT_EQ(sv.valid, 0);
    EXPECT_EQ(sv.outcome.Code(), kErrWrite);
    EXPECT_FALSE(FileExists(dir.File("out.smp")));
}

TEST(SampleVision, ReadsWhatSoxWrites) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("in.raw"), Pcm16(kSamples));
    const std::string theirs = dir.File("sox.smp");
    const std::string command = "sox -t raw -r 16000 -e signed -b 16 -c 1 -L '" +
                                dir.File("in.raw") + "' -t smp '" + theirs + "'";
    // A machine without sox fails this test; it is not skipped.
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (scripts/install-deps installs sox)";
    // The head is tested on its own first, so that a file of another kind is told apart from a
    // loading error.
    ASSERT_TRUE(IsSampleVisionHead(ReadBytes(theirs).data(), 18));
    TSampleVisionFile loaded(theirs, 8363, kNarrowStereo16);
    ASSERT_EQ(loaded.valid, 1);
    // 16000 and not the 8363 given: the rate was found in what sox wrote.
    EXPECT_EQ(loaded.description.rate, 16000u);
    EXPECT_EQ(BufferBytes(*loaded.buffer), Pcm16(kSamples));
}

}  // namespace
