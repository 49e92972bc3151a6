// Plays a two-second sample the way the Play command does and prints the wall
// time it took and the processor time the whole process used meanwhile (the
// audio thread included). The wall time should be the length of the sound
// plus a little for the device to drain; the processor time should be a small
// fraction of it, since the wait for the end of the sound sleeps.
//
// Then plays it once more and stops it half a second in, as Escape or Ctrl-C
// do, and prints how long the play took to return after the stop.
//
// Then plays it as Play in the window and on a terminal do, through the
// live-rate player on a device at kLivePlayRate, looped, with a key that
// moves the rate (semitones, octaves, tenths, up and down) every 100 ms for
// two seconds, and stops it: the processor time of the whole process, the
// audio thread's resampling included, against those two seconds, and the
// time from the stop (which fades the sound out) to the return.
//
// With no sound card (the default device cannot be opened) and no driver
// chosen in SDL_AUDIODRIVER, the sample goes to SDL's disk driver at its
// default delay, which paces the output in real time like a device.
//
//   playback_bench
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/play.h"
#include "platform/waveout.h"
#include "sound/formats/sam.h"
#include "sound/playback/liverate.h"
#include "sound/playback/waveout.h"
#include "sound/sample/buffer.h"

namespace {

constexpr std::uint16_t kRate = 44100;
constexpr std::int32_t kBytes = 2 * kRate;  // two seconds of 8-bit mono: two blocks
constexpr double kCpuGoal = 0.1;            // of the sound's length
constexpr double kStopGoal = 0.1;           // seconds from the stop to the return
// A live sound fades out instead, and the fade is heard to its end: a period
// of the device to make it (21 ms at 48000 Hz), three for the device's own
// buffer to play it out, as at the end of any sound, then the close.
constexpr double kLiveStopGoal = 0.2;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool DefaultDeviceOpens() {
    TWaveDevice* device = nullptr;
    if (WaveOutOpen(device, {kRate, 1, 8}) != kWaveOk) return false;
    WaveOutClose(device);
    return true;
}

// Silence: the timing does not depend on the bytes, and a bench run on a
// machine with speakers stays quiet.
TBigBuffer* SilentSample() {
    auto* buffer = new TBigBuffer(kBytes);
    TBufferWalk walk(*buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(length, storage)) std::fill_n(storage, length, std::uint8_t{0x80});
    return buffer;
}

// Stops the sound once it has played for half a second and notes when.
class TStopHalfWay : public TPlayWait {
public:
    void Wait(TSoundInProgress& sound) override {
        while (!sound.WaitUpTo(std::chrono::milliseconds(5))) {
            if (sound.SecondsSinceStart() >= 0.5) {
                stoppedAt = std::chrono::steady_clock::now();
                sound.Stop();
            }
        }
    }
    std::chrono::steady_clock::time_point stoppedAt;
};

// Presses a key every 100 ms, as someone finding a rate would, and stops the
// sound after `seconds`.
class TKeysThenStop : public TPlayWait {
public:
    explicit TKeysThenStop(double seconds) : seconds(seconds) {}

    void Wait(TSoundInProgress& sound) override {
        static constexpr TPlayKey kKeys[] = {
            TPlayKey::kUp,       TPlayKey::kUp,   TPlayKey::kPageUp, TPlayKey::kLeft,
            TPlayKey::kPageDown, TPlayKey::kDown, TPlayKey::kRight,  TPlayKey::kDown};
        TRateKeys keys(sound);
        live = keys.Active();
        std::size_t pressed = 0;
        while (!sound.WaitUpTo(std::chrono::milliseconds(5))) {
            const double at = sound.SecondsSinceStart();
            if (at >= seconds && !sound.Stopped()) {
                stoppedAt = std::chrono::steady_clock::now();
                sound.Stop();
            } else if (at >= 0.1 * static_cast<double>(pressed + 1) && !sound.Stopped()) {
                keys.Press(kKeys[pressed++ % std::size(kKeys)]);
            }
        }
        presses = pressed;
    }

