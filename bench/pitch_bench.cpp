// The pitch of a 10-second sample, as `info` finds it: FindPitch on a loaded
// buffer, from the first byte to the named note. Timed for the three kinds of
// sound that take the longest ways through it: white noise (no frame finds a
// dip, so every lag is computed), a low tone (the longest periods) and a tone
// at 1 kHz, each as 16-bit stereo at 48000 Hz, the largest frames the finder
// meets, and as 8-bit mono at 8000 Hz, looked at on a grid five times finer.
// Figures are medians of the repeats; the goal is under 50 ms each.
//
//   pitch_bench [--repeats N]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "sound/analysis/pitch.h"
#include "sound/sample/buffer.h"

namespace {

constexpr double kGoalSeconds = 0.050;
constexpr double kSampleSeconds = 10;

struct TSound {
    const char* name;
    double hz;  // 0: white noise
};

// `kSampleSeconds` of the sound, with a little noise under a tone, as the
// bytes of `bits` and `channels` in a buffer.
std::unique_ptr<TBigBuffer> Sample(const TSound& sound, std::uint32_t rate, unsigned bits,
                                   unsigned channels) {
    const auto frames = static_cast<std::size_t>(kSampleSeconds * rate);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    auto buffer =
        std::make_unique<TBigBuffer>(static_cast<std::int32_t>(frames * channels * (bits / 8)));
    TBufferWalk walk(*buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::size_t frame = 0;
    unsigned channel = 0;
    while (walk.Next(length, storage)) {
        for (std::uint32_t i = 0; i < length; i += bits / 8) {
            const double phase =
                2 * std::numbers::pi * sound.hz * static_cast<double>(frame) / rate;
            const double value = sound.hz == 0
                                     ? 0.5 * noise(generator)
                                     : 0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase) +
                                           0.1 * std::sin(3 * phase) + 0.02 * noise(generator);
            if (bits == 8) {
                storage[i] = static_cast<std::uint8_t>(std::lround(value * 127) + 128);
            } else {
                const auto word = static_cast<std::uint16_t>(std::lround(value * 32767));
                storage[i] = static_cast<std::uint8_t>(word & 0xFF);
                storage[i + 1] = static_cast<std::uint8_t>(word >> 8);
            }
            if (++channel == channels) {
                channel = 0;
                ++frame;
            }
        }
    }
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    TBenchOptions defaults;
    defaults.repeats = 11;
    const TBenchOptions options =
        ParseBenchOptions(argc, argv, defaults, {}, "pitch_bench [--repeats N]");

    const TSound sounds[] = {{"white noise", 0}, {"tone at 55 Hz", 55}, {"tone at 1 kHz", 1000}};
    const struct {
        std::uint32_t rate;
        std::uint16_t bits, channels;
    } layouts[] = {{48000, 16, 2}, {8000, 8, 1}};

    std::printf("pitch_bench: FindPitch on %.0f-second samples, median of %d runs\n",
                kSampleSeconds, options.repeats);
    std::printf("%-14s %-22s %10s %8s %6s  %s\n", "sound", "sample", "median ms", "ratio", "goal",
                "found");
    bool allMet = true;
    for (const auto& layout : layouts) {
        for (const TSound& sound : sounds) {
            const auto buffer = Sample(sound, layout.rate, layout.bits, layout.channels);
            TSampleDescription description;
            description.rate = layout.rate;
            description.bits = layout.bits;
            description.channels = layout.channels;
            std::vector<double> times;
            std::optional<TPitch> pitch;
            for (int run = 0; run < options.repeats; ++run) {
                const auto start = std::chrono::steady_clock::now();
                pitch = FindPitch(*buffer, description);
                times.push_back(Seconds(std::chrono::steady_clock::now() - start));
            }
            const double median = Median(times);
            const bool met = median < kGoalSeconds;
            allMet = allMet && met;
            const std::string sample = std::to_string(layout.bits) + "-bit " +
                                       (layout.channels == 2 ? "stereo " : "mono ") +
                                       std::to_string(layout.rate) + " Hz";
            const std::string found = pitch ? std::to_string(pitch->hz) + " Hz " + pitch->note
                                            : std::string("no clear pitch");
            std::printf("%-14s %-22s %10.1f %8.2f %6s  %s\n", sound.name, sample.c_str(),
                        median * 1e3, median / kGoalSeconds, met ? "met" : "MISSED", found.c_str());
        }
    }
    std::printf("goal: under %.0f ms each (ratio to the goal under 1). %s\n", kGoalSeconds * 1e3,
                allMet ? "All met." : "Some MISSED.");
    return 0;
}
