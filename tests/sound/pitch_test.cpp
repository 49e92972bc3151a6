#include "sound/analysis/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "support/tones.h"

namespace {

using tones::Wave;

std::unique_ptr<TBigBuffer> BufferOf(const Bytes& bytes) {
    return std::unique_ptr<TBigBuffer>(NewBuffer(bytes));
}

TSampleDescription Description(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels) {
    TSampleDescription description;
    description.rate = rate;
    description.bits = bits;
    description.channels = channels;
    return description;
}

// The pitch of `samples` loaded as a buffer of `bits` and `channels` at `rate`.
std::optional<TPitch> PitchOf(const std::vector<float>& samples, std::uint32_t rate,
                              std::uint16_t bits = 16, std::uint16_t channels = 1) {
    const auto buffer =
        BufferOf(bits == 8 ? tones::Pcm8(samples, channels) : tones::Pcm16(samples, channels));
    return FindPitch(*buffer, Description(rate, bits, channels));
}

double CentsBetween(double found, double expected) { return 1200 * std::log2(found / expected); }

class PitchAtRate : public ::testing::TestWithParam<std::uint32_t> {};

// From A1 to 2 kHz, three waveforms with noise 20 dB under the tone, in 8-bit
// mono, 16-bit mono and 16-bit stereo buffers in turn.
TEST_P(PitchAtRate, TonesAreFoundWithinFiveCents) {
    const std::uint32_t rate = GetParam();
    const double frequencies[] = {55, 110, 261.63, 440, 987.77, 2000};
    const Wave waves[] = {Wave::kSine, Wave::kSawtooth, Wave::kSquare};
    const struct { std::uint16_t bits, channels; } layouts[] = {{8, 1}, {16, 1}, {16, 2}};
    int layout = 0;
    for (double hz : frequencies) {
        for (Wave wave : waves) {
            const auto [bits, channels] = layouts[layout++ % 3];
            SCOPED_TRACE(std::string(tones::WaveName(wave)) + " at " + std::to_string(hz) +
                         " Hz, " + std::to_string(bits) + "-bit, " + std::to_string(channels) +
                         " channel(s)");
            const auto samples = tones::Tone(wave, hz, rate, 1.0, 0.5, 0.035);
            const std::optional<TPitch> pitch = PitchOf(samples, rate, bits, channels);
            ASSERT_TRUE(pitch.has_value());
            EXPECT_NEAR(CentsBetween(pitch->hz, hz), 0, 5) << pitch->hz << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchAtRate, ::testing::Values(8000, 11025, 22050, 44100, 48000));

// Above the top of a piano a tone is found at its own period, up to near the
// Nyquist frequency; not at twice the period, an octave below (5 kHz had
// been named 2.5 kHz).
TEST(Pitch, TonesAboveFourKilohertzAreFoundAtTheirOwnPitch) {
    const struct {
        std::uint32_t rate;
        double hz;
    } cases[] = {{44100, 4500}, {44100, 5000}, {48000, 8000}, {44100, 12000},
                 {22050, 7000}, {11025, 4400}, {8000, 3500}};
    for (const auto& c : cases)
        for (Wave wave : {Wave::kSine, Wave::kSawtooth}) {
            SCOPED_TRACE(std::string(tones::WaveName(wave)) + " at " + std::to_string(c.hz) +
                         " Hz, rate " + std::to_string(c.rate));
            const std::optional<TPitch> pitch =
                PitchOf(tones::Tone(wave, c.hz, c.rate, 1.0, 0.5, 0.02), c.rate);
            ASSERT_TRUE(pitch.has_value());
            EXPECT_NEAR(CentsBetween(pitch->hz, c.hz), 0, 5) << pitch->hz << " Hz";
        }
}

// The classic failures of period detection: the octave above taken for a tone
// whose second harmonic is the strongest; the octave below (twice the period
// fits a periodic sound as well as the period does) for a sound whose periods
// differ a little, for a bright tone whose narrow dip falls between two lags
// of its own rate, and for a sound that dies away.
TEST(Pitch, NoOctaveErrors) {
    auto decaying = [](std::vector<float> samples, double rate, double seconds) {
        for (std::size_t t = 0; t < samples.size(); ++t)
            samples[t] *= static_cast<float>(std::exp(-static_cast<double>(t) / rate / seconds));
        return samples;
    };
    // A faint tone an octave below: every other period differs slightly.
    auto withSubharmonic = [](double hz, double rate) {
        auto samples = tones::Tone(Wave::kSawtooth, hz, rate, 1.0, 0.5);
        const auto below = tones::Tone(Wave::kSine, hz / 2, rate, 1.0, 0.03);
        for (std::size_t t = 0; t < samples.size(); ++t) samples[t] += below[t];
        return samples;
    };
    // Harmonics of equal strength up to 0.4 of the rate, like a pulse train.
    auto bright = [](double hz, double rate) {
        const auto count = static_cast<std::size_t>(0.4 * rate / hz);
        return tones::Harmonics(std::vector<double>(count, 1.0 / count), hz, rate, 1.0);
    };
    const struct {
        const char* name;
        std::vector<float> samples;
        std::uint32_t rate;
        double hz;
    } cases[] = {
        // Fundamental 12 dB under the second harmonic.
        {"StrongSecondHarmonic", tones::Harmonics({0.1, 0.4, 0.2, 0.1}, 196, 22050, 1.0), 22050,
         196},
        {"FaintSubharmonic", withSubharmonic(330, 22050), 22050, 330},
        {"BrightTone", bright(600, 44100), 44100, 600},
        {"BrightHighTone", bright(1884.1, 44100), 44100, 1884.1},
        {"DecayingPluck",
         decaying(tones::Tone(Wave::kSawtooth, 147, 22050, 1.5, 0.8, 0.01), 22050, 0.3), 22050,
         147},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TPitch> pitch = PitchOf(c.samples, c.rate);
        ASSERT_TRUE(pitch.has_value());
        EXPECT_NEAR(CentsBetween(pitch->hz, c.hz), 0, 5) << pitch->hz << " Hz";
    }
}

TEST(Pitch, SoundsWithoutAClearPitchHaveNone) {
    constexpr std::uint32_t kRate = 44100;
    std::vector<float> click(kRate / 2, 0.0f);
    click[kRate / 4] = 0.9f;
    std::vector<float> snare = tones::WhiteNoise(kRate / 2, 0.4);
    const auto body = tones::Tone(Wave::kSine, 180, kRate, 0.5, 0.3);
    for (std::size_t t = 0; t < snare.size(); ++t)
        snare[t] = static_cast<float>((snare[t] + body[t]) * std::exp(-double(t) / (0.08 * kRate)));
    // A glide over two octaves, 220 to 880 Hz: a pitch, but never one.
    std::vector<float> glide(kRate);
    double phase = 0;
    for (std::size_t t = 0; t < glide.size(); ++t) {
        phase += 2 * std::numbers::pi * 220 * std::exp2(2.0 * double(t) / kRate) / kRate;
        glide[t] = static_cast<float>(0.5 * std::sin(phase));
    }
    // A whistle gliding down, then a hum 24 dB under it for twice as long.
    std::vector<float> glideThenHum(glide.begin(), glide.begin() + kRate / 4);
    const auto hum = tones::Tone(Wave::kSine, 50, kRate, 0.5, 0.03);
    glideThenHum.insert(glideThenHum.end(), hum.begin(), hum.end());
    // Three notes one after the other.
    std::vector<float> tune;
    for (double hz : {330.0, 415.0, 494.0}) {
        const auto note = tones::Tone(Wave::kSawtooth, hz, kRate, 0.3, 0.5);
        tune.insert(tune.end(), note.begin(), note.end());
    }
    const struct {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        {"WhiteNoise", tones::WhiteNoise(kRate, 0.3)},
        {"GlideThenAQuietHum", glideThenHum},
        {"Tune", tune},
        {"Click", click},
        {"Silence", std::vector<float>(kRate, 0.0f)},
        {"SnareDrum", snare},
        {"Glide", glide},
        {"TooShortForAPeriod", tones::Tone(Wave::kSine, 440, kRate, 0.0001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TPitch> pitch = PitchOf(c.samples, kRate);
        EXPECT_FALSE(pitch.has_value()) << pitch->hz << " Hz";
    }
    EXPECT_FALSE(PitchOf(tones::Tone(Wave::kSine, 440, kRate, 1.0), 0).has_value())
        << "no rate, no pitch";
}

// A tracker's chip sample: one period of a square, 32 frames, looped. It is
// heard (and so measured) as the tone its loop makes.
TEST(Pitch, ASingleCycleLoopIsHeardAsItsTone) {
    Bytes cycle(32);
    for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = i < 16 ? 0xC0 : 0x40;
    const auto buffer = BufferOf(cycle);
    TSampleDescription description = TSampleDescription::Mono8(8363);
    EXPECT_FALSE(FindPitch(*buffer, description).has_value()) << "one period alone is no pitch";

    description.loop = TSampleLoop{0, 32};
    const std::optional<TPitch> pitch = FindPitch(*buffer, description);
    ASSERT_TRUE(pitch.has_value());
    EXPECT_NEAR(pitch->hz, 8363.0 / 32, 0.01);
    EXPECT_EQ(pitch->note, "C4");
    EXPECT_EQ(pitch->tunedRate, 8372u);  // 8363 × 261.626 / 261.344
}

// What `info` relies on to stay quick on a huge file: the sample's first
// PitchFrames(rate) frames give the same pitch as the whole, whether its loop
// lies within them or beyond them.
TEST(Pitch, TheFirstPitchFramesAreEnough) {
    constexpr std::uint32_t kRate = 11025;
    // Five seconds: a tone, another from 1.5 s on, a third from 3 s on.
    std::vector<float> samples = tones::Tone(Wave::kSawtooth, 220, kRate, 1.5, 0.5);
    for (double hz : {330.0, 440.0}) {
        const auto part = tones::Tone(Wave::kSawtooth, hz, kRate, hz == 330 ? 1.5 : 2.0, 0.5);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    const std::size_t head = PitchFrames(kRate);
    ASSERT_EQ(head, 2u * kRate);
    const Bytes bytes = tones::Pcm16(samples);
    const auto whole = BufferOf(bytes);
    const auto first = BufferOf(Bytes(bytes.begin(), bytes.begin() + 2 * static_cast<long>(head)));
    const TSampleLoop loops[] = {{kRate / 10, kRate / 2}, {3 * kRate, 4 * kRate}};
    for (const TSampleLoop& loop : loops) {
        SCOPED_TRACE(loop.begin);
        TSampleDescription description = Description(kRate, 16, 1);
        description.loop = loop;
        const std::optional<TPitch> fromWhole = FindPitch(*whole, description);
        const std::optional<TPitch> fromFirst = FindPitch(*first, description);
        ASSERT_TRUE(fromWhole.has_value());
        ASSERT_TRUE(fromFirst.has_value());
        EXPECT_EQ(fromFirst->hz, fromWhole->hz);
    }
}

TEST(Pitch, NamesTheNoteAndTheRateThatTunesItToAC) {
    const struct {
        double hz;
        std::uint32_t rate;
        const char* note;
        double cents;
        std::uint32_t tunedRate;
    } cases[] = {
        {440, 8000, "A4", 0, 9514},                              // the C above, 3 semitones up
        {261.6256, 8363, "C4", 0, 8363},                         // already a C
        {277.1826, 22050, "C#4", 0, 20812},                      // the C below, a semitone down
        {440 * std::exp2(0.49 / 12), 22050, "A4", 49, 25490},    // cents up to +50
        {440 * std::exp2(-0.49 / 12), 22050, "A4", -49, 26975},  // and down to -50
        {30.8677, 44100, "B0", 0, 46722},                        // the lowest note measured
        {55, 96000, "A1", 0, 57082},        // 114163 Hz would not fit: a C lower
        {3951.066, 44100, "B7", 0, 46722},  // the highest, a semitone under C8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const TPitch pitch = NamePitch(c.hz, c.rate);
        EXPECT_EQ(pitch.note, c.note);
        EXPECT_NEAR(pitch.cents, c.cents, 0.01);
        EXPECT_EQ(pitch.tunedRate, c.tunedRate);
        EXPECT_DOUBLE_EQ(pitch.hz, c.hz);
    }
}

}  // namespace
