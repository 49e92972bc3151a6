// Play at a rate the keys move, from the file on disk to what SDL's disk
// driver received: the live-rate player on a device at kLivePlayRate.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "commands/play.h"
#include "diskaudio.h"
#include "sound/formats/filetype.h"
#include "sound/playback/liverate.h"
#include "sound/resampling/samplerate.h"
#include "support/fixtures.h"
#include "support/resampling.h"
#include "support/tones.h"

namespace {

using namespace std::chrono_literals;
using tones::Wave;

// Presses `key` once the sound has played for `after`, and notes what the
// keys said of the sound.
class PressAfter : public TPlayWait {
public:
    PressAfter(std::chrono::milliseconds after, TPlayKey key) : after(after), key(key) {}

    void Wait(TSoundInProgress& sound) override {
        TRateKeys keys(sound);
        active = keys.Active();
        whyNoKeys = WhyNoKeys(sound);
        bool pressed = false;
        while (!sound.WaitUpTo(2ms)) {
            if (pressed || sound.SecondsSinceStart() < std::chrono::duration<double>(after).count())
                continue;
            pressed = true;
            keys.Press(key);
        }
        rate = keys.Rate();
    }

    std::chrono::milliseconds after;
    TPlayKey key;
    bool active = false;
    std::string whyNoKeys;
    std::uint32_t rate = 0;
};

// The 16-bit little-endian samples the device received.
std::vector<std::int16_t> Samples16(const Bytes& output) {
    std::vector<std::int16_t> samples(output.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(output[2 * i] | output[2 * i + 1] << 8);
    return samples;
}

// What the device received from the first period that holds sound on: the
// source starts a period of its own, after periods of silence.
std::vector<std::int16_t> FromTheSound(const std::vector<std::int16_t>& output,
                                       std::size_t periodFrames) {
    const auto first = std::find_if(output.begin(), output.end(), [](auto s) { return s != 0; });
    const auto at = static_cast<std::size_t>(first - output.begin());
    return {output.begin() + static_cast<long>(at - at % periodFrames), output.end()};
}

// The values of a sample's 16-bit bytes, as the player reads them.
std::vector<float> ValuesOf(const Bytes& pcm16) {
    std::vector<std::int16_t> words = Samples16(pcm16);
    return tones::FromPcm16(words);
}

using LivePlayTest = DiskAudioTest;

// Page Up 300 ms into a two-second sawtooth at 24000 Hz: the device, at twice
// that, gets the sound resampled at ratio 2 up to the frame where the change
// fell, then at ratio 1 from the very input position reached (the change
// falls on a whole input frame, every piece of the player being 256 frames),
// nothing lost or doubled, then silence; the sound is as long as its two
// parts. Each part is compared with an independent resampling of it.
TEST_F(LivePlayTest, ARateChangedMidSoundPlaysTheOldRateUpToTheChangeAndTheNewAfterIt) {
    DeviceDelay(nullptr);  // real time, so that the key falls mid-sound
    constexpr std::uint32_t kRate = kLivePlayRate / 2;
    const Bytes pcm = tones::Pcm16(tones::Tone(Wave::kSawtooth, 441, kRate, 2.0, 0.5, 0.02));
    const std::vector<float> values = ValuesOf(pcm);
    const std::string path = dir.File("saw.wav");
    WriteBytes(path, fixture::Wav(fixture::Pcm(kRate, 16, 1), pcm));
    PressAfter wait(300ms, TPlayKey::kPageUp);

    const TPlayOutcome outcome = PlaySourceFile(path, kTypeWav, 0, &wait, TPlayMode::kLiveOnce);

    EXPECT_EQ(outcome.result, TPlayOutcome::kPlayed);
    EXPECT_TRUE(wait.active);
    EXPECT_EQ(outcome.rate, 2 * kRate);
    EXPECT_EQ(wait.rate, 2 * kRate);
    EXPECT_TRUE(reporters.errors.empty());
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, (TWaveOutFormat{kLivePlayRate, 1, 16}));
    const std::vector<std::int16_t> played =
        FromTheSound(Samples16(Output()), probe.opened[0].periodBytes / 2);

    // Up to the change, the sound at the old rate; the first frame after it
    // is at the same input position either way, the next one differs.
    const std::vector<std::int16_t> old = Reference(values, 1, 2.0);
    std::size_t differs = 0;
    while (differs < old.size() && std::abs(played[differs] - old[differs]) <= 1) ++differs;
    ASSERT_LT(differs, old.size()) << "the rate never changed";
    const std::size_t change = (differs - 1) / 256 * 256;
    ASSERT_GE(change, 8000u) << "the key came too early to compare";
    EXPECT_TRUE(SameSound(played, 0, old, 0, change));

    // From the change, the rest of the sample at ratio 1, resampled from 4000
    // frames before the change on so that the filter has the same past.
    constexpr std::size_t kLead = 4000;
    const std::size_t reached = change / 2;
    const std::vector<std::int16_t> rest =
        Reference({values.begin() + static_cast<long>(reached - kLead), values.end()}, 1, 1.0);
    const std::size_t length = change + rest.size() - kLead;
    EXPECT_TRUE(SameSound(played, change, rest, kLead, rest.size() - kLead));
    EXPECT_NEAR(static_cast<double>(length), change + static_cast<double>(values.size() - reached),
                2);
    ASSERT_LE(length, played.size());
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(length), played.end(),
                            [](std::int16_t s) { return s == 0; }))
        << "silence after the sound";
}

