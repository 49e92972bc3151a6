// Dither and normalising see every kind of source as its channels' mean in
// 16-bit steps, rounded down: each kind, through whichever route its load
// takes (the decoder's int16, int32 or double form; two passes when
// normalising, the second after a rewind), gives the bytes, gain and volume
// that a 16-bit mono WAV of those steps gives. The steps are computed here
// from the source's own values (for the encoded kinds, from libsndfile's
// decoding of them).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "sound/formats/sampleload.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

constexpr std::uint32_t kRate = 22050;
// Across more than one chunk of the decoder for every channel count.
constexpr std::size_t kFrames = 40000;

// A quiet sound (a quarter of full scale at most) in channel `c`, -1 to 1.
double Sound(std::size_t frame, unsigned c) {
    const double t = static_cast<double>(frame);
    return 0.2 * std::sin(t * (0.013 + 0.004 * c)) + 0.04 * std::sin(t * 1.7 + c);
}

struct Kind {
    const char* name;
    // The file's bytes, and the steps of each frame.
    std::function<Bytes(const TempDir&, std::vector<int>& steps)> build;
};

// floor(mean / 2^16) of left-justified 32-bit values, frame by frame.
std::vector<int> StepsOf(const std::vector<std::int64_t>& wide, unsigned channels) {
    std::vector<int> steps;
    for (std::size_t i = 0; i < wide.size(); i += channels) {
        std::int64_t sum = 0;
        for (unsigned c = 0; c < channels; ++c) sum += wide[i + c];
        const std::int64_t divisor = std::int64_t{channels} * 65536;
        steps.push_back(
            static_cast<int>(sum >= 0 ? sum / divisor : -((-sum + divisor - 1) / divisor)));
    }
    return steps;
}

Kind PcmKind(const char* name, int bits, unsigned channels) {
    return {name, [=](const TempDir&, std::vector<int>& steps) {
                std::vector<std::int64_t> values;
                std::vector<std::int64_t> wide;
                const double high = std::ldexp(1.0, bits - 1) - 1;
                for (std::size_t f = 0; f < kFrames; ++f)
                    for (unsigned c = 0; c < channels; ++c) {
                        values.push_back(std::llround(Sound(f, c) * high));
                        wide.push_back(values.back() * (std::int64_t{1} << (32 - bits)));
                    }
                steps = StepsOf(wide, channels);
                const std::vector<int> small(values.begin(), values.end());
                const Bytes data = bits == 8    ? Pcm8(small)
                                   : bits == 16 ? Pcm16(small)
                                   : bits == 24 ? Pcm24(small)
                                                : Pcm32(values);
                return Wav(Pcm(kRate, static_cast<std::uint16_t>(bits),
                               static_cast<std::uint16_t>(channels)),
                           data);
            }};
}

Kind FloatKind(const char* name, int bits, unsigned channels) {
    return {name, [=](const TempDir&, std::vector<int>& steps) {
                std::vector<double> values;
                for (std::size_t f = 0; f < kFrames; ++f) {
                    double sum = 0;
                    for (unsigned c = 0; c < channels; ++c) {
                        double v = Sound(f, c);
                        if (bits == 32) v = static_cast<float>(v);  // what the file holds
                        values.push_back(v);
                        sum += v;
                    }
                    steps.push_back(static_cast<int>(std::floor(sum / channels * 32768)));
                }
                return Wav(Float(kRate, static_cast<std::uint16_t>(bits),
                                 static_cast<std::uint16_t>(channels)),
                           bits == 32 ? Float32(values) : Float64(values));
            }};
}

// Written by libsndfile, and the steps from its reading of the file.
Kind EncodedKind(const char* name, int subformat, unsigned channels) {
    return {name, [=](const TempDir& dir, std::vector<int>& steps) {
                const std::string path = dir.File(std::string(name) + ".wav");
                SF_INFO info{};
                info.samplerate = kRate;
                info.channels = static_cast<int>(channels);
                info.format = SF_FORMAT_WAV | subformat;
                SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
                EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
                if (out == nullptr) return Bytes{};
                std::vector<short> samples;
                for (std::size_t f = 0; f < kFrames; ++f)
                    for (unsigned c = 0; c < channels; ++c)
                        samples.push_back(static_cast<short>(std::lround(Sound(f, c) * 32767)));
                sf_writef_short(out, samples.data(), static_cast<sf_count_t>(kFrames));
                sf_close(out);
                SF_INFO back{};
                SNDFILE* in = sf_open(path.c_str(), SFM_READ, &back);
                EXPECT_NE(in, nullptr);
                std::vector<int> read(static_cast<std::size_t>(back.frames) * channels);
                sf_readf_int(in, read.data(), back.frames);
                sf_close(in);
                // A block-coded kind decodes its last block whole; a "fact"
                // chunk, where the writer made one, counts the frames that
                // are sound.
                const Bytes file = ReadBytes(path);
                const std::string text(file.begin(), file.end());
                if (const auto fact = text.find("fact"); fact != std::string::npos)
                    read.resize(
                        std::min<std::size_t>(read.size(), GetLE(file, fact + 8, 4) * channels));
                steps = StepsOf(std::vector<std::int64_t>(read.begin(), read.end()), channels);
                return file;
            }};
}

