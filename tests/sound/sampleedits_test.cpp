// The edits on the way to a destination, on held samples: what the data and
// the description become, and what the notes say where the sample changed
// more than was asked.

#include "sound/conversion/sampleedits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/formats/wav.h"
#include "sound/resampling/rateconverter.h"
#include "sound/resampling/samplerate.h"
#include "sound/sample/sampleframes.h"
#include "support/fixtures.h"
#include "support/soundmeasure.h"
#include "support/testsupport.h"

namespace {

// A held 16-bit stereo sample: left frame i is i, right is -i.
std::unique_ptr<TBigBuffer> Stereo16(std::size_t frames) {
    // A frame takes 4 bytes: two channels of 2 bytes each.
    auto buffer = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(frames * 4));
    std::vector<std::int16_t> values;
    for (std::size_t i = 0; i < frames; ++i) {
        values.push_back(static_cast<std::int16_t>(i));
        // Negated as an int, then narrowed. Frame numbers up to 32767 fit both channels exactly,
        // so a value names its frame and its sign names the channel.
        values.push_back(static_cast<std::int16_t>(-static_cast<int>(i)));
    }
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    // The buffer's storage comes in segments, so the values are copied a segment at a time, with
    // `at` counting the bytes already placed.
    for (std::size_t at = 0; walk.Next(size, storage); at += size)
        std::memcpy(storage, reinterpret_cast<const std::uint8_t*>(values.data()) + at, size);
    return buffer;
}

// Reads the data back as interleaved integers on the 16-bit scale: a float of 0.5 gives 16384. The
// description must be the one that belongs to the buffer, after the edit for edited data, since it
// says how many channels and bits the bytes hold.
std::vector<int> Values(TBigBuffer& buffer, const TSampleDescription& description) {
    TSampleFrames frames(buffer, description);
    std::vector<float> samples(frames.Frames() * frames.Channels());
    frames.Read(0, frames.Frames(), samples.data());
    std::vector<int> values;
    for (float sample : samples) values.push_back(static_cast<int>(std::lround(sample * 32768)));
    return values;
}

// Describes what Stereo16 makes. At 1000 Hz a frame lasts a millisecond, so 0.004 seconds is frame
// 4 and the tables can be checked by eye.
TSampleDescription Looped(std::uint32_t begin, std::uint32_t end) {
    TSampleDescription description;
    description.rate = 1000;
    description.channels = 2;
    description.bits = 16;
    description.loop = TSampleLoop{begin, end};
    return description;
}

// The flag beside the value tells seconds (true) from frames (false).
TSamplePoint Frame(double value) { return {value, false}; }
TSamplePoint Seconds(double value) { return {value, true}; }

// The edits of the range, the channel and the loop (a TSampleEdits
// initialised in a table trips GCC 12's -Wmaybe-uninitialized).
struct RangeEdits {
    std::optional<TSampleRange> trim = {};
    std::optional<TChannelPick> channel = {};
    std::optional<TSampleRange> loop = {};
    bool removeLoop = false;

    // Copies these four across; the other edits, such as volume or resample, keep their defaults.
    TSampleEdits Edits() const {
        TSampleEdits edits;
        edits.trim = trim;
        edits.channel = channel;
        edits.loop = loop;
        edits.removeLoop = removeLoop;
        return edits;
    }
};

// One row of the table: the edits to make and what the sample must be afterwards. The rows share
// one input, 10 stereo frames with a loop from 3 to 5, and those that pick a channel expect 1
// channel instead of 2.
struct EditCase {
    const char* name;
    RangeEdits edits;
    std::vector<int> values;  // the data after, interleaved; empty: unchanged
    std::optional<TSampleLoop> loop;
    std::vector<std::string> notes = {};
    std::uint16_t channels = 2;
};

