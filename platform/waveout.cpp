#include "waveout.h"

// Only SDL's declarations: the library itself is opened at run time.
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sharedlib.h"

namespace {

constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 192000;

// How many further requests of the sound system must follow the one that
// took a block's last byte before the block counts as heard. Each request
// comes when the device has room for one more period, so after this many the
// period holding the last byte has left a device buffer of up to two periods.
constexpr std::uint64_t kPeriodsInDevice = 3;

// A device has stalled when the time since it started runs ahead of the
// sound it has taken by more than this. Generous: a real device asks for
// data at the pace it plays them, a sound server may take a moment to start.
constexpr std::chrono::milliseconds kStallMargin{2000};

// A waiter that did not look for longer than this was not running (the
// process was stopped, the machine overloaded): the time it missed is not
// held against the device.
constexpr std::chrono::milliseconds kUnwatchedGap{1000};
constexpr std::chrono::milliseconds kWatchSlice{100};

// How long the audio system may take to close a device before the close is
// given up on. A device closes in milliseconds; one whose driver never
// returns (SDL's disk driver writing into a FIFO nobody reads, a hung sound
// server) would hold the program for ever.
constexpr std::chrono::milliseconds kCloseWait{1000};

using TClock = std::chrono::steady_clock;

TWaveOutProbe* probe = nullptr;

// The part of SDL2 that the layer calls, looked up on first use.
struct TSdlAudio {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};

// ALSA's error lines go through this handler; ours drops them.
using TAlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                   const char* format, ...);
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL opens ALSA by the same soname, and so gets this very copy of the
// library, handler included. Without ALSA there is nothing to quiet.
void QuietAlsa() {
    static TSharedLibrary alsa({"libasound.so.2"});
    int (*setHandler)(TAlsaErrorHandler) = nullptr;
    if (alsa.Bind(setHandler, "snd_lib_error_set_handler")) setHandler(IgnoreAlsaError);
}

// Null when SDL2 or one of its functions is missing.
const TSdlAudio* SdlAudio() {
    static const TSdlAudio* const loaded = []() -> const TSdlAudio* {
        static TSharedLibrary sdl({"libSDL2-2.0.so.0", "libSDL2.so"});
        static TSdlAudio table;
        const bool bound = sdl.Bind(table.SetHint, "SDL_SetHint") &&
                           sdl.Bind(table.InitSubSystem, "SDL_InitSubSystem") &&
                           sdl.Bind(table.QuitSubSystem, "SDL_QuitSubSystem") &&
                           sdl.Bind(table.OpenAudioDevice, "SDL_OpenAudioDevice") &&
                           sdl.Bind(table.PauseAudioDevice, "SDL_PauseAudioDevice") &&
                           sdl.Bind(table.CloseAudioDevice, "SDL_CloseAudioDevice");
        if (!bound) return nullptr;
        QuietAlsa();
        return &table;
    }();
    return loaded;
}

// Closes given up on that have not ended yet, and those that have since
// ended, each still holding the audio system up. The latter are paid on the
// calling thread, which alone brings the system up and down.
std::atomic<int> closesGivenUp{0};
std::atomic<int> owedQuits{0};

