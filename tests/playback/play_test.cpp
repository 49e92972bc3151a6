// The Play run from the file on disk to what the output device received.

#include "app/play.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/filetype.h"
#include "diskaudio.h"
#include "platform/endian.h"
#include "sound/errors.h"

namespace {

Bytes WavFile(const TPCMWaveFormat& format, const Bytes& data) {
    Bytes file(44);
    const auto size = static_cast<std::uint32_t>(data.size());
    std::copy_n("RIFF", 4, file.begin());
    PutLE32(&file[4], size + 36);
    std::copy_n("WAVEfmt ", 8, file.begin() + 8);
    PutLE32(&file[16], 16);
    const auto record = format.ToBytes();
    std::copy(record.begin(), record.end(), file.begin() + 20);
    std::copy_n("data", 4, file.begin() + 36);
    PutLE32(&file[40], size);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes SmpFileWithHeader(std::uint16_t c2Speed, const Bytes& data) {
    Bytes file(kSMPHeaderSize);
    file[0] = 1;
    PutLE32(&file[16], static_cast<std::uint32_t>(data.size()));
    PutLE16(&file[32], c2Speed);
    std::copy_n("SCRS", 4, file.begin() + 76);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes Signed(Bytes data) {
    for (auto& b : data) b ^= 0x80;
    return data;
}

struct PlayCase {
    const char* name;
    const char* fileName;
    std::uint8_t type;
    std::uint16_t rateBox;
    // Makes the file from the bytes that the device must receive.
    std::function<Bytes(const Bytes&)> makeFile;
    TPCMWaveFormat played;
    std::uint8_t silence;
    std::size_t questions;  // a headerless .smp is asked about (and answered Yes)
};

void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.name; }

const TPCMWaveFormat kStereo16{1, 2, 48000, 192000, 4, 16};

const PlayCase kPlayCases[] = {
    {"SamAtTheRateBox", "drum.sam", kTypeSam, 44100, Signed, TPCMWaveFormat::Mono8(44100), 0x80, 0},
    {"HeaderlessSmpAtTheRateBox", "raw.smp", kTypeSmp, 48000, [](const Bytes& d) { return d; },
     TPCMWaveFormat::Mono8(48000), 0x80, 1},
    {"SmpAtItsHeadersC2Speed", "drum.smp", kTypeSmp, 8000,
     [](const Bytes& d) { return SmpFileWithHeader(50000, d); }, TPCMWaveFormat::Mono8(50000), 0x80,
     0},
    {"WavWithItsOwnFormat", "stereo.wav", kTypeWav, 8000,
     [](const Bytes& d) { return WavFile(kStereo16, d); }, kStereo16, 0x00, 0},
};

class PlayFileTest : public DiskAudioTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayFileTest, DeviceReceivesTheDataInOrderWithoutGaps) {
    const PlayCase& c = GetParam();
    const Bytes data = PatternBytes(kThreeBlockBytes, 3);
    const std::string path = dir.File(c.fileName);
    WriteBytes(path, c.makeFile(data));
    reporters.answers = {kAnswerYes};

    PlaySourceFile(path, c.type, c.rateBox);

    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_EQ(reporters.questions.size(), c.questions);
    EXPECT_TRUE(blockFailures.empty());
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, c.played);
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, c.silence));
}

INSTANTIATE_TEST_SUITE_P(Files, PlayFileTest, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    TPCMWaveFormat format;
    const char* driver;
    std::uint16_t error;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public DiskAudioTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, ShowsMciErrorWithTheTextAndPlaysNothing) {
    const Refusal& c = GetParam();
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    const std::string path = dir.File("refused.wav");
    WriteBytes(path, WavFile(c.format, PatternBytes(1000)));

    PlaySourceFile(path, kTypeWav, 22050);

    ASSERT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrDevice});
    EXPECT_EQ(reporters.errors[0].mmError, c.error);
    const TXMM shown(kErrDevice, reporters.errors[0].mmError);
    EXPECT_EQ(ErrorCaption(shown), "MCI-Error");
    EXPECT_EQ(ErrorMessage(shown), WaveOutErrorText(c.error));
    EXPECT_TRUE(blockFailures.empty());
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RefusalTest,
    ::testing::Values(
        Refusal{"RateZero", {1, 1, 0, 0, 1, 8}, "disk", kWaveBadFormat},
        Refusal{"RateBelow1000", {1, 1, 999, 999, 1, 8}, "disk", kWaveBadFormat},
        Refusal{"RateAbove192000", {1, 1, 192001, 192001, 1, 8}, "disk", kWaveBadFormat},
        Refusal{"Bits24", {1, 2, 44100, 264600, 6, 24}, "disk", kWaveBadFormat},
        Refusal{"FloatTag3", {3, 1, 44100, 176400, 4, 32}, "disk", kWaveBadFormat},
        Refusal{"NineChannels", {1, 9, 44100, 396900, 9, 8}, "disk", kWaveBadFormat},
        Refusal{"NoDevice", TPCMWaveFormat::Mono8(22050), "no-such-driver", kWaveNoDevice}),
    [](const auto& info) { return std::string(info.param.name); });

using PlayRunTest = DiskAudioTest;

TEST_F(PlayRunTest, NoTypeSelectedDoesNothing) {
    const std::string wav = dir.File("a.wav");
    WriteBytes(wav, WavFile(TPCMWaveFormat::Mono8(22050), PatternBytes(100)));
    const std::string smp = dir.File("raw.smp");
    WriteBytes(smp, PatternBytes(100));
    for (const std::uint8_t type : {std::uint8_t{255}, std::uint8_t{3}})
        for (const std::string& path : {wav, smp, dir.File("missing.sam")})
            PlaySourceFile(path, type, 22050);
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(reporters.questions.empty());
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

}  // namespace
