/*
 * Checks how loops survive two routes out of the program. In the first test, PrepareSmpLoops edits
 * a sample's buffer and description in place, and the bytes, the loops and the returned notes are
 * compared with a table. In the second, a TWAVFile is saved to disk, then read twice: through
 * libsndfile, and through a fresh TWAVFile. The outside reader exposes a mistake that writer and
 * reader share, which a round trip alone would hide. Loop positions count frames, and the end is
 * exclusive.
 */
#include "sound/conversion/smploops.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "sound/formats/wav.h"
#include "sound/moduletesting.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

struct SmpLoopCase {
    const char* what;
    std::vector<int> frames;  // interleaved, 8-bit values
    std::uint16_t channels;
    std::optional<TSampleLoop> loop;
    std::optional<TSampleLoop> sustain;
    // A limit on the data size after unrolling. In the last case, 8 one-byte frames would become
    // 16 bytes, over the 15 allowed, so data and loop stay as they were and no note is given.
    std::uint64_t mostBytes;
    std::vector<int> expected;
    // In frames even for stereo: unrolling 1 to 3 adds two frames (four values), so the end moves
    // from 3 to 5.
    std::optional<TSampleLoop> expectedLoop;
    // Compared in order: the note about the sustain loop comes before the one about unrolling.
    std::vector<std::string> notes;
};

// The loops a .smp gets: a ping-pong loop unrolled (the loop, then its
// frames backwards, then what followed it), a sustain loop as the loop only
// where there is none, and a loop too long to unroll left as it is.
TEST(SmpLoops, UnrollsPingPongAndTakesTheSustainLoopOnlyWithoutALoop) {
    const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    const SmpLoopCase cases[] = {
        {"ping-pong",
         eight,
         1,
         Loop(2, 5, TLoopKind::kPingPong),
         std::nullopt,
         kMostSampleBytes,
         {0, 1, 2, 3, 4, 4, 3, 2, 5, 6, 7},
         Loop(2, 8),
         {"the ping-pong loop (2 to 5) was unrolled into a forward loop (2 to 8)"}},
        {"stereo frames move whole",
         {10, -10, 11, -11, 12, -12},
         2,
         Loop(1, 3, TLoopKind::kPingPong),
         std::nullopt,
         kMostSampleBytes,
         {10, -10, 11, -11, 12, -12, 12, -12, 11, -11},
         Loop(1, 5),
         {"the ping-pong loop (1 to 3) was unrolled into a forward loop (1 to 5)"}},
        {"sustain alone becomes the loop",
         eight,
         1,
         std::nullopt,
         Loop(1, 4, TLoopKind::kPingPong),
         kMostSampleBytes,
         {0, 1, 2, 3, 3, 2, 1, 4, 5, 6, 7},
         Loop(1, 7),
         {"the sustain loop (1 to 4) became the loop: a .smp holds one loop, and there was no "
          "other",
          "the ping-pong loop (1 to 4) was unrolled into a forward loop (1 to 7)"}},
        {"sustain beside a loop is dropped",
         eight,
         1,
         Loop(0, 8),
         Loop(1, 4),
         kMostSampleBytes,
         eight,
         Loop(0, 8),
         {"dropped the sustain loop (1 to 4): a .smp holds one loop"}},
        {"too long to unroll",
         eight,
         1,
         Loop(0, 8, TLoopKind::kPingPong),
         std::nullopt,
         15,
         eight,
         Loop(0, 8, TLoopKind::kPingPong),
         {}},
    };
    for (const SmpLoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBigBuffer* buffer = NewBuffer(fixture::Pcm8(c.frames));
        TSampleDescription description = Description(8000, c.channels, 8, c.loop, 64, "");
        description.sustainLoop = c.sustain;
        // Has to run before the checks below, which look at what it did to the buffer and the
        // description.
        EXPECT_EQ(PrepareSmpLoops(buffer, description, c.mostBytes), c.notes);
        EXPECT_EQ(BufferBytes(*buffer), fixture::Pcm8(c.expected));
        EXPECT_EQ(description.loop, c.expectedLoop);
        // Holds for every case: the sustain loop is gone afterwards, whether it became the loop,
        // was dropped or never existed.
        EXPECT_EQ(description.sustainLoop, std::nullopt);
        // Reached even when a check above fails, since EXPECT_EQ does not leave the test.
        ReleaseBuffer(buffer);
    }
}