// The end of a program that gave up on a close while that close still
// waits. The driver's thread may be stuck in a write of the C library's
// (SDL's disk driver writes through stdio), and exit's flush of every open
// stream would then wait on that stream for ever; so our own output is
// flushed and the program ends at once with its status. Once every close has
// ended there is nothing to avoid, and the end goes on as usual.
void EndWithoutTheStuckDevice(int status, void*) {
    if (closesGivenUp.load() == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void GiveUpOnClose() {
    static const bool endsWithout = ::on_exit(EndWithoutTheStuckDevice, nullptr) == 0;
    static_cast<void>(endsWithout);
    closesGivenUp.fetch_add(1);
}

void PayOwedQuits(const TSdlAudio& sdl) {
    for (int owed = owedQuits.exchange(0); owed > 0; --owed) sdl.QuitSubSystem(SDL_INIT_AUDIO);
}

// One close on its own thread, and whether the caller still waits for it.
struct TClosing {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool givenUp = false;
};

}  // namespace

struct TWaveDevice {
    struct TDraining {
        TWaveBlock* block;
        std::uint64_t heardAtPeriod;
    };

    const TSdlAudio* sdl = nullptr;
    SDL_AudioDeviceID id = 0;
    std::uint8_t silence = 0;
    std::uint32_t prepareCalls = 0;
    std::uint32_t writeCalls = 0;
    std::uint32_t bytesPerSecond = 0;
    std::chrono::milliseconds stallMargin = kStallMargin;
    // The pace check, kept by the waiting thread: the clock from which the
    // device must have kept up, and when a waiter last looked.
    TClock::time_point paceFrom;
    TClock::time_point lastWatched;

    // Shared with the audio thread.
    std::mutex lock;
    std::condition_variable blockDone;
    std::deque<TWaveBlock*> queue;   // bytes still to hand over, head first
    std::uint32_t headOffset = 0;    // bytes of the head already handed over
    std::deque<TDraining> draining;  // all handed over, not yet heard
    std::uint64_t periods = 0;       // requests of the sound system so far
    std::uint64_t bytesTaken = 0;    // by the sound system, silence included
    std::function<void()> doneHook;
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
        device.bytesTaken += wanted;
        std::uint32_t filled = 0;
        while (filled < wanted && !device.queue.empty()) {
            TWaveBlock& head = *device.queue.front();
            bool used = false;
            if (head.source != nullptr) {
                // A source's sound goes on until it makes less than asked.
                const std::uint32_t asked = wanted - filled;
                const std::uint32_t made =
                    std::min(asked, head.source->Fill(stream + filled, asked));
                filled += made;
                used = made < asked;
            } else {
                const std::uint32_t count =
                    std::min(wanted - filled, head.length - device.headOffset);
                if (count != 0) std::memcpy(stream + filled, head.data + device.headOffset, count);
                filled += count;
                device.headOffset += count;
                used = device.headOffset == head.length;
            }
            if (used) {
                device.draining.push_back({&head, device.periods + kPeriodsInDevice});
                device.queue.pop_front();
                device.headOffset = 0;
            }
        }
        if (filled < wanted) std::memset(stream + filled, device.silence, wanted - filled);
        if (anyDone && device.doneHook) device.doneHook();
    }
    if (anyDone) device.blockDone.notify_all();
}

std::optional<SDL_AudioFormat> SampleFormat(std::uint16_t bitsPerSample) {
    switch (bitsPerSample) {
        case 8: return AUDIO_U8;
        // Little-endian whatever the host, as WAVE data are.
        case 16: return AUDIO_S16LSB;
        default: return std::nullopt;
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
    const bool any = !device.queue.empty() || !device.draining.empty();
    for (TWaveBlock* block : device.queue) MarkDone(*block);
    for (const auto& entry : device.draining) MarkDone(*entry.block);
    device.queue.clear();
    device.draining.clear();
    device.headOffset = 0;
    if (any && device.doneHook) device.doneHook();
}

// Whether the sound system has fallen behind the clock by more than the
// margin; the caller holds the device's lock. Time in which no waiter looked
// is forgiven, so a stopped and continued process does not fail its sound.
bool StalledLocked(TWaveDevice& device) {
    const auto now = TClock::now();
    const auto unwatched = now - device.lastWatched;
    if (unwatched > kUnwatchedGap) device.paceFrom += unwatched;
    device.lastWatched = now;
    const std::chrono::duration<double> taken(static_cast<double>(device.bytesTaken) /
                                              device.bytesPerSecond);
    return now - device.paceFrom > taken + device.stallMargin;
}

}  // namespace

bool WaveOutCanPlay(const TWaveOutFormat& format) {
    return SampleFormat(format.bits) && (format.channels == 1 || format.channels == 2) &&
           format.rate >= kMinRate && format.rate <= kMaxRate;
}

