// Normalising in a conversion leaves the loaded sample in its file: the peak
// is read from it at the load, and the save narrows the frames with the gain
// as it reads them, a piece at a time. Every route a load takes (data taken
// as they stand, 8- and 16-bit; decoded 16-bit, 24-bit and IMA ADPCM) writes
// the file that a load into memory writes, and a source made louder between
// the load and the save is held to the peak it was read with.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/conversion/convert.h"
#include "sound/formats/sampleload.h"
#include "sound/narrowing/normalize.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

constexpr std::uint32_t kRate = 8000;
// More than one piece (1 MiB) of the written bytes even at 8-bit mono.
constexpr std::size_t kFrames = 1100000;

// A sound of channel `c` at `level` (0.24 of full scale at 1), -1 to 1.
double Sound(std::size_t frame, unsigned c, double level) {
    const double t = static_cast<double>(frame);
    const double value =
        level * (0.2 * std::sin(t * (0.013 + 0.004 * c)) + 0.04 * std::sin(t * 1.7));
    return std::clamp(value, -1.0, 1.0);
}

std::vector<int> Values(unsigned channels, double level, double high) {
    std::vector<int> values;
    values.reserve(kFrames * channels);
    for (std::size_t f = 0; f < kFrames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            values.push_back(static_cast<int>(std::lround(Sound(f, c, level) * high)));
    return values;
}

// The source's bytes at `level`, for a file at `path` (libsndfile writes the
// ADPCM one there itself).
using Build = std::function<Bytes(const std::string& path, double level)>;

Build PcmWav(std::uint16_t bits, std::uint16_t channels) {
    return [=](const std::string&, double level) {
        const std::vector<int> values = Values(channels, level, std::ldexp(1.0, bits - 1) - 1);
        return Wav(Pcm(kRate, bits, channels), bits == 8    ? Pcm8(values)
                                               : bits == 16 ? Pcm16(values)
                                                            : Pcm24(values));
    };
}

Build ImaAdpcmWav(unsigned channels) {
    return [=](const std::string& path, double level) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = static_cast<int>(channels);
        info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
        if (out == nullptr) return Bytes{};
        const std::vector<int> values = Values(channels, level, 32767);
        const std::vector<short> samples(values.begin(), values.end());
        sf_writef_short(out, samples.data(), static_cast<sf_count_t>(kFrames));
        sf_close(out);
        return ReadBytes(path);
    };
}

Build SamFile() {
    return [](const std::string&, double level) {
        const std::vector<int> values = Values(1, level, 127);
        Bytes data;
        for (int value : values) data.push_back(static_cast<std::uint8_t>(value + 128));
        return Sam(data);
    };
}

