// Shaped dither: the same bytes as a step-by-step error feedback loop in any
// pieces, and what it does to a quiet sine narrowed from 16 to 8 bits,
// measured against plain rounding and against sox's TPDF dither of the same
// file. 8-bit sources pass through untouched.
#include "sound/narrowing/dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "sound/formats/sampleload.h"
#include "sound/narrowing/normalize.h"
#include "support/fixtures.h"
#include "support/soundmeasure.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

double NextNoise(TTriangularNoise& noise) {
    std::int32_t value = 0;
    noise.Next(&value, 1);
    return value;
}

// The feedback loop as it is usually written: take the last total error
// off, add the noise, round half up, and keep what the rounding (with the
// noise) changed. Whole steps before the first value that is not one pass
// as they are, with their noise unused.
Bytes FeedbackLoop(const std::vector<std::int16_t>& steps, std::uint32_t gain, std::uint64_t key) {
    TTriangularNoise noise(key);
    const double step = kDitherStep;
    double error = 0;
    bool started = false;
    Bytes out;
    for (const std::int16_t value : steps) {
        const double scaled = static_cast<double>(value) * gain;
        const double d = NextNoise(noise);
        started = started || std::fmod(scaled, step) != 0;
        const double wanted = scaled - error;
        const double rounded = started ? std::floor((wanted + d) / step + 0.5) : scaled / step;
        if (started) error = rounded * step - wanted;
        out.push_back(static_cast<std::uint8_t>(std::clamp(rounded, -128.0, 127.0) + 128));
    }
    return out;
}

TEST(ShapedDither, IsErrorFeedbackAndGivesTheSameBytesInAnyPieces) {
    // Leading whole steps, then noise over the whole range at unity gain
    // and over a quarter of it at four times that (both reach full scale, so
    // that clipping is met too).
    struct Case {
        std::uint32_t gain;
        int range;
    };
    for (const Case c : {Case{kUnityGain, 32768}, Case{4 * kUnityGain, 8192}}) {
        std::vector<std::int16_t> steps = {0, 0, 256, -512};
        std::uint32_t state = 7;
        while (steps.size() < 5000) {
            state = state * 1664525u + 1013904223u;
            steps.push_back(
                static_cast<std::int16_t>(static_cast<int>(state >> 8) % (2 * c.range) - c.range));
        }
        steps[10] = steps[11] = static_cast<std::int16_t>(c.range - 1);
        steps[20] = steps[21] = static_cast<std::int16_t>(-c.range);
        const std::uint64_t key = 0x1234;
        const Bytes expected = FeedbackLoop(steps, c.gain, key);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{256}, steps.size()}) {
            TShapedDither dither(key);
            Bytes out(steps.size());
            for (std::size_t at = 0; at < steps.size(); at += piece)
                dither.Narrow(steps.data() + at, std::min(piece, steps.size() - at), c.gain,
                              out.data() + at, 1);
            EXPECT_EQ(out, expected) << "gain " << c.gain << ", in pieces of " << piece;
        }
    }
}

// The noise is what dither.h says it is: 32 xorshift32 generators (shifts 13,
// 17 and 5) taken in turn, each seeded with the top half of SplitMix64's
// finaliser of the key plus its lane, each value the difference of the
// halves of one output in units of 2^-16 of a step. Every --dither run of a
// sample gives the bytes of this sequence, so a change to it shows here.
std::vector<std::int32_t> ReferenceNoise(std::uint64_t key, std::size_t count) {
    std::uint32_t lanes[32];
    for (std::uint64_t lane = 0; lane < 32; ++lane) {
        std::uint64_t z = key + lane;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        lanes[lane] = static_cast<std::uint32_t>(z >> 32);
        if (lanes[lane] == 0) lanes[lane] = 0x9E3779B9u;
    }
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; values.size() < count; i = (i + 1) % 32) {
        std::uint32_t& x = lanes[i];
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        values.push_back(
            (static_cast<std::int32_t>(x & 0xFFFF) - static_cast<std::int32_t>(x >> 16)) *
            (kDitherStep >> 16));
    }
    return values;
}

