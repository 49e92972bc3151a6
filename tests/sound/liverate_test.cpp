#include "sound/playback/liverate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "sound/analysis/pitch.h"
#include "sound/playback/ratesteps.h"
#include "support/resampling.h"
#include "support/testsupport.h"
#include "support/tones.h"

// Counts the allocations of this thread while `counting` is set, to show that
// Render makes none.
namespace {
thread_local bool counting = false;
std::atomic<int> allocations{0};
}  // namespace

// GCC takes the free in a replaced delete for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using tones::Wave;

constexpr std::uint32_t kDevice = 44100;
// Frames a device takes at a time (10 ms): any size works, this one is not a
// multiple of the player's pieces.
constexpr std::size_t kPull = 441;

struct Sample {
    std::unique_ptr<TBigBuffer> buffer;
    TSampleDescription description;
    std::vector<float> values;  // as the player reads them: bytes / 32768
};

// 16-bit samples of `values` (mono, or each value in both channels).
Sample Make(const std::vector<float>& values, std::uint32_t rate, std::uint16_t channels = 1,
            std::optional<TSampleLoop> loop = std::nullopt) {
    Sample sample;
    const Bytes bytes = tones::Pcm16(values, channels);
    sample.buffer.reset(NewBuffer(bytes));
    sample.description.rate = rate;
    sample.description.bits = 16;
    sample.description.channels = channels;
    sample.description.loop = loop;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sample.values.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0f);
    return sample;
}

std::unique_ptr<TLiveRatePlayer> Open(Sample& sample, TLiveRatePlayer::TRepeat repeat) {
    std::string reason;
    auto player =
        TLiveRatePlayer::Open(*sample.buffer, sample.description, kDevice, repeat, reason);
    EXPECT_TRUE(player) << reason;
    return player;
}

// Pulls up to `frames` frames as a device would, kPull at a time; stops at
// the end of the sound, whose frames are all that is kept.
std::vector<std::int16_t> Pull(TLiveRatePlayer& player, std::size_t frames) {
    const unsigned channels = player.Channels();
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(kPull * channels);
    while (out.size() < frames * channels) {
        const std::size_t want = std::min(kPull, frames - out.size() / channels);
        const std::size_t made = player.Render(block.data(), want);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(made * channels));
        if (made < want) break;
    }
    return out;
}

std::vector<float> Slice(const std::vector<float>& values, std::size_t from, std::size_t to) {
    return std::vector<float>(values.begin() + static_cast<long>(from),
                              values.begin() + static_cast<long>(to));
}

double Fundamental(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    const std::vector<float> values = tones::FromPcm16(std::vector<std::int16_t>(
        pcm.begin() + static_cast<long>(from), pcm.begin() + static_cast<long>(to)));
    return FindFundamental(values, kDevice).value_or(0);
}

// The largest step between neighbouring samples of one channel: where a
// frame is lost or doubled in a smooth sound, a jump.
int LargestStep(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::abs(pcm[i] - pcm[i - 1]));
    return largest;
}

// A semitone up half way through (as Up does), in a sound played once: the
// first part is the sound at the old rate, the rest the sound at the new
// rate from the very input position reached, nothing lost or doubled, and the
// whole as long as the two parts.
TEST(LiveRate, ARateChangedMidSoundPlaysTheOldRateUpToItAndTheNewAfter) {
    constexpr std::uint32_t kRate = 22050;  // ratio 2: the change falls on an input frame
    Sample sample = Make(tones::Tone(Wave::kSawtooth, 441, kRate, 1.0, 0.5, 0.02), kRate);
    const auto player = Open(sample, TLiveRatePlayer::TRepeat::kOnce);
    ASSERT_TRUE(player);

    constexpr std::size_t kBefore = 50 * kPull;     // output frames at the old rate
    constexpr std::size_t kChangeAt = kBefore / 2;  // the input frame reached then
    const std::vector<std::int16_t> before = Pull(*player, kBefore);
    const std::uint32_t up = TRateSteps(kRate).Step(TRateSteps::kSemitone);
    ASSERT_EQ(up, 23361u);
    EXPECT_EQ(player->SetRate(up), up);
    std::vector<std::int16_t> played = before;
    const std::vector<std::int16_t> after = Pull(*player, 10 * kDevice);
    played.insert(played.end(), after.begin(), after.end());
    EXPECT_TRUE(player->Finished());

    const std::vector<std::int16_t> old = Reference(sample.values, 1, 2.0);
    EXPECT_TRUE(SameSound(played, 0, old, 0, kBefore));
    // The rest, resampled from the change on. The reference starts 7787
    // frames earlier so that its filter has the same past: at 44100 / 23361,
    // 7787 input frames are exactly 14700 output frames.
    const double ratio = static_cast<double>(kDevice) / up;
    const std::vector<std::int16_t> rest =
        Reference(Slice(sample.values, kChangeAt - 7787, sample.values.size()), 1, ratio);
    ASSERT_GT(rest.size(), 14700u);
    EXPECT_TRUE(SameSound(played, kBefore, rest, 14700, rest.size() - 14700));
    EXPECT_EQ(played.size(), kBefore + rest.size() - 14700);
    EXPECT_NEAR(static_cast<double>(played.size()),
                kBefore + (sample.values.size() - kChangeAt) * ratio, 2);

    // And as heard, measured by our own pitch finder: 441 Hz, then a semitone up.
    EXPECT_NEAR(Fundamental(played, 0, kBefore), 441, 0.2);
    EXPECT_NEAR(Fundamental(played, kBefore, played.size()), 441.0 * up / kRate, 0.2);
}