// Ends are exclusive: a trim of 2 to 6 keeps frames 2 to 5, and the loop 3 to 5 moves down by 2 to
// 1 to 3. In seconds, 0.0065 at 1000 Hz is frame 6.5, which becomes the end 7, so frames 4 to 6
// stay; the loop is first cut to 4 to 5, then moved to 0 to 1. Each left value is the opposite of
// its right one, so their mix is 0.
TEST(SampleEditsTest, RangeChannelAndLoopChangeWhatTheyAreAskedTo) {
    const EditCase cases[] = {
        {"TrimMovesTheLoop",
         {.trim = TSampleRange{Frame(2), Frame(6)}},
         {2, -2, 3, -3, 4, -4, 5, -5},
         TSampleLoop{1, 3},
         {"the loop 3 to 5 moved to 1 to 3 by --trim"}},
        {"TrimInSecondsCutsTheLoopAtItsEnd",
         {.trim = TSampleRange{Seconds(0.004), Seconds(0.0065)}},
         {4, -4, 5, -5, 6, -6},
         TSampleLoop{0, 1},
         {"the loop 3 to 5 moved to 0 to 1 by --trim"}},
        {"TrimPastTheLoopDropsIt",
         {.trim = TSampleRange{Frame(6), std::nullopt}},
         {6, -6, 7, -7, 8, -8, 9, -9},
         std::nullopt,
         {"dropped the loop 3 to 5: --trim leaves nothing of it"}},
        {"TrimEndPastTheSampleEndsThere",
         {.trim = TSampleRange{Frame(8), Frame(50)}},
         {8, -8, 9, -9},
         std::nullopt,
         {"--trim 8:50 ends at the sample's end, frame 10",
          "dropped the loop 3 to 5: --trim leaves nothing of it"}},
        {"LeftChannel",
         {.channel = TChannelPick::kLeft},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         TSampleLoop{3, 5},
         {},
         1},
        {"RightChannelOfATrim",
         {.trim = TSampleRange{Frame(3), Frame(5)}, .channel = TChannelPick::kRight},
         {-3, -4},
         TSampleLoop{0, 2},
         {"the loop 3 to 5 moved to 0 to 2 by --trim"},
         1},
        {"MixOfOppositesIsSilence",
         {.channel = TChannelPick::kMix},
         std::vector<int>(10, 0),
         TSampleLoop{3, 5},
         {},
         1},
        {"LoopSetInSeconds",
         {.loop = TSampleRange{Seconds(0.002), Seconds(0.008)}},
         {},
         TSampleLoop{2, 8}},
        {"LoopToTheEnd", {.loop = TSampleRange{Frame(4), std::nullopt}}, {}, TSampleLoop{4, 10}},
        {"LoopPastTheEndIsCut",
         {.loop = TSampleRange{Frame(4), Frame(40)}},
         {},
         TSampleLoop{4, 10},
         {"--loop 4:40 ends at the sample's end, frame 10"}},
        {"LoopBeyondTheSampleIsNone",
         {.loop = TSampleRange{Frame(12), Frame(40)}},
         {},
         std::nullopt,
         {"no loop: --loop 12:40 leaves nothing of the sample's 10 frames"}},
        {"LoopRemoved", {.removeLoop = true}, {}, std::nullopt},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, because EditSample changes the description in place.
        auto data = Stereo16(10);
        TSampleDescription description = Looped(3, 5);
        TEditResult result = EditSample(*data, description, c.edits.Edits(), "x.wav");
        ASSERT_TRUE(result.ok) << result.reason;
        // No new data means that the caller's buffer still holds the right samples; a row says
        // this with an empty list of values.
        EXPECT_EQ(result.data == nullptr, c.values.empty());
        if (result.data) {
            EXPECT_EQ(Values(*result.data, description), c.values);
        }
        EXPECT_EQ(description.loop, c.loop);
        EXPECT_EQ(description.channels, c.channels);
        EXPECT_EQ(description.rate, 1000u);
        EXPECT_EQ(result.notes, c.notes);
    }
}

// A sustain loop moves with a trim as the loop does.
TEST(SampleEditsTest, TrimMovesTheSustainLoopToo) {
    // The trim starts inside the sustain loop: 1 to 4 is cut to 2 to 4, then moved down by 2 to 0
    // to 2. The main loop lies wholly past the start, so it keeps its length. The notes name the
    // main loop first.
    auto data = Stereo16(10);
    TSampleDescription description = Looped(6, 9);
    description.sustainLoop = TSampleLoop{1, 4};
    TSampleEdits edits;
    edits.trim = TSampleRange{Frame(2), std::nullopt};
    const TEditResult result = EditSample(*data, description, edits, "x.wav");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(description.loop, (TSampleLoop{4, 7}));
    EXPECT_EQ(description.sustainLoop, (TSampleLoop{0, 2}));
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{"the loop 6 to 9 moved to 4 to 7 by --trim",
                                        "the sustain loop 1 to 4 moved to 0 to 2 by --trim"}));
}

