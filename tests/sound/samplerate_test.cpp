#include "sound/resampling/samplerate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr double kHz = 1000;
constexpr double kOmega = 2 * std::numbers::pi * kHz / 8000;  // radians per input frame at 8000 Hz

// A 1 kHz sine at 8000 Hz as floats, and the same sine at any input position.
std::vector<float> Sine(std::size_t frames) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(kOmega * static_cast<double>(i)));
    return samples;
}
double SineAt(double position) { return 0.5 * std::sin(kOmega * position); }

// The largest gap between `output[k]` and the sine at `positions[k]`, from
// the frame `from` on: the start, where the filter still sees the silence
// before the input, rings.
double WorstError(const std::vector<float>& output, const std::vector<double>& positions,
                  std::size_t from) {
    double worst = 0;
    for (std::size_t k = from; k < output.size() && k < positions.size(); ++k)
        worst = std::max(worst, std::abs(output[k] - SineAt(positions[k])));
    return worst;
}

// What the live player relies on: a new ratio given to Process glides there
// over the call's output frames, SetRatio jumps, and the input position runs
// on across both without a break.
TEST(SampleRate, ANewRatioGlidesOverTheCallAndSetRatioJumps) {
    std::string reason;
    const auto resampler = TStreamResampler::Open(1, TResampleQuality::kFastest, reason);
    ASSERT_TRUE(resampler) << reason;
    EXPECT_EQ(resampler->Channels(), 1u);
    const std::vector<float> input = Sine(20000);
    long fed = 0;
    std::vector<float> output;
    std::vector<double> positions;
    double position = 0;
    // Calls of `frames` output frames at `ratio`; the positions libsamplerate
    // is documented to read them at, the glide from `from` to `ratio`
    // included (each frame's own ratio steps the position to the next).
    auto run = [&](long frames, double from, double ratio) {
        std::vector<float> piece(static_cast<std::size_t>(frames));
        long made = 0;
        while (made < frames) {
            TStreamResampler::TProgress progress;
            ASSERT_EQ(resampler->Process(input.data() + fed, 4096, piece.data() + made,
                                         frames - made, ratio, false, progress),
                      0);
            fed += progress.inputUsed;
            made += progress.outputMade;
            ASSERT_EQ(made, frames) << "the input offered is more than enough";
        }
        output.insert(output.end(), piece.begin(), piece.end());
        for (long g = 0; g < frames; ++g) {
            positions.push_back(position);
            position += 1 / (from + static_cast<double>(g) * (ratio - from) / frames);
        }
    };
    run(1000, 2.0, 2.0);
    run(500, 2.0, 3.0);  // glides from 2 to 3 over these 500 frames
    const double reached = 2.0 + 499.0 / 500;
    run(500, reached, reached);
    ASSERT_EQ(resampler->SetRatio(1.5), 0);
    run(1000, 1.5, 1.5);  // at 1.5 from the first frame on
    // 2e-3 is 54 dB down: the fastest converter holds 97 dB within its band.
    EXPECT_LT(WorstError(output, positions, 100), 2e-3);

    TStreamResampler::TProgress progress;
    const int error =
        resampler->Process(input.data(), 10, output.data(), 10, 1000.0, false, progress);
    EXPECT_NE(error, 0) << "ratios beyond 256 are refused";
    EXPECT_FALSE(TStreamResampler::ErrorText(error).empty());
}

// Without libsamplerate (here: a soname that does not exist) every call says
// why, and the program goes on.
TEST(SampleRate, WithoutTheLibraryEveryCallSaysItIsNotInstalled) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseSampleRateLibrary("libkestrelle-test-no-such-library.so.0");
            const std::string missing = "libsamplerate is not installed";
            std::string reason;
            const bool openFails =
                !TStreamResampler::Open(2, TResampleQuality::kFastest, reason) && reason == missing;
            std::exit(ResamplerUnavailable() == missing && openFails ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