struct SndfileLoops {
    int count = 0;
    int mode[2] = {};
    unsigned start[2] = {};
    unsigned end[2] = {};
};

// Returns a count of zero when the file does not open or holds no instrument data, so the caller's
// comparison of counts fails too.
SndfileLoops LoopsBySndfile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void; hence
    // the null checks below.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    SndfileLoops loops;
    SF_INSTRUMENT instrument{};
    if (file != nullptr && sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument)) {
        // The full number reported, though only two loops are copied: a stray third would still
        // show in the count.
        loops.count = instrument.loop_count;
        for (int i = 0; i < std::min(2, instrument.loop_count); ++i) {
            loops.mode[i] = instrument.loops[i].mode;
            loops.start[i] = instrument.loops[i].start;
            loops.end[i] = instrument.loops[i].end;
        }
    }
    if (file != nullptr) sf_close(file);
    return loops;
}

// A WAV keeps both loops and their kinds: the sustain loop first and the
// loop second, as trackers read them, ping-pong as "alternating"; a sustain
// loop alone is one loop, which libsndfile reads as a loop and our reader as
// the sustain loop it was. libsndfile's loop ends are the frame after, as
// ours.
TEST(SmpLoops, AWavKeepsBothLoopsWithTheirKinds) {
    const struct {
        const char* what;
        std::optional<TSampleLoop> loop, sustain;
        // In file order, so "both" lists the sustain loop's 10 to 50 before the loop's 100 to 900.
        SndfileLoops expected;
    } cases[] = {
        {"both",
         Loop(100, 900, TLoopKind::kPingPong),
         Loop(10, 50),
         {2, {SF_LOOP_FORWARD, SF_LOOP_ALTERNATING}, {10, 100}, {50, 900}}},
        {"a sustain loop alone",
         std::nullopt,
         Loop(10, 50, TLoopKind::kPingPong),
         {1, {SF_LOOP_ALTERNATING, 0}, {10, 0}, {50, 0}}},
        {"a backward loop",
         Loop(0, 1000, TLoopKind::kBackward),
         std::nullopt,
         {1, {SF_LOOP_BACKWARD, 0}, {0, 0}, {1000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TSampleDescription description = Description(22050, 1, 8, c.loop, 64, "");
        description.sustainLoop = c.sustain;
        TWAVFile wav;
        wav.SetName(dir.File("loops.wav"));
        // 1000 bytes of 8-bit mono make 1000 frames, so the backward loop's end of 1000 is just
        // past the last one.
        wav.SetData(NewBuffer(PatternBytes(1000)), description);
        wav.Save();
        ASSERT_EQ(wav.valid, 1);
        const SndfileLoops read = LoopsBySndfile(dir.File("loops.wav"));
        EXPECT_EQ(read.count, c.expected.count);
        // Stops at the expected count, at most 2, which keeps the index inside the arrays whatever
        // the file reports.
        for (int i = 0; i < c.expected.count; ++i) {
            EXPECT_EQ(read.mode[i], c.expected.mode[i]) << i;
            EXPECT_EQ(read.start[i], c.expected.start[i]) << i;
            EXPECT_EQ(read.end[i], c.expected.end[i]) << i;
        }
        TWAVFile back(dir.File("loops.wav"));
        ASSERT_EQ(back.valid, 1);
        EXPECT_EQ(back.description.loop, c.loop);
        EXPECT_EQ(back.description.sustainLoop, c.sustain);
    }
}

}  // namespace
