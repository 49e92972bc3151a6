#include "waveout.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace {

constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 192000;

// How many further requests of the sound system must follow the one that
// took a block's last byte before the block counts as heard. Each request
// comes when the device has room for one more period, so after this many the
// period holding the last byte has left a device buffer of up to two periods.
constexpr std::uint64_t kPeriodsInDevice = 3;

// A wait gives up when the sound system has asked for nothing for this long.
constexpr auto kStallLimit = std::chrono::seconds(3);

TWaveOutProbe* probe = nullptr;

}  // namespace

struct TWaveDevice {
    struct TDraining {
        TWaveBlock* block;
        std::uint64_t heardAtPeriod;
    };

    SDL_AudioDeviceID id = 0;
    std::uint8_t silence = 0;
    std::uint32_t prepareCalls = 0;
    std::uint32_t writeCalls = 0;

    // Shared with the audio thread.
    std::mutex lock;
    std::condition_variable blockDone;
    std::deque<TWaveBlock*> queue;   // bytes still to hand over, head first
    std::uint32_t headOffset = 0;    // bytes of the head already handed over
    std::deque<TDraining> draining;  // all handed over, not yet heard
    std::uint64_t periods = 0;       // requests of the sound system so far
};

namespace {

void MarkDone(TWaveBlock& block) {
    block.state.store((block.state.load() & kBlockPrepared) | kBlockDone);
}

// The sound system's request for one period of bytes, on its own thread.
// Blocks follow each other within a period, so seams have no gap.
void FillPeriod(void* userdata, Uint8* stream, int len) {
    TWaveDevice& device = *static_cast<TWaveDevice*>(userdata);
    bool anyDone = false;
    {
        std::lock_guard guard(device.lock);
        ++device.periods;
        while (!device.draining.empty() &&
               device.draining.front().heardAtPeriod <= device.periods) {
            MarkDone(*device.draining.front().block);
            device.draining.pop_front();
            anyDone = true;
        }

        const auto wanted = static_cast<std::uint32_t>(len);
        std::uint32_t filled = 0;
        while (filled < wanted && !device.queue.empty()) {
            TWaveBlock& head = *device.queue.front();
            const std::uint32_t count = std::min(wanted - filled, head.length - device.headOffset);
            if (count != 0) std::memcpy(stream + filled, head.data + device.headOffset, count);
            filled += count;
            device.headOffset += count;
            if (device.headOffset == head.length) {
                device.draining.push_back({&head, device.periods + kPeriodsInDevice});
                device.queue.pop_front();
                device.headOffset = 0;
            }
        }
        if (filled < wanted) std::memset(stream + filled, device.silence, wanted - filled);
    }
    if (anyDone) device.blockDone.notify_all();
}

std::optional<SDL_AudioFormat> SampleFormat(std::uint16_t bitsPerSample) {
    switch (bitsPerSample) {
        case 8:
            return AUDIO_U8;
        // Little-endian whatever the host, as WAVE data are.
        case 16:
            return AUDIO_S16LSB;
        default:
            return std::nullopt;
    }
}

// About 20 ms a period: short enough for the done mark to follow the sound
// closely, long enough not to wake the audio thread needlessly.
Uint16 PeriodFrames(std::uint32_t rate) {
    Uint16 frames = 256;
    while (frames < 4096 && frames < rate / 50) frames = static_cast<Uint16>(frames * 2);
    return frames;
}

bool SameFormat(const SDL_AudioSpec& wanted, const SDL_AudioSpec& obtained) {
    return obtained.freq == wanted.freq && obtained.format == wanted.format &&
           obtained.channels == wanted.channels;
}

bool Refused(const std::optional<std::uint32_t>& chosen, std::uint32_t call) {
    return chosen && *chosen == call;
}

// Takes every block off the device; the caller holds the device's lock.
void DropAllLocked(TWaveDevice& device) {
    for (TWaveBlock* block : device.queue) MarkDone(*block);
    for (const auto& entry : device.draining) MarkDone(*entry.block);
    device.queue.clear();
    device.draining.clear();
    device.headOffset = 0;
}

}  // namespace

bool WaveOutCanPlay(const TPCMWaveFormat& format) {
    return format.wFormatTag == TPCMWaveFormat::kTagPCM && SampleFormat(format.wBitsPerSample) &&
           (format.nChannels == 1 || format.nChannels == 2) && format.nSamplesPerSec >= kMinRate &&
           format.nSamplesPerSec <= kMaxRate;
}