TEST(SampleEditsTest, VolumeNameAndRetuneAreTheDescriptionsAlone) {
    auto data = Stereo16(10);
    TSampleDescription description = Looped(3, 5);
    TSampleEdits edits;
    edits.volume = 40;
    edits.name = "Bell";
    // Retuning sets the rate and leaves the frames alone, so the loop points stay at 3 and 5,
    // where a resampling would scale them.
    edits.retune = 8363;
    const TEditResult result = EditSample(*data, description, edits, "x.wav");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(description.volume, 40);
    EXPECT_EQ(description.name, "Bell");
    EXPECT_EQ(description.rate, 8363u);
    EXPECT_EQ(description.loop, (TSampleLoop{3, 5}));
}

TEST(SampleEditsTest, TrimThatLeavesNothingFailsAndChangesNothing) {
    auto data = Stereo16(10);
    TSampleDescription description = Looped(3, 5);
    TSampleEdits edits;
    // Frame 10 is one past the last of the 10 frames, 0 to 9, so the range is empty.
    edits.trim = TSampleRange{Frame(10), std::nullopt};
    edits.volume = 10;
    const TEditResult result = EditSample(*data, description, edits, "x.wav");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "--trim leaves no frame of its 10");
    // The volume edit was valid by itself, but must not be applied either: a failed call leaves
    // the description as it was.
    EXPECT_EQ(description, Looped(3, 5));
}

// A tone keeps its pitch and its level through a resampling; the loop keeps
// its place in time; the data come back 16 bits wide at the new rate.
TEST(SampleEditsTest, ResampleKeepsTheSoundAndScalesTheLoop) {
    if (!ResamplerUnavailable().empty()) GTEST_SKIP() << ResamplerUnavailable();
    // A tenth of a second at 44100 Hz. The 441 Hz tone has 100 frames to a cycle, stored as
    // unsigned bytes around 128.
    constexpr std::size_t kFrames = 4410;
    auto data = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(kFrames));
    {
        TBufferWalk walk(*data);
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        for (std::size_t at = 0; walk.Next(size, storage); at += size)
            for (std::uint32_t i = 0; i < size; ++i)
                storage[i] = static_cast<std::uint8_t>(
                    128 + std::lround(100 * std::sin(2 * M_PI * 441 * double(at + i) / 44100)));
    }
    TSampleDescription description;
    description.rate = 44100;
    // Halving the rate halves the frame numbers: 1000 and 3000 become 500 and 1500, the same
    // moments in time.
    description.loop = TSampleLoop{1000, 3000};
    TSampleEdits edits;
    edits.resample = 22050;
    const TEditResult result = EditSample(*data, description, edits, "tone.sam");
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(description.rate, 22050u);
    EXPECT_EQ(description.bits, 16);
    EXPECT_EQ(description.loop, (TSampleLoop{500, 1500}));
    EXPECT_EQ(result.notes, (std::vector<std::string>{"resampled 44100 -> 22050 Hz",
                                                      "the loop 1000 to 3000 scaled to 500 to "
                                                      "1500"}));
    const std::vector<int> values = Values(*result.data, description);
    ASSERT_EQ(values.size(), kFrames / 2);
    // The middle, away from the filter's edges: 441 Hz at 22050 Hz, 10 whole
    // cycles in 500 frames, at the level it had (100/128 of full scale).
    std::vector<double> middle(values.begin() + 1000, values.begin() + 1500);
    // Values gives 16-bit integers, so dividing by 32768 brings the tone back to a full scale of 1
    // for the comparison with 100/128.
    for (double& value : middle) value /= 32768;
    EXPECT_NEAR(ToneAmplitude(middle, 441.0 / 22050), 100.0 / 128, 0.01);
}