TEST(TriangularNoise, IsTheDocumentedGeneratorWithATriangularSpread) {
    constexpr std::size_t kCount = 1 << 20;
    for (const std::uint64_t key : {std::uint64_t{0}, std::uint64_t{0x1234}, ~std::uint64_t{0}}) {
        TTriangularNoise noise(key);
        std::vector<std::int32_t> values(kCount);
        noise.Next(values.data(), 7);  // taken in uneven pieces, as a narrowing takes them
        noise.Next(values.data() + 7, kCount - 7);
        ASSERT_EQ(values, ReferenceNoise(key, kCount)) << "key " << key;

        // Within a step either way, centred, with the variance of the sum of
        // two uniform values (a sixth of a step squared, against a third
        // or a twelfth for one uniform value as wide or half as wide), and
        // three quarters of it within half a step.
        double sum = 0, squares = 0;
        std::size_t near = 0;
        for (const std::int32_t value : values) {
            ASSERT_LT(std::abs(value), kDitherStep);
            const double steps = static_cast<double>(value) / kDitherStep;
            sum += steps;
            squares += steps * steps;
            near += std::abs(steps) < 0.5;
        }
        EXPECT_NEAR(sum / kCount, 0, 0.005);
        EXPECT_NEAR(squares / kCount, 1.0 / 6, 0.005);
        EXPECT_NEAR(static_cast<double>(near) / kCount, 0.75, 0.005);
    }
}

// The build for any processor and the one for AVX2 give the same bytes,
// wherever this processor runs the second.
TEST(ShapedDither, EveryBuildGivesTheSameBytes) {
    std::vector<std::int16_t> steps;
    std::uint32_t state = 11;
    while (steps.size() < 20000) {
        state = state * 1664525u + 1013904223u;
        steps.push_back(static_cast<std::int16_t>(state >> 16));
    }
    const auto narrowed = [&](TDitherBuild build, std::uint32_t gain, std::size_t stride) {
        TShapedDither dither(0x5EED, build);
        Bytes out(steps.size() * stride);
        for (std::size_t at = 0; at < steps.size(); at += 999)
            dither.Narrow(steps.data() + at, std::min<std::size_t>(999, steps.size() - at), gain,
                          out.data() + at * stride, stride);
        return out;
    };
    if (!CanRunDitherBuild(TDitherBuild::kAVX2))
        std::cout << "this processor runs no AVX2: only the plain build is checked\n";
    for (const TDitherBuild build : {TDitherBuild::kBest, TDitherBuild::kAVX2}) {
        if (!CanRunDitherBuild(build)) continue;
        for (const std::uint32_t gain : {kUnityGain, kUnityGain * 3 / 2})
            for (const std::size_t stride : {std::size_t{1}, std::size_t{2}})
                EXPECT_EQ(narrowed(build, gain, stride),
                          narrowed(TDitherBuild::kPlain, gain, stride))
                    << "build " << static_cast<int>(build) << ", gain " << gain << ", stride "
                    << stride;
        std::vector<std::int32_t> values(5000);
        TTriangularNoise(9, build).Next(values.data(), values.size());
        EXPECT_EQ(values, ReferenceNoise(9, values.size()));
    }
}

constexpr double kRate = 22050;
constexpr double kTone = 441;  // 50 samples a cycle
constexpr double kMaxHarmonicDbc = -45;

// A sine at `dbfs` in 16 bits, 20 seconds at 22050 Hz: long enough that the
// noise in one frequency bin lies well below the harmonics looked for.
std::vector<int> Sine16(double dbfs) {
    const double amplitude = 32768 * std::pow(10.0, dbfs / 20);
    std::vector<int> samples;
    for (int n = 0; n < 20 * static_cast<int>(kRate); ++n)
        samples.push_back(static_cast<int>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * kTone * n / kRate))));
    return samples;
}

// The 8-bit data of a load of `path` for a .smp, as the options say.
Bytes Loaded(const std::string& path, std::uint8_t type, TNarrowOptions options) {
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, 22050);
    purpose.options = options;
    const auto file = LoadSample(path, type, purpose);
    EXPECT_TRUE(file->valid) << path;
    EXPECT_EQ(file->description.bits, 8);
    return file->buffer != nullptr ? BufferBytes(*file->buffer) : Bytes{};
}

// What 8-bit bytes are short of the 16-bit samples, in 8-bit steps.
std::vector<double> ErrorInSteps(const Bytes& narrowed, const std::vector<int>& samples) {
    std::vector<double> error;
    for (std::size_t i = 0; i < samples.size(); ++i)
        error.push_back((narrowed.at(i) - 128) - samples[i] / 256.0);
    return error;
}

double WorstHarmonicDbc(const Bytes& narrowed) {
    std::vector<double> signal;
    for (std::uint8_t byte : narrowed) signal.push_back(byte - 128);
    const double fundamental = ToneAmplitude(signal, kTone / kRate);
    double worst = 0;
    for (int k = 2; k * kTone < kRate / 2; ++k)
        worst = std::max(worst, ToneAmplitude(signal, k * kTone / kRate));
    return 2 * Decibels(worst / fundamental);
}