std::uint16_t WaveOutOpen(TWaveDevice*& device, const TWaveOutFormat& format) {
    device = nullptr;
    // Checked here because SDL accepts or quietly changes most bad formats.
    if (!WaveOutCanPlay(format)) return kWaveBadFormat;

    const TSdlAudio* sdl = SdlAudio();
    if (sdl == nullptr) return kWaveNoDevice;
    PayOwedQuits(*sdl);
    // SDL's signal handlers would turn Ctrl-C into an event nobody reads.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kestrelle");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return kWaveNoDevice;

    auto opened = std::make_unique<TWaveDevice>();
    opened->sdl = sdl;
    opened->bytesPerSecond = format.rate * format.BytesPerFrame();
    if (probe && probe->stallMargin) opened->stallMargin = *probe->stallMargin;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.rate);
    wanted.format = *SampleFormat(format.bits);
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = PeriodFrames(format.rate);
    wanted.callback = FillPeriod;
    wanted.userdata = opened.get();
    SDL_AudioSpec obtained{};
    // No change allowed: SDL converts for the hardware itself if it must.
    opened->id = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened->id == 0) {
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return kWaveNoDevice;
    }
    if (!SameFormat(wanted, obtained)) {
        sdl->CloseAudioDevice(opened->id);
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return kWaveBadFormat;
    }
    opened->silence = obtained.silence;
    if (probe) probe->opened.push_back({format, obtained.size});
    opened->paceFrom = opened->lastWatched = TClock::now();
    sdl->PauseAudioDevice(opened->id, 0);
    device = opened.release();
    return kWaveOk;
}

std::uint16_t WaveOutPrepare(TWaveDevice* device, TWaveBlock& block) {
    if (device == nullptr) return kWaveInvalidHandle;
    const std::uint32_t call = device->prepareCalls++;
    if (block.state.load() & kBlockQueued) return kWaveStillPlaying;
    if (block.data == nullptr && block.length != 0) return kWaveInvalidParam;
    if (block.source != nullptr && (block.data != nullptr || block.length != 0))
        return kWaveInvalidParam;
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

std::uint16_t WaveOutWaitDone(TWaveDevice* device, const TWaveBlock& block,
                              std::chrono::milliseconds limit) {
    if (device == nullptr) return kWaveInvalidHandle;
    std::unique_lock guard(device->lock);
    auto done = [&block] { return (block.state.load() & kBlockDone) != 0; };
    if (!done() && !(block.state.load() & kBlockQueued)) return kWaveInvalidParam;
    // In slices, so that a long wait keeps watching the device's pace.
    const auto until = TClock::now() + limit;
    while (!done()) {
        if (StalledLocked(*device)) return kWaveStalled;
        const auto now = TClock::now();
        if (now >= until) return kWaveStillPlaying;
        device->blockDone.wait_for(guard, std::min<TClock::duration>(until - now, kWatchSlice),
                                   done);
    }
    return kWaveOk;
}

std::uint16_t WaveOutSetDoneHook(TWaveDevice* device, std::function<void()> hook) {
    if (device == nullptr) return kWaveInvalidHandle;
    std::lock_guard guard(device->lock);
    device->doneHook = std::move(hook);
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
    const TSdlAudio* sdl = device->sdl;
    // The blocks go first: the audio thread reads them only under the lock,
    // so none is read once they are dropped, and the caller may free them
    // as soon as this returns, whatever becomes of the close.
    {
        std::lock_guard guard(device->lock);
        device->doneHook = nullptr;
        DropAllLocked(*device);
    }
    // SDL's close waits for its audio thread, which a driver that never
    // returns holds for ever; so it runs on a thread of its own, which frees
    // the device once SDL has let go of it (the thread may call FillPeriod
    // until then). A close that does not end in time is left to that thread,
    // and the audio system stays up until an open after it has ended.
    auto closing = std::make_shared<TClosing>();
    std::thread([sdl, device, closing] {
        sdl->CloseAudioDevice(device->id);
        delete device;
        std::lock_guard guard(closing->lock);
        closing->done = true;
        if (closing->givenUp) {
            owedQuits.fetch_add(1);
            closesGivenUp.fetch_sub(1);
        }
        closing->ended.notify_all();
    }).detach();
    bool ended = false;
    {
        std::unique_lock guard(closing->lock);
        ended = closing->ended.wait_for(guard, kCloseWait, [&] { return closing->done; });
        closing->givenUp = !ended;
        if (!ended) GiveUpOnClose();
    }
    if (ended) sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return kWaveOk;
}

void SetWaveOutProbe(TWaveOutProbe* newProbe) { probe = newProbe; }
