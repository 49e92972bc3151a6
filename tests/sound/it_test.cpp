/*
 * Builds Impulse Tracker modules as bytes, opens them from a temporary directory and compares what
 * the reader reports with the values that went in. Each test fills an ItModule, has fixture::It
 * encode it and passes the bytes to OpenWritten; Listing() then gives each sample's description,
 * while SampleData fetches the PCM of one sample by its zero-based index. The two can disagree: a
 * sample may be listed in full and still fail when its data are read.
 */
#include "sound/modules/it.h"

#include <gtest/gtest.h>

#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::ItLoop;
using fixture::ItStorage;
using fixture::Pcm16;
using fixture::Pcm8;

// Values that move by small and large steps, so that compressed data change
// their field widths; `full` is the largest magnitude.
std::vector<int> Wave(std::size_t count, int full, unsigned seed) {
    // The values go in runs of 3000: even runs are a square tone that flips every 50 values, odd
    // runs are pseudo-random. With full = 127 the tone is 76, halved to 38, so the first run
    // swings between 38..44 and -38..-32. Up to 3000 values hold no random run, and `seed` then
    // has no effect.
    std::vector<int> values;
    std::uint32_t state = seed + 1;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift leaves at most 65535, so the cast to int stays non-negative and the remainder
        // lies in 0..2 * full. For full = 32767 the result is -32767..32767, never -32768.
        const int jump = static_cast<int>(state >> 16) % (2 * full + 1) - full;
        const int tone = static_cast<int>(full * 0.6 * ((i / 50) % 2 == 0 ? 1 : -1));
        values.push_back((i / 3000) % 2 == 0 ? tone / 2 + static_cast<int>(i % 7) : jump);
    }
    return values;
}

// One sample to write and what the listing should say of it. The loops are stated apart from
// `sample` because the reader may change them: 40..9000 on 80 frames is expected as 40..80, and a
// sustain loop that starts at 90 as none.
struct Expected {
    const char* what;
    fixture::ItSample sample;
    std::uint16_t channels;
    std::optional<TSampleLoop> loop;
    std::optional<TSampleLoop> sustain;
};

