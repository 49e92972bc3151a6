// Changing the rate of a whole sound with libsoxr: the same sound at the new
// rate, the filter's pass band and stop band measured on tones, pieces that
// give what the whole gives, and a system without the library.
#include "sound/resampling/rateconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "support/soundmeasure.h"

namespace {

std::vector<float> Tone(double hz, double rate, std::size_t frames, double amplitude = 0.5) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return samples;
}

// The amplitude of `hz` in `samples` at `rate`, away from the filter's
// ringing at both ends: the middle `seconds`, a whole number of cycles long.
double AmplitudeOf(const std::vector<float>& samples, double rate, double hz, double seconds) {
    const auto length = static_cast<std::size_t>(seconds * rate);
    const std::size_t from = (samples.size() - length) / 2;
    const std::vector<double> middle(samples.begin() + static_cast<long>(from),
                                     samples.begin() + static_cast<long>(from + length));
    return ToneAmplitude(middle, hz / rate);
}

// A band-limited converter turns a sine into the same sine read at the new
// positions (input frame k / ratio for output k), to within its noise floor.
TEST(RateConverter, AWholeRunIsTheSameSoundAtTheNewRate) {
    constexpr double kOmega = 2 * std::numbers::pi * 1000 / 8000;
    const std::vector<float> input = Tone(1000, 8000, 8000);
    for (const double ratio : {44100.0 / 8000, 0.75}) {
        SCOPED_TRACE(ratio);
        std::vector<float> output{1.0f};
        std::string reason;
        ASSERT_TRUE(ResampleBest(input, 1, ratio, output, reason)) << reason;
        EXPECT_NEAR(static_cast<double>(output.size()), 8000 * ratio, 1.0);
        double worst = 0;
        for (std::size_t k = static_cast<std::size_t>(200 * ratio);
             k < output.size() - static_cast<std::size_t>(200 * ratio); ++k)
            worst = std::max(worst, std::abs(output[k] - 0.5 * std::sin(kOmega * k / ratio)));
        // 1e-4 of full scale is 80 dB down.
        EXPECT_LT(worst, 1e-4);
    }
    std::vector<float> output;
    std::string reason;
    EXPECT_FALSE(ResampleBest(std::vector<float>{0.1f, -0.1f, 0.2f}, 2, 2.0, output, reason));
    EXPECT_EQ(reason, "the samples are not whole frames");
}

// Down to 8000 Hz and up from it: a tone at 90% of the 4 kHz Nyquist frequency
// comes through as it was; a tone above it, whose alias (down) or image (up)
// would fall back below it, is at least 96 dB under it.
TEST(RateConverter, ThePassBandReaches90PercentAndTheStopBandIs96DecibelsDown) {
    const struct {
        double from, to;
        double hz;       // the tone fed in
        double heardAt;  // where it is heard after the conversion
        bool passes;
    } cases[] = {
        {48000, 8000, 3600, 3600, true},
        {48000, 8000, 5000, 3000, false},  // its alias
        {48000, 8000, 4150, 3850, false},  // just past the Nyquist frequency
        {8000, 44100, 3600, 3600, true},
        {8000, 44100, 3600, 4400, false},  // its image above 4 kHz
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " Hz, tone at " +
                     std::to_string(c.hz));
        const std::vector<float> input = Tone(c.hz, c.from, static_cast<std::size_t>(c.from));
        std::vector<float> output;
        std::string reason;
        ASSERT_TRUE(ResampleBest(input, 1, c.to / c.from, output, reason)) << reason;
        const double amplitude = AmplitudeOf(output, c.to, c.heardAt, 0.5);
        const double gain = 20 * std::log10(amplitude / 0.5);
        if (c.passes)
            EXPECT_NEAR(gain, 0, 0.1);
        else
            EXPECT_LT(gain, -96);
    }
}

// A sound fed in pieces of any sizes comes out as it does fed whole, and the
// frames made in all are the input's times the ratio.
TEST(RateConverter, PiecesGiveWhatTheWholeGives) {
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(2 * 100000);  // stereo
    for (float& sample : input) sample = noise(generator);
    std::vector<float> whole;
    std::string reason;
    ASSERT_TRUE(ResampleBest(input, 2, 6400.0 / 44100, whole, reason)) << reason;

    const auto converter = TRateConverter::Open(44100, 6400, 2, reason);
    ASSERT_TRUE(converter) << reason;
    std::vector<float> pieces;
    std::uniform_int_distribution<std::size_t> size(0, 30000);
    for (std::size_t at = 0; at < input.size() / 2;) {
        const std::size_t frames = std::min(size(generator), input.size() / 2 - at);
        ASSERT_TRUE(converter->Feed({input.data() + 2 * at, 2 * frames}, pieces, reason));
        at += frames;
    }
    ASSERT_TRUE(converter->Finish(pieces, reason));
    EXPECT_EQ(pieces.size(), 2u * std::lround(100000 * 6400.0 / 44100));
    EXPECT_EQ(pieces, whole);
}

// Without libsoxr (here: a soname that does not exist) every call says why.
TEST(RateConverter, WithoutTheLibraryEveryCallSaysItIsNotInstalled) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseSoxrLibrary("libkestrelle-test-no-such-library.so.0");
            const std::string missing = "libsoxr is not installed";
            std::string reason;
            const bool openFails =
                !TRateConverter::Open(44100, 8000, 1, reason) && reason == missing;
            std::vector<float> output{1.0f};
            reason.clear();
            const bool wholeFails =
                !ResampleBest(std::vector<float>(100, 0.1f), 1, 2.0, output, reason) &&
                reason == missing && output.empty();
            std::exit(RateConverterUnavailable() == missing && openFails && wholeFails ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