class DitheredSine : public ::testing::Test {
protected:
    void SetUp() override {
        samples = Sine16(-36);
        WriteBytes(source, Wav(Pcm(22050, 16, 1), Pcm16(samples)));
        dithered = Loaded(source, kTypeWav, {.dither = true});
    }

    TempDir dir;
    std::string source = dir.File("sine.wav");
    std::vector<int> samples;
    Bytes dithered;
};

TEST_F(DitheredSine, HasNoHarmonicsAndNoDC) {
    // Plain rounding turns the 2-step sine into a buzz of harmonics.
    const double plainDbc = WorstHarmonicDbc(Loaded(source, kTypeWav, {}));
    EXPECT_GT(plainDbc, -30);
    const double ditheredDbc = WorstHarmonicDbc(dithered);
    EXPECT_LE(ditheredDbc, kMaxHarmonicDbc) << "plain rounding: " << plainDbc << " dBc";

    const std::vector<double> error = ErrorInSteps(dithered, samples);
    double sum = 0;
    for (double e : error) sum += e;
    EXPECT_LT(std::abs(sum / static_cast<double>(error.size())), 0.05);
}

TEST_F(DitheredSine, LeavesLessErrorBelow4kHzThanSoxDither) {
    // sox's dither effect without options is plain TPDF; -R makes it
    // repeatable, so this test gives the same figures on every run.
    const std::string theirs = dir.File("sox.wav");
    const std::string command = "sox -R '" + source + "' -b 8 '" + theirs + "' dither";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (scripts/install-deps installs sox)";
    const Bytes soxBytes = Loaded(theirs, kTypeWav, {});

    const double ours = BandPower(ErrorInSteps(dithered, samples), kRate, 0, 4000);
    const double sox = BandPower(ErrorInSteps(soxBytes, samples), kRate, 0, 4000);
    // As dBFS, full scale being 128 steps.
    EXPECT_LE(Decibels(ours / sox), -3)
        << "ours " << Decibels(ours / (128.0 * 128.0)) << " dBFS, sox "
        << Decibels(sox / (128.0 * 128.0)) << " dBFS";
    // sox's dither removes the harmonics too: the comparison is between
    // equals in that.
    EXPECT_LE(WorstHarmonicDbc(soxBytes), kMaxHarmonicDbc);
}

TEST_F(DitheredSine, GivesTheSameBytesEveryTimeAndOtherNoiseForAnotherSample) {
    EXPECT_EQ(Loaded(source, kTypeWav, {.dither = true}), dithered);
    // The same sine a 16-bit step louder in its first sample, and one
    // sample shorter: the key is made of the first values and the length, so
    // the noise is another one throughout either way.
    std::vector<int> changed = samples;
    changed[0] += 1;
    const std::string other = dir.File("other.wav");
    WriteBytes(other, Wav(Pcm(22050, 16, 1), Pcm16(changed)));
    std::vector<int> shorter(samples.begin(), samples.end() - 1);
    const std::string cut = dir.File("cut.wav");
    WriteBytes(cut, Wav(Pcm(22050, 16, 1), Pcm16(shorter)));
    for (const std::string& path : {other, cut}) {
        const Bytes otherBytes = Loaded(path, kTypeWav, {.dither = true});
        std::size_t differing = 0;
        for (std::size_t i = 1; i + 1 < dithered.size(); ++i)
            differing += otherBytes[i] != dithered[i];
        EXPECT_GT(differing, dithered.size() / 4) << path;
    }
}

// 8-bit sources have nothing to round: dither leaves their bytes, in every
// file type, and so it does for 8-bit stereo whose channels are alike.
TEST(DitherOf8BitSources, LeavesTheBytesAsTheyAre) {
    TempDir dir;
    const Bytes data = PatternBytes(70000);
    std::vector<int> dualMono;
    for (std::uint8_t byte : data) dualMono.insert(dualMono.end(), 2, byte - 128);
    struct Case {
        const char* name;
        std::uint8_t type;
        Bytes file;
    };
    const Case cases[] = {
        {"mono.wav", kTypeWav, Wav(Mono8(22050), data)},
        {"mono.sam", kTypeSam, Sam(data)},
        {"mono.smp", kTypeSmp, WrittenSmp("MONO.SMP", "mono", 22050, data)},
        {"dualmono.wav", kTypeWav, Wav(Pcm(22050, 8, 2), Pcm8(dualMono))},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File(c.name), c.file);
        EXPECT_EQ(Loaded(dir.File(c.name), c.type, {.dither = true}), data) << c.name;
    }
}

}  // namespace
