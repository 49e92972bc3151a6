// The window's waveform summary of a 64 MiB sample, in the pieces the
// strip counts it in, from the loaded buffer to the last column: 8-bit mono
// and 16-bit stereo, 600 columns. Figures are medians of the repeats; the
// goal is under 100 ms each.
//
//   waveform_bench [--megabytes N] [--repeats N]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "sound/analysis/waveformsummary.h"
#include "sound/sample/buffer.h"

namespace {

constexpr double kGoalSeconds = 0.100;
constexpr std::size_t kColumns = 600;
constexpr std::uint64_t kPieceFrames = 1 << 20;  // as the strip's worker asks

std::unique_ptr<TBigBuffer> Noise(std::uint32_t bytes) {
    auto buffer = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(bytes));
    TBufferWalk walk(*buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::uint32_t state = 12345;
    while (walk.Next(length, storage))
        for (std::uint32_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            storage[i] = static_cast<std::uint8_t>(state >> 24);
        }
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    TBenchOptions defaults;
    defaults.repeats = 7;
    const TBenchOptions options =
        ParseBenchOptions(argc, argv, defaults, {}, "waveform_bench [--megabytes N] [--repeats N]");
    const std::uint32_t bytes = options.megabytes << 20;
    const auto buffer = Noise(bytes);
    std::printf(
        "waveform_bench: the summary of a %u MiB sample in %zu columns, median of %d runs\n",
        options.megabytes, kColumns, options.repeats);
    std::printf("%-16s %10s %8s %6s\n", "sample", "median ms", "ratio", "goal");
    const struct {
        const char* name;
        std::uint16_t bits, channels;
    } layouts[] = {{"8-bit mono", 8, 1}, {"16-bit stereo", 16, 2}};
    bool allMet = true;
    for (const auto& layout : layouts) {
        TSampleDescription description;
        description.rate = 44100;
        description.bits = layout.bits;
        description.channels = layout.channels;
        std::vector<double> times;
        for (int run = 0; run < options.repeats; ++run) {
            const auto start = std::chrono::steady_clock::now();
            TWaveformSummary summary(*buffer, description, kColumns);
            while (summary.Advance(kPieceFrames)) {
            }
            times.push_back(Seconds(std::chrono::steady_clock::now() - start));
        }
        const double median = Median(times);
        const bool met = median < kGoalSeconds;
        allMet = allMet && met;
        std::printf("%-16s %10.1f %8.2f %6s\n", layout.name, median * 1e3, median / kGoalSeconds,
                    met ? "met" : "MISSED");
    }
    std::printf("goal: under %.0f ms each (ratio to the goal under 1). %s\n", kGoalSeconds * 1e3,
                allMet ? "All met." : "Some MISSED.");
    return 0;
}
