// Playback tests run on SDL's disk driver: whatever the device is handed lands
// in a raw file, in order, with whole periods of silence before and after the
// sound. The fixture points that file into a fresh directory for each test and
// records what the library reports, the block failures and the devices opened.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/waveout.h"
#include "sound/formats/smp.h"
#include "sound/playback/waveout.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "support/testsupport.h"

struct BlockFailure {
    std::string caption;
    std::string text;
    friend bool operator==(const BlockFailure&, const BlockFailure&) = default;
};

inline void PrintTo(const BlockFailure& failure, std::ostream* out) {
    *out << failure.caption << ": " << failure.text;
}

class DiskAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIODELAY", "1", 0);  // ctest sets it; a direct run needs it too
        delay = std::getenv("SDL_DISKAUDIODELAY");
        ::setenv("SDL_DISKAUDIOFILE", outputPath.c_str(), 1);
        SetWaveOutProbe(&probe);
        SetBlockFailureReporter([this](const std::string& caption, const std::string& text) {
            blockFailures.push_back({caption, text});
        });
    }

    void TearDown() override {
        SetWaveOutProbe(nullptr);
        SetBlockFailureReporter({});
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIODELAY", delay.c_str(), 1);
    }

    // The disk driver writes each period and then sleeps for `ms`; without
    // a delay it sleeps as long as the period plays, like a real device.
    static void DeviceDelay(const char* ms) {
        if (ms != nullptr)
            ::setenv("SDL_DISKAUDIODELAY", ms, 1);
        else
            ::unsetenv("SDL_DISKAUDIODELAY");
    }

    // What the device received; false when no device ever wrote the file.
    bool DeviceWasOpened() const { return FileExists(outputPath); }
    Bytes Output() const { return ReadBytes(outputPath); }

    std::string delay;
    TempDir dir;
    std::string outputPath = dir.File("device.raw");
    TWaveOutProbe probe;
    std::vector<BlockFailure> blockFailures;
    CapturingReporters reporters;
};

// A buffer holding `bytes`, cut into segments as a loader would.
inline std::unique_ptr<TBigBuffer> BufferOf(const Bytes& bytes) {
    return std::unique_ptr<TBigBuffer>(NewBuffer(bytes));
}

// `output` holds each of `runs` in order, each run contiguous, and nothing
// but `silence` before, between and after them.
inline ::testing::AssertionResult PlayedAsRuns(const Bytes& output, const std::vector<Bytes>& runs,
                                               std::uint8_t silence) {
    auto isSilence = [silence](std::uint8_t b) { return b == silence; };
    auto from = output.begin();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto found = std::search(from, output.end(), runs[i].begin(), runs[i].end());
        if (found == output.end())
            return ::testing::AssertionFailure()
                   << "run " << i << " (" << runs[i].size() << " bytes) not found in order in "
                   << output.size() << " bytes of output";
        if (!std::all_of(from, found, isSilence))
            return ::testing::AssertionFailure() << "something other than silence before run " << i;
        from = found + static_cast<std::ptrdiff_t>(runs[i].size());
    }
    if (!std::all_of(from, output.end(), isSilence))
        return ::testing::AssertionFailure() << "something other than silence after the last run";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult PlayedAsOneRun(const Bytes& output, const Bytes& data,
                                                 std::uint8_t silence) {
    return PlayedAsRuns(output, {data}, silence);
}

// Two full segments and part of a third.
inline constexpr std::size_t kThreeBlockBytes = 2 * kSegmentCapacity + 1000;