Build Smp16() {
    return [](const std::string&, double level) {
        Bytes data;
        for (int value : Values(1, level, 32767)) {
            const auto word = static_cast<std::uint16_t>(value + 32768);
            data.push_back(static_cast<std::uint8_t>(word & 0xFF));
            data.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        SmpHeader header;
        header.flags = kSmp16Bit;
        header.signTag = kSmpUnsignedTag;
        return Smp(header, data);
    };
}

struct Route {
    const char* name;  // as the case is named
    const char* what;
    FileType from;
    FileType to;
    Build build;
};

const Route kRoutes[] = {
    {"Wav8MonoToSam", "8-bit mono WAV to .sam, as it stands", kTypeWav, kTypeSam, PcmWav(8, 1)},
    {"Wav16StereoToWav", "16-bit stereo WAV to WAV, as it stands", kTypeWav, kTypeWav,
     PcmWav(16, 2)},
    {"SamToSmp", ".sam to .smp, as it stands", kTypeSam, kTypeSmp, SamFile()},
    {"Smp16ToWav", "16-bit .smp to WAV, as it stands", kTypeSmp, kTypeWav, Smp16()},
    {"Wav16StereoToSmp", "16-bit stereo WAV to .smp, decoded", kTypeWav, kTypeSmp, PcmWav(16, 2)},
    {"Wav24MonoToSmp", "24-bit mono WAV to .smp, decoded", kTypeWav, kTypeSmp, PcmWav(24, 1)},
    {"ImaAdpcmStereoToWav", "IMA ADPCM stereo WAV to WAV, decoded", kTypeWav, kTypeWav,
     ImaAdpcmWav(2)},
};

struct Loaded {
    std::unique_ptr<TSampleFile> file;
    TLevelChange change;
};

Loaded Load(const std::string& path, const Route& route, bool streamed) {
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(route.to, kRate);
    purpose.options.normalize = true;
    purpose.streamed = streamed;
    Loaded loaded;
    loaded.file = LoadSample(path, route.from, purpose, &loaded.change);
    return loaded;
}

// The file a save of `source` writes (each under the one name, which a .smp
// holds).
Bytes Save(TSampleFile& source, FileType type, const TempDir& dir) {
    const std::string path = dir.File("out");
    const std::unique_ptr<TSampleFile> destination = NewSampleFile(type);
    destination->SetName(path);
    ConvertSample(source, *destination);
    EXPECT_TRUE(destination->valid);
    const Bytes bytes = ReadBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// The signed values of the `count` bytes of data a save wrote: 16-bit after a
// WAV's canonical header, 8-bit after a .smp's, 8-bit signed in a .sam.
std::vector<int> WrittenValues(const Bytes& file, FileType type, std::size_t count) {
    std::vector<int> values;
    const Bytes data = Slice(file, type == kTypeWav ? 44 : type == kTypeSmp ? 80 : 0, count);
    if (type == kTypeWav) {
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            values.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
    } else {
        for (std::uint8_t byte : data)
            values.push_back(type == kTypeSam ? static_cast<std::int8_t>(byte) : byte - 128);
    }
    return values;
}

// Each route its own case, so that they run side by side: a few megabytes
// each, read and written four times.
class NormalizedView : public ::testing::TestWithParam<Route> {};

TEST_P(NormalizedView, WritesWhatALoadIntoMemoryWritesAndHoldsALouderSourceToItsPeak) {
    const Route& route = GetParam();
    SCOPED_TRACE(route.what);
    CapturingReporters reporters;
    TempDir dir;
    const std::string source = dir.File("source");
    WriteBytes(source, route.build(source, 1.0));

    const Loaded streamed = Load(source, route, true);
    ASSERT_TRUE(streamed.file->valid);
    EXPECT_NE(streamed.file->buffer->View(), nullptr) << "read into memory";
    EXPECT_GT(streamed.change.gain, 3 * kUnityGain);
    const Bytes written = Save(*streamed.file, route.to, dir);

    const Loaded whole = Load(source, route, false);
    ASSERT_TRUE(whole.file->valid);
    ASSERT_EQ(whole.file->buffer->View(), nullptr);
    EXPECT_EQ(streamed.change.gain, whole.change.gain);
    EXPECT_EQ(streamed.file->description.volume, whole.file->description.volume);
    EXPECT_TRUE(written == Save(*whole.file, route.to, dir))
        << "the streamed save differs from the one from memory";

    // Four times louder after the load: the gain would take values far
    // past full scale, where they are held instead: none wraps round to
    // the far half of the scale.
    WriteBytes(source, route.build(source, 4.0));
    const Bytes louder = Save(*streamed.file, route.to, dir);
    ASSERT_EQ(louder.size(), written.size());
    const std::size_t dataBytes = streamed.file->buffer->Size();
    const std::vector<int> before = WrittenValues(written, route.to, dataBytes);
    const std::vector<int> after = WrittenValues(louder, route.to, dataBytes);
    const int half = route.to == kTypeWav ? 16384 : 64;
    std::size_t wrapped = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if ((before[i] > 0 && after[i] < -half) || (before[i] < 0 && after[i] > half)) ++wrapped;
    EXPECT_EQ(wrapped, 0u) << "of " << before.size();
    EXPECT_TRUE(reporters.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, NormalizedView, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
