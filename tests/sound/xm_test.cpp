/*
 * Checks the reading of XM modules: the rate worked out from a relative note and a finetune, the
 * listing and data of a module with many kinds of sample, and the refusal of an older version. The
 * modules are described as fixture structs, turned into bytes by fixture::Xm and written to a
 * temporary directory, then opened as files. The same structs supply the expected values, rates
 * and volumes afterwards, so a changed sample carries its expectation along, while names, channels
 * and loops are spelled out in a table of their own.
 */
#include "sound/modules/xm.h"

#include <gtest/gtest.h>

#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::Pcm16;
using fixture::Pcm8;

// Spreads the values over the signed range from -full to full - 1. Ramp(40, 128, 1) begins with
// 4099 % 256 - 128 = -125 and goes on with 5336 % 256 - 128 = 88, a step of 213 that wraps in an
// 8-bit delta. The cast comes before the subtraction because the sum is unsigned.
std::vector<int> Ramp(std::size_t count, int full, int seed) {
    std::vector<int> values;
    for (std::size_t j = 0; j < count; ++j)
        values.push_back(static_cast<int>((seed * 4099 + j * 1237) % (2 * full)) - full);
    return values;
}

// FastTracker's pitch table has 16 steps to the semitone: the finetune's top
// five bits count, rounded towards minus infinity. Worked out by hand from
// 8363 × 2^((relative + (finetune >> 3) / 16) / 12).
TEST(XMModules, TheRateIsFastTrackersForC4) {
    const struct {
        // For {0, 127}, 127 >> 3 is 15 and 8363 × 2^(15/192) gives 8828. {-12, -1} shows the
        // rounding down: -1 >> 3 is still -1, so the rate falls below the 4181.5 of a plain
        // octave. The 7 in {1, 7} is shifted away altogether.
        int relative, finetune;
        std::uint32_t rate;
    } cases[] = {
        {0, 0, 8363},    {12, 0, 16726},  {0, -128, 7894}, {0, 127, 8828},
        {-7, 100, 5829}, {-12, -1, 4166}, {24, -8, 33331}, {1, 7, 8860},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.relative) + " " + std::to_string(c.finetune));
        EXPECT_EQ(XMRate(c.relative, c.finetune), c.rate);
    }
}