// Every form an IT stores a sample in comes out as the values it holds, with
// the C5 speed to the hertz and both loops with their kinds.
TEST(ITModules, ReadEveryStoredFormWithBothLoopsAndTheExactSpeed) {
    // A compressed block holds up to 32768 samples at 8 bits and 16384 at 16, so 40000 values take
    // two blocks (32768 + 7232) or three (16384 + 16384 + 7232). Each stereo channel is packed by
    // itself: 70000 values are 35000 a channel, again two blocks.
    const Expected cases[] = {
        {"8-bit, a loop and a ping-pong sustain loop",
         {.name = "plain 8",
          .values = Wave(3000, 127, 1),
          .loop = ItLoop{100, 2000},
          .sustain = ItLoop{10, 90, true},
          .volume = 40,
          .c5Speed = 22050},
         1,
         Loop(100, 2000),
         Loop(10, 90, TLoopKind::kPingPong)},
        {"16-bit unsigned, a ping-pong loop",
         {.name = "unsigned 16",
          .sixteenBit = true,
          .isSigned = false,
          .values = Wave(500, 32767, 2),
          .loop = ItLoop{0, 500, true},
          .c5Speed = 88024},
         1,
         Loop(0, 500, TLoopKind::kPingPong),
         std::nullopt},
        {"8-bit deltas",
         {.delta = true, .values = Wave(700, 127, 3), .c5Speed = 8363},
         1,
         std::nullopt,
         std::nullopt},
        {"16-bit deltas",
         {.sixteenBit = true, .delta = true, .values = Wave(700, 32767, 4)},
         1,
         std::nullopt,
         std::nullopt},
        {"16-bit big-endian",
         {.sixteenBit = true, .bigEndian = true, .values = Wave(300, 32767, 5)},
         1,
         std::nullopt,
         std::nullopt},
        {"8-bit IT 2.14, two blocks",
         {.storage = ItStorage::kIt214, .values = Wave(40000, 127, 6), .sustain = ItLoop{5, 50}},
         1,
         std::nullopt,
         Loop(5, 50)},
        {"16-bit IT 2.14, three blocks",
         {.sixteenBit = true, .storage = ItStorage::kIt214, .values = Wave(40000, 32767, 7)},
         1,
         std::nullopt,
         std::nullopt},
        {"8-bit IT 2.15",
         {.storage = ItStorage::kIt215, .values = Wave(33000, 127, 8)},
         1,
         std::nullopt,
         std::nullopt},
        {"16-bit IT 2.15",
         {.sixteenBit = true, .storage = ItStorage::kIt215, .values = Wave(17000, 32767, 9)},
         1,
         std::nullopt,
         std::nullopt},
        {"8-bit stereo",
         {.stereo = true, .values = Wave(1000, 127, 10)},
         2,
         std::nullopt,
         std::nullopt},
        {"16-bit stereo unsigned",
         {.sixteenBit = true,
          .stereo = true,
          .isSigned = false,
          .values = Wave(1000, 32767, 11),
          .loop = ItLoop{100, 400}},
         2,
         Loop(100, 400),
         std::nullopt},
        {"8-bit stereo IT 2.14",
         {.stereo = true, .storage = ItStorage::kIt214, .values = Wave(70000, 127, 12)},
         2,
         std::nullopt,
         std::nullopt},
        {"16-bit stereo IT 2.15",
         {.sixteenBit = true,
          .stereo = true,
          .storage = ItStorage::kIt215,
          .values = Wave(40000, 32767, 13)},
         2,
         std::nullopt,
         std::nullopt},
        {"ModPlug ADPCM",
         {.storage = ItStorage::kAdpcm, .values = fixture::Adpcm4Walk(999, 14)},
         1,
         std::nullopt,
         std::nullopt},
        {"loops beyond the end, cut to it",
         {.values = Wave(80, 127, 15), .loop = ItLoop{40, 9000}, .sustain = ItLoop{90, 100}},
         1,
         Loop(40, 80),
         std::nullopt},
        {"a header without its sample: an empty slot with its name",
         {.name = "written and tracked by", .values = Wave(10, 127, 16), .present = false},
         1,
         std::nullopt,
         std::nullopt},
    };
    fixture::ItModule source;
    source.title = "every form";
    for (const Expected& c : cases) source.samples.push_back(c.sample);
    TempDir dir;
    auto module = OpenWritten(dir, "forms.it", fixture::It(source).bytes);
    ASSERT_NE(module, nullptr);
    const TModuleListing& listing = module->Listing();
    EXPECT_EQ(listing.format, "IT (Impulse Tracker)");
    EXPECT_EQ(listing.title, "every form");
    EXPECT_FALSE(listing.IsDamaged());
    // The loop below indexes the listing by case, so a wrong count has to stop the test here.
    ASSERT_EQ(listing.samples.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Expected& c = cases[i];
        SCOPED_TRACE(c.what);
        const TModuleSample& sample = listing.samples[i];
        const fixture::ItSample& from = c.sample;
        EXPECT_EQ(sample.number, i + 1);
        const std::uint16_t bits = from.sixteenBit ? 16 : 8;
        TSampleDescription expected =
            Description(from.c5Speed, c.channels, bits, c.loop, from.volume, from.name);
        expected.sustainLoop = c.sustain;
        EXPECT_EQ(sample.description, expected);
        // The slot still has its name, speed and volume, compared above, but the ten values given
        // to the writer are not expected back.
        if (!from.present) {
            EXPECT_TRUE(sample.IsEmpty());
            continue;
        }
        // `values` holds the channels interleaved, so 1000 stereo values make 500 frames.
        ASSERT_EQ(sample.frames, from.values.size() / c.channels);
        // The expected bytes depend on the bit width alone: unsigned, delta, big-endian and
        // compressed storage must all come out as the same signed PCM.
        EXPECT_EQ(SampleData(*module, i), from.sixteenBit ? Pcm16(from.values) : Pcm8(from.values));
    }
}