    double seconds;
    bool live = false;
    std::size_t presses = 0;
    std::chrono::steady_clock::time_point stoppedAt;
};

}  // namespace

int main() {
    std::string device = "default device";
    std::filesystem::path diskFile;
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) {
        device = std::string("SDL driver ") + std::getenv("SDL_AUDIODRIVER");
    } else if (!DefaultDeviceOpens()) {
        diskFile = std::filesystem::temp_directory_path() /
                   ("playback_bench-" + std::to_string(::getpid()) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIODELAY");
        device = "SDL disk driver (no sound device), real-time delay";
    }

    TSAMFile sample;
    sample.buffer = SilentSample();
    const double soundSeconds = static_cast<double>(kBytes) / kRate;

    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    sample.Play(nullptr, kRate);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = CpuSeconds() - cpuBefore;

    // The device's closing counts: the sound is over only once it is shut.
    TStopHalfWay stopper;
    TPlayEnd stopEnd = TPlayEnd::kFailed;
    {
        TWaveOut out(TPCMWaveFormat::Mono8(kRate));
        stopEnd = out.PlayBuffer(*sample.buffer, &stopper);
    }
    const double stopSeconds =
        stopEnd != TPlayEnd::kStopped
            ? -1
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - stopper.stoppedAt)
                  .count();

    // Live: the device's closing counts here too.
    sample.description = TSampleDescription::Mono8(kRate);
    std::string reason;
    const auto player = TLiveRatePlayer::Open(*sample.buffer, sample.description, kLivePlayRate,
                                              TLiveRatePlayer::TRepeat::kLoop, reason);
    TKeysThenStop keys(soundSeconds);
    double liveCpu = -1;
    double liveStopSeconds = -1;
    if (player) {
        const double liveCpuBefore = CpuSeconds();
        TPlayEnd liveEnd = TPlayEnd::kFailed;
        {
            TWaveOut out(TPCMWaveFormat::Pcm16(kLivePlayRate, 1));
            liveEnd = out.PlayLive(*player, soundSeconds, &keys);
        }
        liveCpu = CpuSeconds() - liveCpuBefore;
        if (liveEnd == TPlayEnd::kStopped)
            liveStopSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - keys.stoppedAt)
                    .count();
    }

    if (!diskFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(diskFile, ignored);
    }

    std::printf("playback_bench: %.1f s of 8-bit mono at %u Hz (%u blocks) on %s\n", soundSeconds,
                unsigned{kRate}, unsigned{sample.buffer->SegmentCount()}, device.c_str());
    std::printf(
        "  wall time %.3f s, CPU time %.3f s (%.1f%% of the sound; goal under %.0f%%: %s)\n", wall,
        cpu, 100 * cpu / soundSeconds, 100 * kCpuGoal,
        cpu < kCpuGoal * soundSeconds ? "met" : "NOT met");
    if (stopSeconds < 0)
        std::printf("  stopped half way: the play did not end as stopped\n");
    else
        std::printf("  stopped half way: closed %.3f s after the stop (goal under %.1f s: %s)\n",
                    stopSeconds, kStopGoal, stopSeconds < kStopGoal ? "met" : "NOT met");
    if (!player) {
        std::printf("  live rate: not played (%s)\n", reason.c_str());
        return 0;
    }
    std::printf(
        "  live rate, looped on a %u Hz device, %zu keys in %.1f s: CPU time %.3f s (%.1f%% of "
        "the sound; goal under %.0f%%: %s)\n",
        unsigned{kLivePlayRate}, keys.presses, soundSeconds, liveCpu, 100 * liveCpu / soundSeconds,
        100 * kCpuGoal, liveCpu < kCpuGoal * soundSeconds ? "met" : "NOT met");
    if (liveStopSeconds < 0)
        std::printf("  live rate, stopped: the play did not end as stopped\n");
    else
        std::printf(
            "  live rate, stopped: faded and closed %.3f s after the stop (goal under "
            "%.1f s: %s)\n",
            liveStopSeconds, kLiveStopGoal, liveStopSeconds < kLiveStopGoal ? "met" : "NOT met");
    return 0;
}