// Edits of a sample longer than a piece (1 MiB) are made a piece at a time
// as the edited sample is written, from the file itself: nothing of it is
// held in memory, and every byte is the one the edit of the whole gives.
TEST(SampleEditsTest, ALongSampleIsEditedInPiecesFromItsFile) {
    // At 4 bytes a frame this is 2,400,000 bytes, which spans three pieces of 1 MiB.
    constexpr int kFrames = 600000;
    std::vector<int> values;  // left a fast ramp, right a slow one the other way
    for (int i = 0; i < kFrames; ++i) {
        values.push_back(i * 37 % 65536 - 32768);
        // Falls from 32767 to 1189 at the last frame, so it stays within 16 bits; the left ramp
        // wraps round instead.
        values.push_back(32767 - i / 19);
    }
    TempDir dir;
    const std::string source = dir.File("long.wav");
    WriteBytes(source, fixture::Wav(fixture::Pcm(44100, 16, 2), fixture::Pcm16(values)));

    const auto frame = [&](int i, int channel) { return values[2 * i + channel]; };
    std::vector<int> trimmed, right, mixed;
    for (int i = 1000; i < 500000; ++i) trimmed.insert(trimmed.end(), {frame(i, 0), frame(i, 1)});
    for (int i = 0; i < kFrames; ++i) {
        right.push_back(frame(i, 1));
        // Adding 1 before the shift sends halves upwards for negative sums too: a sum of 3 gives
        // 2, a sum of -3 gives -1.
        mixed.push_back((frame(i, 0) + frame(i, 1) + 1) >> 1);  // the mean, halves up
    }
    // The resampled mix as the whole run converts it, rounded to 16 bits.
    std::vector<int> resampled;
    // Without the library this list stays empty, and the loop below skips the case that needs it.
    if (RateConverterUnavailable().empty()) {
        std::vector<float> input;
        for (int value : mixed) input.push_back(static_cast<float>(value) * (1.0f / 32768));
        std::vector<float> output;
        std::string reason;
        ASSERT_TRUE(ResampleBest(input, 1, 22050.0 / 44100, output, reason)) << reason;
        // The converter may give a frame more or less than the exact half, so the expected data
        // are cut or filled with silence to 300000 frames.
        output.resize(kFrames / 2, 0.0f);
        for (float sample : output)
            resampled.push_back(static_cast<int>(
                std::clamp(std::floor(double{sample} * 32768 + 0.5), -32768.0, 32767.0)));
    }

    struct PieceCase {
        const char* name;
        TSampleEdits edits;
        // A reference to one of the lists above, which must therefore outlive the table.
        const std::vector<int>& expected;
    };
    TSampleEdits trim, pickRight, mixAndResample;
    trim.trim = TSampleRange{Frame(1000), Frame(500000)};
    pickRight.channel = TChannelPick::kRight;
    mixAndResample.channel = TChannelPick::kMix;
    mixAndResample.resample = 22050;
    const PieceCase cases[] = {{"trim", trim, trimmed},
                               {"right", pickRight, right},
                               {"mix and resample", mixAndResample, resampled}};
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edits.resample && !RateConverterUnavailable().empty()) continue;
        // Counted before the source is opened and compared after the save, so loading, editing and
        // writing together must hand out no further buffer bytes.
        const std::uint64_t slotsBefore = SlotBytesHandedOut();
        TWAVFile wav(source, kNarrowStereo16);
        ASSERT_EQ(wav.valid, 1);
        // A copy, since the edit rewrites it while the source file keeps its own.
        TSampleDescription description = wav.description;
        TEditResult result = EditSample(*wav.buffer, description, c.edits, source);
        ASSERT_TRUE(result.ok) << result.reason;
        TWAVFile out;
        out.SetName(dir.File("edited.wav"));
        // The output file takes over the edited data, hence the release from the result.
        out.SetData(result.data.release(), description);
        ReleaseBuffer(wav.buffer);  // the edited view holds its own share
        // The source's buffer is already gone here, so the save works just because the view's
        // share keeps the samples within reach.
        out.Save();
        ASSERT_EQ(out.valid, 1);
        EXPECT_EQ(SlotBytesHandedOut(), slotsBefore);
        const Bytes written = ReadBytes(dir.File("edited.wav"));
        // The samples start after 44 bytes: 12 of RIFF header, 24 of format chunk and 8 that open
        // the data chunk.
        EXPECT_EQ(Bytes(written.begin() + 44, written.end()), fixture::Pcm16(c.expected));
    }
}

}  // namespace