// A stereo flag is believed from Impulse Tracker 2.14 on: older versions left
// it set on mono samples, whose data are then the one channel.
TEST(ITModules, AStereoFlagOfATrackerBefore214IsIgnored) {
    fixture::ItModule source;
    // The version holds its parts as hex digits: 0x0202 is 2.02 and so lies below 0x0214.
    source.createdWith = 0x0202;
    const std::vector<int> values = Wave(200, 127, 1);
    source.samples = {{.stereo = true, .values = values}};
    TempDir dir;
    auto module = OpenWritten(dir, "old.it", fixture::It(source).bytes);
    ASSERT_NE(module, nullptr);
    const TModuleSample& sample = module->Listing().samples[0];
    EXPECT_EQ(sample.description.channels, 1);
    ASSERT_EQ(sample.frames, 100u);
    // The writer put the left channel first: the first 100 values read as mono.
    std::vector<int> left;
    for (std::size_t i = 0; i < values.size(); i += 2) left.push_back(values[i]);
    EXPECT_EQ(SampleData(*module, 0), Pcm8(left));
}

// Each sample names the first instrument whose keyboard plays it, where the
// module plays instruments; a module of samples alone names none.
TEST(ITModules, EachSampleKnowsTheInstrumentThatPlaysIt) {
    fixture::ItModule source;
    source.samples = {{.name = "s1", .values = {1}},
                      {.name = "s2", .values = {2}},
                      {.name = "s3", .values = {3}}};
    // Each instrument lists the one-based numbers of the samples it plays. Sample 2 is in both,
    // and "piano" wins as the earlier one; sample 1 is only in "strings"; sample 3 is in neither
    // and gets an empty name.
    source.instruments = {{"piano", {2}}, {"strings", {1, 2}}};
    TempDir dir;
    auto module = OpenWritten(dir, "inst.it", fixture::It(source).bytes);
    ASSERT_NE(module, nullptr);
    const auto& samples = module->Listing().samples;
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].instrumentName, "strings");
    EXPECT_EQ(samples[1].instrumentName, "piano");
    EXPECT_EQ(samples[2].instrumentName, "");

    source.instruments.clear();
    auto alone = OpenWritten(dir, "alone.it", fixture::It(source).bytes);
    ASSERT_NE(alone, nullptr);
    for (const TModuleSample& sample : alone->Listing().samples)
        EXPECT_EQ(sample.instrumentName, "");
}

// A compressed block whose byte count is too small for its samples lies
// whole in the file, so the listing counts it; its read then fails with
// code 1, naming the sample, and the other samples still read.
TEST(ITModules, ABlockThatOverrunsItsByteCountFailsItsSamplesRead) {
    fixture::ItModule source;
    // At 8 bits these make a full block of 32768 samples and a second of 7232, the one changed
    // below. The plain sample after it shows that the failure stays within sample 1.
    source.samples = {{.storage = ItStorage::kIt214, .values = Wave(40000, 127, 1)},
                      {.values = {5, 6, 7}}};
    // `dataAt` gives the file offset of a sample's data. A block is a two-byte little-endian count
    // followed by that many bytes, so the next count lies 2 + count further on.
    fixture::ItFile file = fixture::It(source);
    // The second block's byte count, less two bytes.
    const std::size_t second = file.dataAt[0] + 2 + fixture::GetLE(file.bytes, file.dataAt[0], 2);
    // Only the number changes and no byte is removed, so every offset in the file still holds.
    fixture::PutLE(file.bytes, second, fixture::GetLE(file.bytes, second, 2) - 2, 2);
    TempDir dir;
    auto module = OpenWritten(dir, "overrun.it", file.bytes);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Listing().samples[0].frames, 40000u);
    TSoundOutcome read;
    // A failed read gives no bytes at all, not even the samples of the intact first block; the
    // reason arrives in `read`.
    EXPECT_TRUE(SampleData(*module, 0, &read).empty());
    const std::vector<ReportedFailure> errors = FailuresOf(read);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, kErrOpen);
    EXPECT_EQ(errors[0].reason, "sample 1: its compressed data break off in block 2 of a channel");
    EXPECT_EQ(SampleData(*module, 1), Pcm8({5, 6, 7}));
}

}  // namespace