const Kind kKinds[] = {
    PcmKind("Pcm16Stereo", 16, 2),
    PcmKind("Pcm24Mono", 24, 1),
    PcmKind("Pcm32Stereo", 32, 2),
    PcmKind("Pcm8Stereo", 8, 2),
    PcmKind("Pcm16ThreeChannels", 16, 3),
    FloatKind("Float32Mono", 32, 1),
    FloatKind("Float64Stereo", 64, 2),
    EncodedKind("ImaAdpcm", SF_FORMAT_IMA_ADPCM, 1),
    EncodedKind("MsAdpcm", SF_FORMAT_MS_ADPCM, 2),
    EncodedKind("Gsm610", SF_FORMAT_GSM610, 1),
};

struct Loaded {
    Bytes data;
    std::uint8_t volume = 0;
    TLevelChange change;
};

Loaded Load(const std::string& path, TNarrowOptions options) {
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, kRate);
    purpose.options = options;
    Loaded loaded;
    const auto file = LoadSample(path, kTypeWav, purpose, &loaded.change);
    EXPECT_TRUE(file->valid) << path;
    if (file->buffer != nullptr) loaded.data = BufferBytes(*file->buffer);
    loaded.volume = file->description.volume;
    return loaded;
}

TEST(NarrowOptionsOfEveryKind, AreThoseOfItsMeanIn16BitSteps) {
    const TNarrowOptions optionSets[] = {
        {.dither = true}, {.normalize = true}, {.dither = true, .normalize = true}};
    for (const Kind& kind : kKinds) {
        CapturingReporters reporters;
        TempDir dir;
        std::vector<int> steps;
        const std::string source = dir.File("source.wav");
        WriteBytes(source, kind.build(dir, steps));
        const std::string reference = dir.File("steps.wav");
        WriteBytes(reference, Wav(Pcm(kRate, 16, 1), Pcm16(steps)));
        for (const TNarrowOptions& options : optionSets) {
            const std::string what = std::string(kind.name) + (options.dither ? " dither" : "") +
                                     (options.normalize ? " normalize" : "");
            const Loaded got = Load(source, options);
            const Loaded expected = Load(reference, options);
            EXPECT_EQ(got.data, expected.data) << what;
            EXPECT_EQ(got.volume, expected.volume) << what;
            EXPECT_EQ(got.change.gain, expected.change.gain) << what;
            EXPECT_EQ(got.change.dithered, options.dither) << what;
            // Quiet sources are raised.
            if (options.normalize) {
                EXPECT_GT(got.change.gain, 3 * kUnityGain) << what;
            }
        }
        EXPECT_TRUE(reporters.errors.empty()) << kind.name;
    }
}

// Data taken as they stand get the options after the load: a .sam at a
// quarter of full scale is raised to full scale, with or without dither.
TEST(NarrowOptionsOfHeldData, RaiseAQuietSamToFullScale) {
    TempDir dir;
    Bytes data;
    for (std::size_t f = 0; f < 3000; ++f)
        data.push_back(static_cast<std::uint8_t>(std::lround(Sound(f, 0) * 127) + 128));
    WriteBytes(dir.File("quiet.sam"), Sam(data));
    for (const bool dither : {false, true}) {
        TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, kRate);
        purpose.options = {.dither = dither, .normalize = true};
        TLevelChange change;
        const auto file = LoadSample(dir.File("quiet.sam"), kTypeSam, purpose, &change);
        ASSERT_TRUE(file->valid);
        const Bytes narrowed = BufferBytes(*file->buffer);
        ASSERT_EQ(narrowed.size(), data.size());
        int highest = 0;
        for (std::uint8_t byte : narrowed) highest = std::max(highest, byte - 128);
        EXPECT_GE(highest, 126) << "dither " << dither;
        EXPECT_EQ(change.dithered, dither);
        EXPECT_NEAR(file->description.volume, 64.0 * kUnityGain / change.gain, 0.5);
    }
}

}  // namespace