// The loop seam: the sound runs on from the loop's end into its start as if
// the loop had been written out again and again, with no frame lost or
// doubled; without a loop, the whole sample repeats the same way.
TEST(LiveRate, TheLoopSeamIsContinuous) {
    constexpr std::uint32_t kRate = 8363;  // an awkward ratio, 44100 / 8363
    // A lead-in, then 8 periods of 50 frames: a loop that joins smoothly.
    std::vector<float> values = tones::Tone(Wave::kSquare, 300, kRate, 0.1, 0.4);
    const std::size_t loopBegin = values.size();
    for (int i = 0; i < 400; ++i)
        values.push_back(static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * i / 50)));
    const std::size_t loopEnd = values.size();
    const struct {
        const char* name;
        std::optional<TSampleLoop> loop;
        std::uint16_t channels;
        std::size_t begin, end;  // what repeats
    } cases[] = {
        {"Loop",
         TSampleLoop{static_cast<std::uint32_t>(loopBegin), static_cast<std::uint32_t>(loopEnd)}, 1,
         loopBegin, loopEnd},
        {"StereoLoop",
         TSampleLoop{static_cast<std::uint32_t>(loopBegin), static_cast<std::uint32_t>(loopEnd)}, 2,
         loopBegin, loopEnd},
        {"WholeSample", std::nullopt, 1, 0, loopEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample = Make(values, kRate, c.channels, c.loop);
        const auto player = Open(sample, TLiveRatePlayer::TRepeat::kLoop);
        ASSERT_TRUE(player);
        const std::vector<std::int16_t> played = Pull(*player, 20000);
        ASSERT_EQ(played.size(), 20000u * c.channels) << "a loop goes on until stopped";

        std::vector<float> unrolled = Slice(sample.values, 0, c.end * c.channels);
        while (unrolled.size() < 8000 * c.channels) {
            const std::vector<float> again =
                Slice(sample.values, c.begin * c.channels, c.end * c.channels);
            unrolled.insert(unrolled.end(), again.begin(), again.end());
        }
        const double ratio = static_cast<double>(kDevice) / kRate;
        EXPECT_TRUE(SameSound(played, 0, Reference(unrolled, c.channels, ratio), 0, played.size()));
        if (c.loop) {
            // From the first pass into the loop on, a smooth sine: no step larger
            // than its own steepest (0.6 × 2π / 50 / ratio of full scale).
            const std::size_t from =
                static_cast<std::size_t>((loopBegin + 50) * ratio) * c.channels;
            EXPECT_LE(LargestStep(played, from, played.size()),
                      static_cast<int>(0.6 * 2 * std::numbers::pi / 50 / ratio * 32768 * 1.02) + 2);
        }
    }
}

