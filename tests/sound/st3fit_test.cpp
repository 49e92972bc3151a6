// Fitting a sample to ScreamTracker 3: the plan's lengths, C2 speeds and
// loops, and its samples made with a stand-in resampler (every frame at the
// position the ratio gives, taken as it is), so that what is checked is the
// arithmetic and not libsamplerate.
#include "sound/conversion/st3fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/formats/smp.h"
#include "sound/narrowing/narrowpass.h"

namespace {

TEST(ST3FitPlan, ALongSampleShrinksToFitAndKeepsItsPitchAndLoop) {
    // Three seconds at 44.1 kHz: 132,300 bytes, twice what ScreamTracker 3
    // loads.
    const TSampleLoop loop{12345, 120001, TLoopKind::kForward};
    const TST3Fit fit = PlanST3Fit(132300, 44100, loop);
    EXPECT_TRUE(fit.Resampled());
    EXPECT_EQ(fit.toFrames, kST3MostFrames);
    EXPECT_EQ(fit.writtenFrames, kST3MostFrames);
    EXPECT_NEAR(fit.toC2Speed, 44100.0 * fit.toFrames / 132300, 1.0);
    ASSERT_TRUE(fit.loop.has_value());
    EXPECT_NEAR(fit.loop->begin, loop.begin * fit.Ratio(), 1.0);
    EXPECT_NEAR(fit.loop->end, loop.end * fit.Ratio(), 1.0);
    EXPECT_EQ(fit.loop->kind, TLoopKind::kForward);
    EXPECT_EQ(ST3FitNotes(fit),
              std::vector<std::string>{"resampled 44100 -> 21333 Hz to fit 64,000 bytes"});
}

TEST(ST3FitPlan, AFastSampleSlowsToASpeedScreamTracker3Plays) {
    const TST3Fit fit = PlanST3Fit(10000, 96000, std::nullopt);
    EXPECT_LE(fit.toC2Speed, kST3MostC2Speed);
    EXPECT_NEAR(fit.toC2Speed, 96000.0 * fit.toFrames / 10000, 1.0);
    // No shorter than the limit needs.
    EXPECT_GT(96000.0 * (fit.toFrames + 1) / 10000, kST3MostC2Speed);
    EXPECT_EQ(ST3FitNotes(fit).size(), 1u);
}

TEST(ST3FitPlan, ASampleThatFitsIsLeftAsItIs) {
    for (const std::uint32_t frames : {1u, 30000u, kST3MostFrames})
        for (const std::uint32_t speed : {0u, 8363u, kST3MostC2Speed}) {
            const TSampleLoop loop{10, frames, TLoopKind::kForward};
            const TST3Fit fit = PlanST3Fit(frames, speed, loop);
            EXPECT_FALSE(fit.Resampled()) << frames << " at " << speed;
            EXPECT_EQ(fit.toFrames, frames);
            EXPECT_EQ(fit.toC2Speed, speed);
            EXPECT_EQ(fit.loop, std::optional<TSampleLoop>(loop));
            EXPECT_TRUE(ST3FitNotes(fit).empty());
        }
}

// Takes every frame at the position the ratio gives, as it is.
bool NearestFrames(std::span<const float> input, double ratio, std::vector<float>& output,
                   std::string&) {
    const auto frames = static_cast<std::size_t>(std::lround(input.size() * ratio));
    for (std::size_t i = 0; i < frames; ++i)
        output.push_back(input[std::min(input.size() - 1, static_cast<std::size_t>(i / ratio))]);
    return true;
}

std::vector<float> Ramp(std::size_t frames) {
    std::vector<float> ramp;
    for (std::size_t i = 0; i < frames; ++i) ramp.push_back(static_cast<float>(i) / frames);
    return ramp;
}

TEST(ST3FitApply, APingPongLoopIsWrittenOutWhereItFits) {
    const TST3Fit fit = PlanST3Fit(20000, 22050, TSampleLoop{1000, 5000, TLoopKind::kPingPong});
    ASSERT_TRUE(fit.loop.has_value());
    // There and back: 4000 frames, then 3998 without either end again.
    EXPECT_EQ(*fit.loop, (TSampleLoop{1000, 8998, TLoopKind::kForward}));
    const std::vector<float> ramp = Ramp(20000);
    std::vector<float> out;
    std::string reason;
    ASSERT_TRUE(ApplyST3Fit(fit, ramp, NearestFrames, out, reason));
    ASSERT_EQ(out.size(), fit.writtenFrames);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(out[i], ramp[i]);
    for (std::size_t j = 0; j < 3998; ++j) ASSERT_EQ(out[5000 + j], ramp[4998 - j]) << j;
}

TEST(ST3FitApply, APingPongLoopTooLongToWriteOutStays) {
    const TST3Fit fit = PlanST3Fit(132300, 44100, TSampleLoop{0, 132300, TLoopKind::kPingPong});
    ASSERT_TRUE(fit.loop.has_value());
    EXPECT_EQ(fit.loop->kind, TLoopKind::kPingPong);
    EXPECT_EQ(fit.writtenFrames, kST3MostFrames);
    EXPECT_EQ(ST3FitNotes(fit).size(), 2u);
}

TEST(ST3FitApply, ResampledDataHaveTheLengthOfThePlan) {
    const TST3Fit fit = PlanST3Fit(132301, 44100, std::nullopt);
    std::vector<float> out;
    std::string reason;
    // A resampler a frame short and one a frame long both give the plan's
    // length.
    for (const int more : {-1, 1}) {
        auto resampler = [&](std::span<const float> input, double ratio, std::vector<float>& output,
                             std::string& why) {
            NearestFrames(input, ratio, output, why);
            output.resize(static_cast<std::size_t>(static_cast<long>(output.size()) + more));
            return true;
        };
        ASSERT_TRUE(ApplyST3Fit(fit, Ramp(132301), resampler, out, reason));
        EXPECT_EQ(out.size(), fit.toFrames);
    }
    auto failing = [](std::span<const float>, double, std::vector<float>& output,
                      std::string& why) {
        output.push_back(0);
        why = "libsamplerate is not installed";
        return false;
    };
    EXPECT_FALSE(ApplyST3Fit(fit, Ramp(132301), failing, out, reason));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reason, "libsamplerate is not installed");
}

// A sample without data (no buffer at all) has nothing to fit: whatever it
// was, and with either option, it comes out as an empty 8-bit mono sample.
TEST(ST3FitSample, ASampleWithoutDataIsLeftWithout) {
    for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}})
        for (const TNarrowOptions options : {TNarrowOptions{}, TNarrowOptions{.normalize = true},
                                             TNarrowOptions{.dither = true}}) {
            TSMPFile sample;
            sample.description.bits = bits;
            sample.description.channels = bits == 8 ? 1 : 2;
            sample.description.rate = 96000;
            TLevelChange change;
            std::vector<std::string> notes;
            std::string reason;
            EXPECT_TRUE(FitToST3(sample, options, change, notes, reason)) << reason;
            EXPECT_EQ(sample.buffer, nullptr);
            EXPECT_TRUE(sample.description.IsMono8());
            EXPECT_TRUE(notes.empty());
        }
}

}  // namespace
