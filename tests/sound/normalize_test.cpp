// Normalising: the gain for every possible peak, the volume that undoes it,
// and whole loads of sines for a .smp and for the sound device.
#include "sound/narrowing/normalize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sound/conversion/convert.h"
#include "sound/formats/sampleload.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Rounds a value in 16-bit steps times `gain` to `bits`, as a narrowing
// does: half up.
std::int64_t Scaled(std::int64_t value, std::uint32_t gain, unsigned bits) {
    const double steps = static_cast<double>(value) * gain / kUnityGain / (1 << (16 - bits));
    return static_cast<std::int64_t>(std::floor(steps + 0.5));
}

// Every peak there is, at both widths: one that already rounds to an end
// keeps unity; any other is raised until the end it meets first is reached
// (exactly at 8 bits, within one step at 16), and nothing is raised past an
// end.
TEST(NormalizingGain, BringsEveryPeakToFullScaleAndNoFurther) {
    for (unsigned bits : {8u, 16u}) {
        const std::int64_t top = (1 << (bits - 1)) - 1;
        const std::int64_t bottom = -top - 1;
        const std::int64_t reach = bits == 8 ? 0 : 1;
        for (std::int32_t size = 1; size <= 32768; ++size) {
            const TPeak peaks[] = {
                {std::min(size, 32767), -size}, {std::min(size, 32767), 0}, {0, -size}};
            for (const TPeak& peak : peaks) {
                const std::uint32_t gain = NormalizingGain(peak, bits);
                const std::int64_t high = Scaled(peak.highest, gain, bits);
                const std::int64_t low = Scaled(peak.lowest, gain, bits);
                const bool alreadyFull = Scaled(peak.highest, kUnityGain, bits) >= top ||
                                         Scaled(peak.lowest, kUnityGain, bits) <= bottom;
                ASSERT_EQ(gain == kUnityGain, alreadyFull) << bits << " bits, peak " << size;
                if (alreadyFull) continue;  // and clipped as without normalising
                ASSERT_GT(gain, kUnityGain);
                ASSERT_TRUE(high <= top && low >= bottom) << bits << " bits, peak " << size;
                ASSERT_TRUE(high >= top - reach || low <= bottom + reach)
                    << bits << " bits, peak " << size;
            }
        }
    }
    EXPECT_EQ(NormalizingGain({}, 8), kUnityGain) << "silence";
}

// The volume over the gain, to the nearest (halves up), at least 1.
TEST(VolumeUndoing, IsTheRoundedQuotientKeptAudible) {
    struct Case {
        std::uint8_t volume;
        double gain;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {64, 1.0, 64}, {64, 4.0, 16}, {64, 3.98, 16}, {40, 3.0, 13}, {64, 1.01, 63},
        {1, 1.5, 1},   {0, 4.0, 0},   {64, 200, 1},   {64, 0.5, 64}, {64, 1.5, 43},
        {50, 4.0, 13}, {10, 4.0, 3},  {49, 4.0, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeUndoing(c.volume, static_cast<std::uint32_t>(c.gain * kUnityGain)),
                  c.expected)
            << int{c.volume} << " / " << c.gain;
}

// A volume gives the level back as far as whole volumes of at least 1 can;
// where they fall short by half a decibel or more, the note says how far.
TEST(LevelChangeNote, SaysWhetherTheVolumeGivesTheLevelBack) {
    EXPECT_EQ(LevelChangeNote(kUnityGain, 64, 64, false), "");
    EXPECT_EQ(LevelChangeNote(4 * kUnityGain, 64, 16, true),
              "normalised: level +12.0 dB, volume 16 gives it back");
    EXPECT_EQ(LevelChangeNote(4 * kUnityGain, 64, 16, false),
              "normalised: level +12.0 dB; the file holds no volume to give it back");
    // A quiet sample at volume 1 raised by 32.5 dB: its volume stays 1.
    const auto gain = static_cast<std::uint32_t>(std::lround(42.17 * kUnityGain));
    ASSERT_EQ(VolumeUndoing(1, gain), 1);
    EXPECT_EQ(LevelChangeNote(gain, 1, 1, true),
              "normalised: level +32.5 dB, volume 1 gives back 0.0 dB of it");
    // At 64 the same gain is given back to within a rounding of the volume.
    EXPECT_EQ(LevelChangeNote(gain, 64, VolumeUndoing(64, gain), true),
              "normalised: level +32.5 dB, volume 2 gives back 30.1 dB of it");
    EXPECT_EQ(LevelChangeNote(3 * kUnityGain, 40, VolumeUndoing(40, 3 * kUnityGain), true),
              "normalised: level +9.5 dB, volume 13 gives it back");
}

// One second of 441 Hz at 22050 Hz, `dbfs` below full scale, in every channel
// at its own level (decibels below the first).
Bytes SineWav(double dbfs, std::vector<double> channelDb = {0}) {
    std::vector<int> samples;
    for (int n = 0; n < 22050; ++n)
        for (double below : channelDb) {
            const double amplitude = 32767 * std::pow(10.0, (dbfs - below) / 20);
            samples.push_back(static_cast<int>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * 441 * n / 22050))));
        }
    return Wav(Pcm(22050, 16, static_cast<std::uint16_t>(channelDb.size())), Pcm16(samples));
}