// Played once, at rates across the whole range: as long as the sample at that
// rate, and the same sound as one conversion of it. Rates below what
// libsamplerate can stretch to play at its lowest.
// A loop set while the sound plays takes over from the next piece: here a
// sample of two levels loops over the whole, then over its second half only,
// and the position follows the sound into the new loop.
TEST(LiveRate, ALoopSetWhileItPlaysTakesOverAtOnce) {
    constexpr std::size_t kHalf = 20000;
    std::vector<float> values(2 * kHalf, 0.5f);
    std::fill(values.begin() + kHalf, values.end(), -0.5f);
    Sample sample = Make(values, kDevice);
    const auto player = Open(sample, TLiveRatePlayer::TRepeat::kLoop);
    ASSERT_TRUE(player);
    const std::vector<std::int16_t> before = Pull(*player, kHalf / 2);
    EXPECT_GT(before.back(), 15000);
    EXPECT_LT(player->Position(), kHalf);

    player->SetLoop(TSampleLoop{kHalf, 2 * kHalf});
    const std::vector<std::int16_t> after = Pull(*player, 4 * kHalf);

    // The first half plays to its end once more, then only the second.
    const auto low = [](std::int16_t v) { return v < -15000; };
    EXPECT_TRUE(std::all_of(after.begin() + kHalf, after.end(), low));
    EXPECT_GE(player->Position(), kHalf);
    EXPECT_LE(player->Position(), 2 * kHalf);
}

TEST(LiveRate, PlayedOnceTheSoundIsTheSampleAtItsRate) {
    const std::vector<float> values = tones::Tone(Wave::kSawtooth, 200, 8000, 0.05, 0.5, 0.01);
    const struct {
        std::uint32_t rate, plays;
    } cases[] = {{1, 173}, {173, 173}, {8000, 8000}, {44100, 44100}, {65535, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Sample sample = Make(values, c.rate);
        const auto player = Open(sample, TLiveRatePlayer::TRepeat::kOnce);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->Rate(), c.plays);
        const double ratio = static_cast<double>(kDevice) / c.plays;
        const std::vector<std::int16_t> played = Pull(*player, 1000000);
        EXPECT_TRUE(player->Finished());
        EXPECT_NEAR(static_cast<double>(played.size()), values.size() * ratio, 2);
        const std::vector<std::int16_t> expected = Reference(sample.values, 1, ratio);
        EXPECT_EQ(played.size(), expected.size());
        EXPECT_TRUE(SameSound(played, 0, expected, 0, std::min(played.size(), expected.size())));
    }
}

TEST(LiveRate, RatesAreClampedToWhatCanBePlayed) {
    Sample sample = Make(std::vector<float>(100, 0.1f), 8000);
    std::string reason;
    const auto at48k = TLiveRatePlayer::Open(*sample.buffer, sample.description, 48000,
                                             TLiveRatePlayer::TRepeat::kLoop, reason);
    ASSERT_TRUE(at48k) << reason;
    EXPECT_EQ(at48k->LowestRate(), 188u);  // 48000 / 256, rounded up
    EXPECT_EQ(at48k->SetRate(0), 188u);
    EXPECT_EQ(at48k->SetRate(70000), 65535u);
    EXPECT_EQ(at48k->Rate(), 65535u);
    EXPECT_EQ(at48k->DeviceRate(), 48000u);
    EXPECT_EQ(at48k->HighestRate(), 65535u);
    const auto slow = TLiveRatePlayer::Open(*sample.buffer, sample.description, 100,
                                            TLiveRatePlayer::TRepeat::kLoop, reason);
    ASSERT_TRUE(slow) << reason;
    EXPECT_EQ(slow->LowestRate(), 1u);
    EXPECT_EQ(slow->SetRate(65535), 25600u) << "no more than 256 times the device's rate";

    TSampleDescription wide = sample.description;
    wide.bits = 24;
    EXPECT_FALSE(TLiveRatePlayer::Open(*sample.buffer, wide, 48000, TLiveRatePlayer::TRepeat::kLoop,
                                       reason));
    EXPECT_FALSE(reason.empty());
}