// An XM's instruments hold their samples, numbered one after the other; an
// instrument without samples takes no number. Delta-coded 8- and 16-bit
// data, OpenMPT's stereo (each channel coded on its own) and ModPlug's
// ADPCM come out as they were, with the loops counted in frames.
TEST(XMModules, ReadDeltaStereoAndAdpcmSamplesWithTheirLoops) {
    const fixture::XmSample lead8{.name = "lead 8-bit",
                                  .values = Ramp(40, 128, 1),
                                  .loopStart = 4,
                                  .loopLength = 20,
                                  .loopType = 1,
                                  .volume = 50};
    const fixture::XmSample lead16{.name = "lead 16-bit",
                                   .sixteenBit = true,
                                   .values = Ramp(30, 32768, 2),
                                   .loopStart = 10,
                                   .loopLength = 20,
                                   .loopType = 2,
                                   .finetune = -50,
                                   .relativeNote = 12};
    const fixture::XmSample pad{
        .values = Ramp(25, 128, 3), .volume = 32, .finetune = 100, .relativeNote = -7};
    // 200 values in two channels are 100 frames, and the loop of 50 from 10 ends at frame 60. Loop
    // type 3 is expected to come out as ping-pong, just as type 2 does.
    const fixture::XmSample wide8{.name = "stereo 8",
                                  .stereo = true,
                                  .values = Ramp(200, 128, 4),
                                  .loopStart = 10,
                                  .loopLength = 50,
                                  .loopType = 3};
    const fixture::XmSample wide16{.name = "stereo 16",
                                   .sixteenBit = true,
                                   .stereo = true,
                                   .values = Ramp(300, 32768, 5),
                                   .loopStart = 0,
                                   .loopLength = 150,
                                   .loopType = 1};
    // The loop would end at 600, but the sample has 301 frames, so it is expected to be cut to end
    // there. The odd count also leaves the last byte of 4-bit codes half used.
    const fixture::XmSample packed{.name = "adpcm",
                                   .values = fixture::Adpcm4Walk(301, 6),
                                   .loopStart = 100,
                                   .loopLength = 500,
                                   .loopType = 1,
                                   .adpcm = true};
    // Has no frames but still takes a number, unlike an instrument without samples.
    const fixture::XmSample silent{.name = "no data"};
    fixture::XmModule source;
    source.title = "xm song";
    // An XM's patterns lie before its instruments, so the reader has to step over these three to
    // reach the samples.
    source.patterns = 3;
    source.instruments = {{"lead", {lead8, lead16}},
                          {"silence", {}},
                          {"pad", {pad}},
                          {"wide", {wide8, wide16, packed, silent}}};
    TempDir dir;
    auto module = OpenWritten(dir, "song.xm", fixture::Xm(source).bytes);
    ASSERT_NE(module, nullptr);
    const TModuleListing& listing = module->Listing();
    EXPECT_EQ(listing.format, "XM (FastTracker 2)");
    EXPECT_EQ(listing.title, "xm song");
    EXPECT_FALSE(listing.IsDamaged());
    // The instruments hold 2 + 0 + 1 + 4 samples. An ASSERT, because the loop below indexes the
    // list.
    ASSERT_EQ(listing.samples.size(), 7u);

    const struct {
        const fixture::XmSample& from;
        std::string name;  // the sample's, or its lone instrument's where it has none
        std::string instrument;
        std::uint16_t channels;
        std::optional<TSampleLoop> loop;
    } expected[] = {
        {lead8, "lead 8-bit", "lead", 1, Loop(4, 24)},
        {lead16, "lead 16-bit", "lead", 1, Loop(10, 30, TLoopKind::kPingPong)},
        {pad, "pad", "pad", 1, std::nullopt},
        {wide8, "stereo 8", "wide", 2, Loop(10, 60, TLoopKind::kPingPong)},
        {wide16, "stereo 16", "wide", 2, Loop(0, 150)},
        {packed, "adpcm", "wide", 1, Loop(100, 301)},
        {silent, "no data", "wide", 1, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const TModuleSample& sample = listing.samples[i];
        const fixture::XmSample& from = expected[i].from;
        EXPECT_EQ(sample.number, i + 1);
        EXPECT_EQ(sample.instrumentName, expected[i].instrument);
        // XMRate supplies the expected rate, so this checks that the right note and finetune reach
        // it; the formula itself is held to fixed numbers in the test above.
        EXPECT_EQ(sample.description, Description(XMRate(from.relativeNote, from.finetune),
                                                  expected[i].channels, from.sixteenBit ? 16 : 8,
                                                  expected[i].loop, from.volume, expected[i].name));
        ASSERT_EQ(sample.frames, from.values.size() / expected[i].channels);
        EXPECT_EQ(SampleData(*module, i), from.sixteenBit ? Pcm16(from.values) : Pcm8(from.values));
    }
}

// The older layouts (versions 0x0102 and 0x0103) are refused with a reason.
TEST(XMModules, AVersionBefore0104IsRefusedWithItsReason) {
    fixture::XmModule source;
    source.version = 0x0103;
    source.instruments = {{"lead", {{.values = {1, 2}}}}};
    TempDir dir;
    WriteBytes(dir.File("old.xm"), fixture::Xm(source).bytes);
    TSoundOutcome opened;
    EXPECT_EQ(OpenModule(dir.File("old.xm"), opened), nullptr);
    const std::vector<ReportedFailure> errors = FailuresOf(opened);
    // One refusal must leave exactly one failure. An ASSERT, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, kErrNotModule);
    EXPECT_EQ(errors[0].reason,
              "it is an XM of version 0x0103, whose patterns and instruments lie in an older "
              "order; only version 0x0104 is read");
}

}  // namespace