// The highest and lowest signed values of 8-bit data, or of one channel of
// interleaved 16-bit data.
TPeak PeakOf(const Bytes& data, unsigned bits, unsigned channel = 0, unsigned channels = 1) {
    TPeak peak;
    const std::size_t width = bits / 8;
    for (std::size_t at = channel * width; at < data.size(); at += channels * width)
        peak.Add(bits == 8 ? data[at] - 128
                           : static_cast<std::int16_t>(data[at] | data[at + 1] << 8));
    return peak;
}

class NormalizedLoad : public ::testing::Test {
protected:
    // Loads `wav` for a .smp and converts it into one.
    Bytes ToSmp(const Bytes& wav, TNarrowOptions options) {
        WriteBytes(source, wav);
        TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, 22050);
        purpose.options = options;
        const auto loaded = LoadSample(source, kTypeWav, purpose, &change);
        EXPECT_TRUE(loaded->valid);
        TSMPFile destination;
        destination.SetName(dir.File("out.smp"));
        ConvertSample(*loaded, destination);
        EXPECT_TRUE(destination.valid);
        // As the .smp file holds it.
        volume = ReadBytes(dir.File("out.smp")).at(28);
        return BufferBytes(*destination.buffer);
    }

    TempDir dir;
    std::string source = dir.File("sine.wav");
    TLevelChange change;
    std::uint8_t volume = 0;
};

// Mono sources are taken as they stand, stereo ones through the decoder.
TEST_F(NormalizedLoad, QuarterScaleSineReachesFullScaleWithVolume16) {
    for (const bool stereo : {false, true})
        for (const bool dither : {false, true}) {
            const std::string what =
                std::string(stereo ? "stereo" : "mono") + (dither ? ", dithered" : "");
            const Bytes wav = stereo ? SineWav(-12, {0, 0}) : SineWav(-12);
            const TPeak peak = PeakOf(ToSmp(wav, {.dither = dither, .normalize = true}), 8);
            EXPECT_GE(peak.highest, 126) << what;
            EXPECT_EQ(volume, 16) << what;
            EXPECT_NEAR(GainDecibels(change.gain), 12, 0.1) << what;
            EXPECT_EQ(change.dithered, dither) << what;
        }
}

// Stereo noise too, which the load narrows once and the options' pass once
// more: the load rounds down for it, so no byte lands elsewhere.
TEST_F(NormalizedLoad, FullScaleSoundKeepsItsBytesAndVolume64) {
    std::vector<int> noise;
    std::uint32_t state = 3;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<int>(state >> 16) - 32768);
    }
    for (const Bytes& wav : {SineWav(0), Wav(Pcm(22050, 16, 2), Pcm16(noise))}) {
        const Bytes plain = ToSmp(wav, {});
        EXPECT_EQ(ToSmp(wav, {.normalize = true}), plain);
        EXPECT_EQ(volume, 64);
        EXPECT_EQ(change.gain, kUnityGain);
    }
}

TEST_F(NormalizedLoad, SilenceStaysSilent) {
    EXPECT_EQ(ToSmp(Wav(Pcm(22050, 16, 1), Pcm16(std::vector<int>(1000, 0))), {.normalize = true}),
              Bytes(1000, 128));
    EXPECT_EQ(volume, 64);
}

// For the sound device the data stay 16-bit stereo, and one gain serves
// both channels, so that their balance stays.
TEST_F(NormalizedLoad, StereoForTheDeviceKeepsItsBalance) {
    WriteBytes(source, SineWav(-12, {0, 6}));
    TLoadPurpose purpose = TLoadPurpose::Playback(22050);
    purpose.options.normalize = true;
    const auto loaded = LoadSample(source, kTypeWav, purpose);
    ASSERT_TRUE(loaded->valid);
    EXPECT_EQ(loaded->description.bits, 16);
    EXPECT_EQ(loaded->description.channels, 2);
    EXPECT_EQ(loaded->description.volume, 16);
    const Bytes data = BufferBytes(*loaded->buffer);
    const TPeak left = PeakOf(data, 16, 0, 2);
    const TPeak right = PeakOf(data, 16, 1, 2);
    EXPECT_GE(left.highest, 32766);
    EXPECT_NEAR(20 * std::log10(static_cast<double>(right.highest) / left.highest), -6, 0.01);
}

}  // namespace