// Pause fades out and holds silence while the sound waits; resumed, it fades
// in where it stopped; Stop fades out and ends it. None of them jumps.
TEST(LiveRate, PauseAndStopFadeWithoutAClick) {
    constexpr std::uint32_t kRate = 22050;
    Sample sample = Make(tones::Tone(Wave::kSine, 441, kRate, 0.5, 0.8), kRate);
    const auto player = Open(sample, TLiveRatePlayer::TRepeat::kLoop);
    ASSERT_TRUE(player);
    // The sine's own steepest step at the output, 0.8 × 2π × 441 / 44100.
    const int steepest = static_cast<int>(0.8 * 2 * std::numbers::pi * 441 / kDevice * 32768) + 2;

    std::vector<std::int16_t> played = Pull(*player, 2 * kPull);
    player->SetPaused(true);
    EXPECT_TRUE(player->Paused());
    const std::vector<std::int16_t> paused = Pull(*player, 20 * kPull);
    ASSERT_EQ(paused.size(), 20 * kPull) << "a pause is not the end";
    const std::size_t fade = kDevice / 100;
    EXPECT_TRUE(
        std::all_of(paused.begin() + fade, paused.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::any_of(paused.begin(), paused.begin() + fade / 2, [](std::int16_t s) {
        return s != 0;
    })) << "faded, not cut";
    played.insert(played.end(), paused.begin(), paused.end());
    player->SetPaused(false);
    const std::vector<std::int16_t> resumed = Pull(*player, 4 * kPull);
    played.insert(played.end(), resumed.begin(), resumed.end());
    player->Stop();
    const std::vector<std::int16_t> stopped = Pull(*player, 10 * kPull);
    EXPECT_TRUE(player->Finished());
    EXPECT_GE(stopped.size(), fade - 1);
    EXPECT_LE(stopped.size(), fade + 256);
    played.insert(played.end(), stopped.begin(), stopped.end());
    // From 100 frames on: the sine's sudden start rings in the filter.
    EXPECT_LE(LargestStep(played, 100, played.size()), steepest);
    EXPECT_NE(stopped.back(), 32767) << "ends quiet";
    EXPECT_LE(std::abs(stopped.back()), steepest);
}

// What the audio thread may do: Render allocates nothing, whatever it is
// asked, rate changes, loop seams and pauses included.
TEST(LiveRate, RenderNeverAllocates) {
    Sample sample =
        Make(tones::Tone(Wave::kSine, 300, 11025, 0.05), 11025, 2, TSampleLoop{100, 500});
    const auto player = Open(sample, TLiveRatePlayer::TRepeat::kLoop);
    ASSERT_TRUE(player);
    std::vector<std::int16_t> block(4096 * 2);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 0) player->SetRate(1000 + 500 * static_cast<std::uint32_t>(i));
        player->SetPaused(i % 50 == 25);
        player->Render(block.data(), 1 + static_cast<std::size_t>(i * 37) % 4096);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

TEST(LiveRate, WithoutLibsamplerateThePlayerSaysWhy) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseSampleRateLibrary("libkestrelle-test-no-such-library.so.0");
            Sample sample = Make(std::vector<float>(100, 0.1f), 8000);
            std::string reason;
            const auto player = TLiveRatePlayer::Open(*sample.buffer, sample.description, kDevice,
                                                      TLiveRatePlayer::TRepeat::kLoop, reason);
            std::exit(!player && reason == "libsamplerate is not installed" ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(RateSteps, KeysMoveByExactIntervalsAndStayWithinTheBounds) {
    TRateSteps steps(22050);
    steps.Step(TRateSteps::kSemitone);
    EXPECT_EQ(steps.Step(TRateSteps::kSemitone), 24750u) << "two Ups: 22050 × 2^(2/12)";
    steps.Step(-TRateSteps::kSemitone);
    EXPECT_EQ(steps.Step(-TRateSteps::kSemitone), 22050u) << "and back";
    EXPECT_EQ(steps.Step(TRateSteps::kOctave), 44100u);
    EXPECT_EQ(steps.Step(-2 * TRateSteps::kOctave), 11025u);

    // An octave in tenths of a semitone lands on the octave: no drift.
    TRateSteps tenths(8000);
    for (int i = 0; i < 120; ++i) tenths.Step(TRateSteps::kTenth);
    EXPECT_EQ(tenths.Whole(), 16000u);
    EXPECT_EQ(tenths.Step(-TRateSteps::kTenth), 15908u);  // 16000 × 2^(-1/120)

    TRateSteps top(40000);
    EXPECT_EQ(top.Step(TRateSteps::kOctave), 65535u);
    EXPECT_EQ(top.Step(-TRateSteps::kSemitone), 61857u) << "down at once from the top";
    TRateSteps bottom(3);
    EXPECT_EQ(bottom.Step(-TRateSteps::kOctave), 2u);  // 1.5, rounded
    EXPECT_EQ(bottom.Step(-TRateSteps::kOctave), 1u);
    EXPECT_EQ(bottom.Step(TRateSteps::kOctave), 2u) << "up at once from the bottom";
    TRateSteps playing(8000, 173);  // bounded by what the player can play
    EXPECT_EQ(playing.Step(-6 * TRateSteps::kOctave), 173u);
    playing.Set(0);
    EXPECT_EQ(playing.Whole(), 173u);
}

}  // namespace
