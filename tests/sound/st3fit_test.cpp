// Fitting a sample to ScreamTracker 3: the plan's lengths, C2 speeds and
// loops, and its samples made with a stand-in resampler (every frame at the
// position the ratio gives, taken as it is), so that what is checked is the
// arithmetic and not libsoxr.
#include "sound/conversion/st3fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/formats/smp.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/narrowing/normalize.h"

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

// Takes every frame at the position the ratio gives, as it is, once it has
// seen the whole sound; `more` frames more (or fewer) than the ratio's.
class TNearestFrames final : public TMonoResampler {
public:
    TNearestFrames(double ratio, long more = 0) : ratio(ratio), more(more) {}
    bool Feed(std::span<const float> input, std::vector<float>&, std::string&) override {
        seen.insert(seen.end(), input.begin(), input.end());
        ++pieces;
        return true;
    }
    bool Finish(std::vector<float>& output, std::string&) override {
        const auto frames = std::lround(static_cast<double>(seen.size()) * ratio) + more;
        for (long i = 0; i < frames; ++i)
            output.push_back(seen[std::min(seen.size() - 1, static_cast<std::size_t>(i / ratio))]);
        return true;
    }
    int pieces = 0;

private:
    double ratio;
    long more;
    std::vector<float> seen;
};

// `samples` handed out as a sound is read, in pieces of at most `most`.
TMonoPieces PiecesOf(const std::vector<float>& samples, std::size_t most = 1000) {
    return [&samples, most, next = std::size_t{0}](std::span<float> out) mutable {
        const std::size_t count = std::min({out.size(), most, samples.size() - next});
        std::copy_n(samples.begin() + static_cast<long>(next), count, out.begin());
        next += count;
        return count;
    };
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
    ASSERT_TRUE(ApplyST3Fit(fit, PiecesOf(ramp), nullptr, out, reason));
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
    const std::vector<float> ramp = Ramp(132301);
    std::vector<float> out;
    std::string reason;
    // The whole sound reaches the resampler, piece by piece; a resampler a
    // frame short and one a frame long both give the plan's length.
    for (const long more : {-1L, 1L}) {
        TNearestFrames resampler(fit.Ratio(), more);
        ASSERT_TRUE(ApplyST3Fit(fit, PiecesOf(ramp), &resampler, out, reason));
        EXPECT_EQ(resampler.pieces, 133);
        EXPECT_EQ(out.size(), fit.toFrames);
        EXPECT_EQ(out[1000], ramp[static_cast<std::size_t>(1000 / fit.Ratio())]);
    }
    class TFailing final : public TMonoResampler {
        bool Feed(std::span<const float>, std::vector<float>& output, std::string&) override {
            output.push_back(0);
            return true;
        }
        bool Finish(std::vector<float>&, std::string& why) override {
            why = "libsoxr is not installed";
            return false;
        }
    } failing;
    EXPECT_FALSE(ApplyST3Fit(fit, PiecesOf(ramp), &failing, out, reason));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reason, "libsoxr is not installed");
}

// A sample without data (no buffer at all) fits as it is, described as the
// 8-bit mono that a .smp for ScreamTracker 3 holds.
TEST(ST3FitApply, ASampleWithoutDataFitsAsEmpty8BitMono) {
    TSMPFile sample;
    sample.description.bits = 16;
    sample.description.channels = 2;
    sample.description.rate = 96000;
    TLevelChange change;
    std::vector<std::string> notes;
    std::string reason;
    ASSERT_TRUE(FitToST3(sample, TNarrowOptions{}, change, notes, reason)) << reason;
    EXPECT_EQ(sample.buffer, nullptr);
    EXPECT_TRUE(sample.description.IsMono8());
    // 8-bit mono already, with the options that narrow what is held.
    for (const TNarrowOptions options :
         {TNarrowOptions{.normalize = true}, TNarrowOptions{.dither = true}}) {
        TSMPFile mono;
        ASSERT_TRUE(FitToST3(mono, options, change, notes, reason)) << reason;
        EXPECT_EQ(mono.buffer, nullptr);
        EXPECT_TRUE(notes.empty());
    }
}

}  // namespace