std::uint16_t WaveOutOpen(TWaveDevice*& device, const TPCMWaveFormat& format) {
    device = nullptr;
    // Checked here because SDL accepts or quietly changes most bad formats.
    if (!WaveOutCanPlay(format)) return kWaveBadFormat;

    // SDL's signal handlers would turn Ctrl-C into an event nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kestrelle");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kWaveNoDevice;

    auto opened = std::make_unique<TWaveDevice>();
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.nSamplesPerSec);
    wanted.format = *SampleFormat(format.wBitsPerSample);
    wanted.channels = static_cast<Uint8>(format.nChannels);
    wanted.samples = PeriodFrames(format.nSamplesPerSec);
    wanted.callback = FillPeriod;
    wanted.userdata = opened.get();
    SDL_AudioSpec obtained{};
    // No change allowed: SDL converts for the hardware itself if it must.
    opened->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kWaveNoDevice;
    }
    if (!SameFormat(wanted, obtained)) {
        SDL_CloseAudioDevice(opened->id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return kWaveBadFormat;
    }
    opened->silence = obtained.silence;
    if (probe) probe->opened.push_back({format, obtained.size});
    SDL_PauseAudioDevice(opened->id, 0);
    device = opened.release();
    return kWaveOk;
}

std::uint16_t WaveOutPrepare(TWaveDevice* device, TWaveBlock& block) {
    if (device == nullptr) return kWaveInvalidHandle;
    const std::uint32_t call = device->prepareCalls++;
    if (block.state.load() & kBlockQueued) return kWaveStillPlaying;
    if (block.data == nullptr && block.length != 0) return kWaveInvalidParam;
    if (probe && Refused(probe->refusePrepareCall, call)) return probe->refusal;
    block.state.store(kBlockPrepared);
    return kWaveOk;
}

std::uint16_t WaveOutWrite(TWaveDevice* device, TWaveBlock& block) {
    if (device == nullptr) return kWaveInvalidHandle;
    const std::uint32_t call = device->writeCalls++;
    const std::uint32_t state = block.state.load();
    if (!(state & kBlockPrepared)) return kWaveUnprepared;
    if (state & kBlockQueued) return kWaveStillPlaying;
    if (probe && Refused(probe->refuseWriteCall, call)) return probe->refusal;
    std::lock_guard guard(device->lock);
    block.state.store(kBlockPrepared | kBlockQueued);
    device->queue.push_back(&block);
    return kWaveOk;
}

std::uint16_t WaveOutWaitDone(TWaveDevice* device, const TWaveBlock& block) {
    if (device == nullptr) return kWaveInvalidHandle;
    std::unique_lock guard(device->lock);
    auto done = [&block] { return (block.state.load() & kBlockDone) != 0; };
    if (!done() && !(block.state.load() & kBlockQueued)) return kWaveInvalidParam;
    while (!done()) {
        const std::uint64_t periodsBefore = device->periods;
        if (!device->blockDone.wait_for(guard, kStallLimit, done) &&
            device->periods == periodsBefore)
            return kWaveFailed;
    }
    return kWaveOk;
}

std::uint16_t WaveOutUnprepare(TWaveDevice* device, TWaveBlock& block) {
    if (device == nullptr) return kWaveInvalidHandle;
    const std::uint32_t state = block.state.load();
    if (state & kBlockQueued) return kWaveStillPlaying;
    block.state.store(state & ~kBlockPrepared);
    return kWaveOk;
}

std::uint16_t WaveOutReset(TWaveDevice* device) {
    if (device == nullptr) return kWaveInvalidHandle;
    {
        std::lock_guard guard(device->lock);
        DropAllLocked(*device);
    }
    device->blockDone.notify_all();
    return kWaveOk;
}

std::uint16_t WaveOutClose(TWaveDevice* device) {
    if (device == nullptr) return kWaveInvalidHandle;
    // Stops the audio thread first, so nothing reads a block afterwards.
    SDL_CloseAudioDevice(device->id);
    {
        std::lock_guard guard(device->lock);
        DropAllLocked(*device);
    }
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return kWaveOk;
}

void SetWaveOutProbe(TWaveOutProbe* newProbe) { probe = newProbe; }
