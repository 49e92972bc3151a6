// The Play run from the file on disk to what the output device received, and
// what the run tells its caller about how the sound ended.

#include "commands/play.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "diskaudio.h"
#include "sound/formats/filetype.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"

namespace {

using namespace std::chrono_literals;

// One playback case: the file to make, the type and rate box handed to PlaySourceFile, and what
// the device must then have been given. In the rows whose file carries its own rate, rateBox is
// 8000, so a pass shows that the file's rate won over the box.
struct PlayCase {
    const char* name;
    const char* fileName;
    std::uint8_t type;
    std::uint16_t rateBox;
    // Makes the file from the bytes that the device must receive.
    std::function<Bytes(const Bytes&)> makeFile;
    // The format the device must be opened with. It also yields the expected outcome:
    // nSamplesPerSec is the rate told to the caller, and nBlockAlign turns the data's bytes into
    // frames.
    TPCMWaveFormat played;
    std::uint8_t silence;
    std::size_t questions;  // a headerless .smp is asked about (and answered Yes)
};

void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.name; }

// Bytes per frame are 2 channels x 2 bytes = 4, and bytes per second 48000 x 4 = 192000; the
// fields must agree with each other in this way.
const TPCMWaveFormat kStereo16{1, 2, 48000, 192000, 4, 16};

// 16-bit little-endian samples as 24-bit ones with a zero low byte.
Bytes Widen24(const Bytes& data16) {
    Bytes wide;
    // Stepping by whole samples leaves out a last odd byte. The bytes 34 12 (0x1234) become 00 34
    // 12 (0x123400), the same value times 256.
    for (std::size_t i = 0; i + 1 < data16.size(); i += 2)
        wide.insert(wide.end(), {0x00, data16[i], data16[i + 1]});
    return wide;
}

// 16-bit stereo frames with a third channel that repeats the left one.
Bytes ThirdChannel(const Bytes& stereo16) {
    Bytes frames;
    // Four bytes in give six out, and an incomplete last frame is dropped. The frame L R becomes L
    // R L, so the mean of the first and third channels is L again.
    for (std::size_t i = 0; i + 3 < stereo16.size(); i += 4)
        frames.insert(frames.end(), {stereo16[i], stereo16[i + 1], stereo16[i + 2], stereo16[i + 3],
                                     stereo16[i], stereo16[i + 1]});
    return frames;
}

const PlayCase kPlayCases[] = {
    {"SamAtTheRateBox", "drum.sam", kTypeSam, 44100, fixture::Sam, TPCMWaveFormat::Mono8(44100),
     0x80, 0},
    {"HeaderlessSmpAtTheRateBox", "raw.smp", kTypeSmp, 48000, [](const Bytes& d) { return d; },
     TPCMWaveFormat::Mono8(48000), 0x80, 1},
    {"SmpAtItsHeadersC2Speed", "drum.smp", kTypeSmp, 8000,
     [](const Bytes& d) {
         // A header that gives 50000 while the rate box says 8000: the sound must play at 50000,
         // and without the question that a headerless file brings up.
         fixture::SmpHeader header;
         header.c2Speed = 50000;
         return fixture::Smp(header, d);
     },
     TPCMWaveFormat::Mono8(50000), 0x80, 0},
    {"WavWithItsOwnFormat", "stereo.wav", kTypeWav, 8000,
     [](const Bytes& d) { return fixture::Wav(fixture::Pcm(48000, 16, 2), d); }, kStereo16, 0x00,
     0},
    // Kinds the device cannot take are decoded to 16-bit PCM: 24-bit samples
    // whose low byte is zero give exactly the 16-bit data, and a third
    // channel that repeats the first goes left, unchanged by the mix.
    {"Wav24BitDecodedTo16", "deep.wav", kTypeWav, 8000,
     [](const Bytes& d) { return fixture::Wav(fixture::Pcm(44100, 24, 1), Widen24(d)); },
     TPCMWaveFormat::Pcm16(44100, 1), 0x00, 0},
    {"ThreeChannelsMixedToStereo", "surround.wav", kTypeWav, 8000,
     [](const Bytes& d) { return fixture::Wav(fixture::Pcm(32000, 16, 3), ThirdChannel(d)); },
     TPCMWaveFormat::Pcm16(32000, 2), 0x00, 0},
};

class PlayFileTest : public DiskAudioTest, public ::testing::WithParamInterface<PlayCase> {};

// Runs the whole path without a wait object and then compares three accounts of the same sound:
// the outcome told to the caller, the format the device was opened with, and the bytes it
// received.
TEST_P(PlayFileTest, DeviceReceivesTheDataInOrderWithoutGaps) {
    const PlayCase& c = GetParam();
    // Long enough to be queued as three blocks, so a gap or a swap at a block's edge would break
    // the single run looked for at the end.
    const Bytes data = PatternBytes(kThreeBlockBytes, 3);
    const std::string path = dir.File(c.fileName);
    WriteBytes(path, c.makeFile(data));
    // The answer is ready in every case, also where nobody should ask. The count of questions
    // below is what catches one that was not due.
    reporters.answers = {kAnswerYes};

    const TPlayOutcome outcome = PlaySourceFile(path, c.type, c.rateBox);

    EXPECT_EQ(outcome.result, TPlayOutcome::kPlayed);
    EXPECT_EQ(outcome.rate, c.played.nSamplesPerSec);
    // The length follows from the data as played, not from the file's size: 48000 bytes of 16-bit
    // stereo are 12000 frames, which last 0.25 s at 48000 Hz.
    const double frames = static_cast<double>(data.size()) / c.played.nBlockAlign;
    EXPECT_DOUBLE_EQ(outcome.seconds, frames / c.played.nSamplesPerSec);
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_EQ(reporters.questions.size(), c.questions);
    EXPECT_TRUE(blockFailures.empty());
    // Stops the test here if there is no entry, since the next check reads the first one.
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, (TWaveOutFormat{c.played.nSamplesPerSec, c.played.nChannels,
                                                      c.played.wBitsPerSample}));
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, c.silence));
}

