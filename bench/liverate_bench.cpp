// The live-rate player's processor time against the length of the sound it
// makes: a looping sample pulled through TLiveRatePlayer::Render as a device
// would (10 ms at a time, on one thread), while the rate is moved by a key
// press every 100 ms: semitones, octaves and tenths up and down, over the
// range each row names. The processor time is this thread's own
// (CLOCK_THREAD_CPUTIME_ID) over the Render calls alone. Figures are medians
// of the repeats; the goal is under 10% of the sound's time.
//
// Rates above the device's make libsamplerate filter more input for each
// output frame, so the dearest row is the stereo sample played near 65535 Hz.
//
//   liverate_bench [--repeats N]
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "sound/playback/liverate.h"
#include "sound/playback/ratesteps.h"
#include "sound/sample/buffer.h"

namespace {

constexpr double kGoal = 0.10;
constexpr double kSoundSeconds = 10;
constexpr std::uint32_t kDeviceRate = 48000;
constexpr std::size_t kPullFrames = kDeviceRate / 100;
constexpr std::size_t kPullsPerKey = 10;

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Two seconds of a chord with a little noise, looped from half a second in.
std::unique_ptr<TBigBuffer> Sample(std::uint32_t rate, unsigned bits, unsigned channels) {
    const std::size_t frames = 2 * rate;
    auto buffer =
        std::make_unique<TBigBuffer>(static_cast<std::int32_t>(frames * channels * (bits / 8)));
    TBufferWalk walk(*buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::size_t sample = 0;
    std::uint32_t noise = 1;
    while (walk.Next(length, storage)) {
        for (std::uint32_t i = 0; i < length; i += bits / 8, ++sample) {
            const double t = static_cast<double>(sample / channels) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double value = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                 0.2 * std::sin(2 * std::numbers::pi * 330 * t) +
                                 0.01 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
            if (bits == 8) {
                storage[i] = static_cast<std::uint8_t>(std::lround(value * 127) + 128);
            } else {
                const auto word = static_cast<std::uint16_t>(std::lround(value * 32767));
                storage[i] = static_cast<std::uint8_t>(word & 0xFF);
                storage[i + 1] = static_cast<std::uint8_t>(word >> 8);
            }
        }
    }
    return buffer;
}

struct TRow {
    const char* name;
    std::uint32_t rate, lowest, highest;  // the sample's rate and where the keys go
    std::uint16_t bits, channels;
};

// One run: the processor seconds Render took for kSoundSeconds of sound.
double Run(const TRow& row, TBigBuffer& buffer) {
    TSampleDescription description;
    description.rate = row.rate;
    description.bits = row.bits;
    description.channels = row.channels;
    description.loop = TSampleLoop{row.rate / 2, 2 * row.rate};
    std::string reason;
    const auto player = TLiveRatePlayer::Open(buffer, description, kDeviceRate,
                                              TLiveRatePlayer::TRepeat::kLoop, reason);
    if (!player) Fail(reason);

    // The keys, in turn: up by semitones and octaves, down by tenths and
    // semitones, turning back at the ends of the row's range.
    const double keys[] = {TRateSteps::kSemitone,  TRateSteps::kOctave, -TRateSteps::kTenth,
                           -TRateSteps::kSemitone, TRateSteps::kTenth,  -TRateSteps::kOctave};
    TRateSteps steps(row.rate, row.lowest, row.highest);
    std::vector<std::int16_t> block(kPullFrames * row.channels);
    const auto pulls = static_cast<std::size_t>(kSoundSeconds * kDeviceRate / kPullFrames);
    double cpu = 0;
    for (std::size_t pull = 0; pull < pulls; ++pull) {
        if (pull % kPullsPerKey == 0) {
            const double key = keys[(pull / kPullsPerKey) % std::size(keys)];
            const double before = steps.Exact();
            steps.Step(key);
            if (steps.Exact() == before) steps.Step(-key);
            player->SetRate(steps.Whole());
        }
        const double start = ThreadCpuSeconds();
        player->Render(block.data(), kPullFrames);
        cpu += ThreadCpuSeconds() - start;
    }
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    TBenchOptions defaults;
    defaults.repeats = 5;
    const TBenchOptions options =
        ParseBenchOptions(argc, argv, defaults, {}, "liverate_bench [--repeats N]");
    const std::string missing = ResamplerUnavailable();
    if (!missing.empty()) Fail(missing);

    const TRow rows[] = {
        {"8-bit mono", 8363, 2000, 33000, 8, 1},
        {"16-bit stereo", 44100, 11025, 65535, 16, 2},
        {"16-bit stereo, high", 60000, 55000, 65535, 16, 2},
    };
    std::printf("liverate_bench: %.0f s of sound at %u Hz, a key every %zu ms, median of %d runs\n",
                kSoundSeconds, kDeviceRate, kPullsPerKey * kPullFrames * 1000 / kDeviceRate,
                options.repeats);
    std::printf("%-20s %-16s %10s %10s %6s\n", "sample", "rates (Hz)", "CPU ms", "of sound",
                "goal");
    bool allMet = true;
    for (const TRow& row : rows) {
        const auto buffer = Sample(row.rate, row.bits, row.channels);
        std::vector<double> runs;
        for (int run = 0; run < options.repeats; ++run) runs.push_back(Run(row, *buffer));
        const double share = Median(runs) / kSoundSeconds;
        const bool met = share < kGoal;
        allMet = allMet && met;
        const std::string range = std::to_string(row.lowest) + "-" + std::to_string(row.highest);
        std::printf("%-20s %-16s %10.1f %9.2f%% %6s\n", row.name, range.c_str(), Median(runs) * 1e3,
                    100 * share, met ? "met" : "MISSED");
    }
    std::printf("goal: the player's CPU time under %.0f%% of the sound's. %s\n", 100 * kGoal,
                allMet ? "All met." : "Some MISSED.");
    return 0;
}