// Stops the sound once the player has come back to the sample's start
// `times` times: events of the sound itself, which no load on the machine
// moves.
class StopAfterLoops : public TPlayWait {
public:
    explicit StopAfterLoops(unsigned times) : times(times) {}

    void Wait(TSoundInProgress& sound) override {
        std::uint64_t last = 0;
        unsigned loops = 0;
        while (!sound.WaitUpTo(2ms)) {
            const std::uint64_t position = sound.Live()->Position();
            if (position < last && ++loops == times) sound.Stop();
            last = position;
        }
    }

private:
    unsigned times;
};

// Looped, a tenth of a second of sound goes on until stopped; the stop fades
// it out within a few milliseconds instead of cutting it, which it would be
// were the play given up after kFadeWait and the device reset.
TEST_F(LivePlayTest, LoopedSoundGoesOnUntilStoppedAndFadesOut) {
    DeviceDelay(nullptr);
    const std::string path = dir.File("short.sam");
    WriteBytes(path, fixture::Sam(tones::Pcm8(tones::Tone(Wave::kSine, 440, 22050, 0.1, 0.8))));
    StopAfterLoops wait(4);

    const TPlayOutcome outcome = PlaySourceFile(path, kTypeSam, 22050, &wait, TPlayMode::kLiveLoop);

    EXPECT_EQ(outcome.result, TPlayOutcome::kStopped);
    EXPECT_EQ(outcome.rate, 22050u);
    ASSERT_TRUE(outcome.pitch);
    EXPECT_EQ(outcome.pitch->note, "A4");
    const std::vector<std::int16_t> output = Samples16(Output());
    const auto last = std::find_if(output.rbegin(), output.rend(), [](auto s) { return s != 0; });
    const auto end = static_cast<std::size_t>(output.rend() - last);
    const auto first = std::find_if(output.begin(), output.end(), [](auto s) { return s != 0; });
    const auto sounded = static_cast<double>(end - (first - output.begin())) / kLivePlayRate;
    EXPECT_GT(sounded, 0.3) << "looped, the sample being a tenth of a second";
    // The last 2 ms quiet against the sound's peak of 0.8: faded, not cut.
    const auto loudest = [&](std::size_t from, std::size_t to) {
        int most = 0;
        for (std::size_t i = from; i < to; ++i) most = std::max(most, std::abs(output[i]));
        return most;
    };
    EXPECT_GT(loudest(end - 4800, end - 960), 20000);
    EXPECT_LT(loudest(end - 96, end), 6000);
}

// A sample above 65535 Hz, which no rate box holds, plays at its own rate and
// as it stands, without keys.
TEST_F(LivePlayTest, RateAboveTheKeysPlaysOnceAtItsOwnRate) {
    const Bytes data = PatternBytes(9600, 3);
    const std::string path = dir.File("high.wav");
    WriteBytes(path, fixture::Wav(fixture::Pcm(96000, 16, 1), data));
    PressAfter wait(0ms, TPlayKey::kUp);

    const TPlayOutcome outcome = PlaySourceFile(path, kTypeWav, 0, &wait, TPlayMode::kLiveLoop);

    EXPECT_EQ(outcome.result, TPlayOutcome::kPlayed);
    EXPECT_EQ(outcome.rate, 96000u);
    EXPECT_FALSE(wait.active);
    EXPECT_EQ(wait.whyNoKeys, "the keys reach no rate above 65535 Hz");
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, (TWaveOutFormat{96000, 1, 16}));
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, 0x00));
}

// Without libsamplerate Play goes on as before it: once, at the file's own
// rate, the data as they stand, and the wait is told why there are no keys.
// (In a child process: the library is looked for once per process.)
TEST_F(LivePlayTest, WithoutLibsamplerateThePlayGoesOnceAtTheFilesRate) {
    const auto playsAsBefore = [this] {
        UseSampleRateLibrary("libkestrelle-test-no-such-library.so.0");
        const Bytes data = PatternBytes(3000);
        const std::string path = dir.File("raw.sam");
        WriteBytes(path, fixture::Sam(data));
        PressAfter wait(0ms, TPlayKey::kUp);
        const TPlayOutcome outcome =
            PlaySourceFile(path, kTypeSam, 8363, &wait, TPlayMode::kLiveLoop);
        return outcome.result == TPlayOutcome::kPlayed && outcome.rate == 8363 && !wait.active &&
               wait.whyNoKeys == "libsamplerate is not installed" && probe.opened.size() == 1 &&
               probe.opened[0].format == TWaveOutFormat{8363, 1, 8} &&
               PlayedAsOneRun(Output(), data, 0x80);
    };
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(playsAsBefore() ? 7 : 1), ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