INSTANTIATE_TEST_SUITE_P(Files, PlayFileTest, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate and an SDL driver name that together keep the device from opening, with the wave error
// that must be reported for them.
struct Refusal {
    const char* name;
    std::uint16_t rate;
    const char* driver;
    std::uint16_t error;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public DiskAudioTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, ShowsMciErrorWithTheTextAndPlaysNothing) {
    const Refusal& c = GetParam();
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    const std::string path = dir.File("refused.sam");
    // The file has to hold sound: a sample without data opens no device and shows no error, so the
    // refusal would never come up.
    WriteBytes(path, fixture::Sam(PatternBytes(1000)));

    const TPlayOutcome outcome = PlaySourceFile(path, kTypeSam, c.rate);

    EXPECT_EQ(outcome.result, TPlayOutcome::kFailed);
    ASSERT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrDevice});
    EXPECT_EQ(reporters.errors[0].mmError, c.error);
    // Rebuilt from the reported codes, to check that the caption and text come out as the user
    // sees them: the wave layer's own text for that error.
    const TXMM shown(kErrDevice, reporters.errors[0].mmError);
    EXPECT_EQ(ErrorCaption(shown), "MCI-Error");
    EXPECT_EQ(ErrorMessage(shown), WaveOutErrorText(c.error));
    // The refusal comes when the device is opened, before a block is prepared or written, so no
    // block failure may be noted either.
    EXPECT_TRUE(blockFailures.empty());
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

// 999 is just under the lowest rate that plays, 1000. The last case has a rate that is fine, so
// its failure can only come from the driver.
INSTANTIATE_TEST_SUITE_P(Devices, RefusalTest,
                         ::testing::Values(Refusal{"RateZero", 0, "disk", kWaveBadFormat},
                                           Refusal{"RateBelow1000", 999, "disk", kWaveBadFormat},
                                           Refusal{"NoDevice", 22050, "no-such-driver",
                                                   kWaveNoDevice}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stops the sound once it has played for `after`, and notes what it was told.
class StopAfter : public TPlayWait {
public:
    explicit StopAfter(std::chrono::milliseconds after) : after(after) {}
    void Wait(TSoundInProgress& sound) override {
        rate = sound.Rate();
        seconds = sound.Seconds();
        // WaitUpTo returns true once the sound has ended. Stop does not leave the loop by itself:
        // the loop goes on until the end is confirmed, and may call Stop again if that takes more
        // than one turn.
        while (!sound.WaitUpTo(10ms))
            if (sound.SecondsSinceStart() >= std::chrono::duration<double>(after).count())
                sound.Stop();
    }

    std::chrono::milliseconds after;
    std::uint32_t rate = 0;
    double seconds = 0;
};

using PlayRunTest = DiskAudioTest;

TEST_F(PlayRunTest, WaitThatStopsEndsTheSoundAtOnceAndTellsStopped) {
    DeviceDelay(nullptr);                           // the device plays in real time
    const Bytes data = PatternBytes(3 * 22050, 7);  // three seconds
    const std::string path = dir.File("long.wav");
    WriteBytes(path, fixture::Mono8Wav(22050, data));
    StopAfter wait(200ms);

    // The WAV's own 22050 counts, not the 8000 passed here.
    const TPlayOutcome outcome = PlaySourceFile(path, kTypeWav, 8000, &wait);

    EXPECT_EQ(outcome.result, TPlayOutcome::kStopped);
    EXPECT_EQ(outcome.rate, 22050u);
    // This is the full length of the sound, 66150 bytes at 22050 a second, and not the time it was
    // heard before the stop.
    EXPECT_DOUBLE_EQ(outcome.seconds, 3.0);
    EXPECT_EQ(wait.rate, 22050u);
    EXPECT_DOUBLE_EQ(wait.seconds, 3.0);
    EXPECT_TRUE(reporters.errors.empty());
    // 200 ms are about 4410 bytes. The limit of 33075 leaves ample room for buffered data and a
    // slow machine, yet is missed if the sound plays on to its end.
    EXPECT_LT(Output().size(), data.size() / 2);
}

TEST_F(PlayRunTest, FailedLoadTellsFailedAndOpensNoDevice) {
    const TPlayOutcome outcome = PlaySourceFile(dir.File("missing.wav"), kTypeWav, 22050);
    EXPECT_EQ(outcome.result, TPlayOutcome::kFailed);
    EXPECT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrOpen});
    EXPECT_TRUE(probe.opened.empty());
}

TEST_F(PlayRunTest, NoTypeSelectedDoesNothing) {
    const std::string wav = dir.File("a.wav");
    WriteBytes(wav, fixture::Mono8Wav(22050, PatternBytes(100)));
    const std::string smp = dir.File("raw.smp");
    WriteBytes(smp, PatternBytes(100));
    // Neither number selects a format. The paths would each cause something if they were looked
    // at: a playable WAV, a headerless .smp that brings up a question, and a missing file that
    // gives an open error.
    for (const std::uint8_t type : {std::uint8_t{255}, std::uint8_t{200}})
        for (const std::string& path : {wav, smp, dir.File("missing.sam")})
            EXPECT_EQ(PlaySourceFile(path, type, 22050).result, TPlayOutcome::kFailed);
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(reporters.questions.empty());
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

}  // namespace
