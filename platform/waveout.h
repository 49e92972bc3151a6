// The wave output device, on SDL2's audio.
//
// A device is opened on the system's default output for one PCM format and
// plays blocks of sample bytes in the order they are written, back to back;
// a block may also be a source that makes its bytes as the device asks.
// The layer never copies a block: the caller's bytes are read in place while
// the block is on the device, so they (and the TWaveBlock) must stay alive and
// unchanged until the block is done. A block is marked done once it has been
// heard, that is handed to the sound system and then given time to leave the
// device's own buffer, so closing the device right after the last block is
// done never cuts off the end of the sound.
//
// Every call returns an error number of platform/waveerrors.h (kWaveOk on
// success); WaveOutErrorText words it. All calls are made from one thread;
// only the done mark (and the done hook) come from the audio system's thread.
//
// SDL2 is opened with the dynamic loader when the first device is opened, so
// a program that never plays maps neither it nor the many libraries it pulls
// in; without SDL2 every open reports kWaveNoDevice. The audio system is
// brought up by WaveOutOpen and taken down by WaveOutClose, so a program
// without sound hardware starts and runs, and the audio driver settings of the
// environment are read afresh for each device. The ALSA library's own error
// lines are kept off standard error: the layer's error numbers say what
// failed, once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/waveerrors.h"

// One open output device. Opened by WaveOutOpen, freed by WaveOutClose.
struct TWaveDevice;

// State bits of a block.
inline constexpr std::uint32_t kBlockPrepared = 1;  // may be written
inline constexpr std::uint32_t kBlockQueued = 2;    // on the device, not yet heard
inline constexpr std::uint32_t kBlockDone = 4;      // heard; the device holds it no longer

// Sound made while it plays, for a sound whose bytes are not all there
// beforehand (one whose rate follows the keys). Fill is called on the audio
// system's thread, under the layer's lock: it must be quick, must not block,
// allocate or call the layer.
class TWaveSource {
public:
    virtual ~TWaveSource() = default;
    // Writes up to `length` bytes of sound to `out` and returns how many; fewer
    // than `length` means the sound has ended after them, and the source is
    // not asked again. A source writes whole frames, and is asked for whole
    // frames as long as the blocks before it held whole frames.
    virtual std::uint32_t Fill(std::uint8_t* out, std::uint32_t length) = 0;
};

// One block of sample bytes as the device sees it. The caller sets `data` and
// `length`, or instead `source`, before preparing it and leaves `state` to the
// layer. A block with a source plays what the source makes, in its place in
// the queue, and is done once the source's last byte has been heard.
struct TWaveBlock {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;  // in bytes; frames may run across block seams
    TWaveSource* source = nullptr;
    std::atomic<std::uint32_t> state{0};
};

// What a device is opened for: PCM samples of `bits` (8: unsigned, 16:
// signed little-endian), `channels` interleaved, `rate` frames a second.
struct TWaveOutFormat {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;

    std::uint32_t BytesPerFrame() const { return channels * (bits / 8u); }
    friend bool operator==(const TWaveOutFormat&, const TWaveOutFormat&) = default;
};

// The formats the layer plays: 8 or 16 bits, 1 or 2 channels, 1000 to
// 192000 frames a second.
bool WaveOutCanPlay(const TWaveOutFormat& format);

// Opens the default output device for `format` and starts it; until blocks
// are written it plays silence. On failure `device` is null and the result is
// kWaveBadFormat (a format the layer does not play, or that the sound system
// would only play changed) or kWaveNoDevice (no audio system or device).
std::uint16_t WaveOutOpen(TWaveDevice*& device, const TWaveOutFormat& format);

// Makes a block ready to be written. Refused while it is on the device
// (kWaveStillPlaying) and for bytes without storage, or bytes and a source
// both (kWaveInvalidParam).
std::uint16_t WaveOutPrepare(TWaveDevice* device, TWaveBlock& block);

// Queues a prepared block behind those already written; it plays right after
// them, without a gap. Refuses an unprepared block (kWaveUnprepared).
std::uint16_t WaveOutWrite(TWaveDevice* device, TWaveBlock& block);

// Blocks, without using the processor, until `block` is done or `limit` has
// passed: kWaveOk when it is done, kWaveStillPlaying when it is still queued
// after `limit` (0 asks without waiting), kWaveInvalidParam at once for a
// block that was never written. A device whose sound system takes its data
// markedly slower than it plays them, or not at all, has stalled: the wait
// then gives up with kWaveStalled and the block is still queued.
std::uint16_t WaveOutWaitDone(TWaveDevice* device, const TWaveBlock& block,
                              std::chrono::milliseconds limit);

// Calls `hook` each time blocks become done, from whichever thread marks
// them (mostly the audio system's), so that a waiting event loop can wake
// without polling. The hook must be quick and must not call the layer. An
// empty hook removes it; once this returns, the old hook is not running.
std::uint16_t WaveOutSetDoneHook(TWaveDevice* device, std::function<void()> hook);

// Ends a block's preparation. Refused while it is queued (kWaveStillPlaying).
std::uint16_t WaveOutUnprepare(TWaveDevice* device, TWaveBlock& block);

// Takes every queued block off the device at once and marks it done; the
// device forgets them and plays silence.
std::uint16_t WaveOutReset(TWaveDevice* device);

// Stops and frees the device (after which `device` is dangling). Blocks still
// queued are dropped as by WaveOutReset, and none is read after this returns.
// Returns within about a second even when the sound system never lets go of
// the device (a stalled one): the device is then freed whenever it does.
std::uint16_t WaveOutClose(TWaveDevice* device);

// Test seam, for tests only: refuses one chosen prepare or write call,
// shortens the time a device may lag before it counts as stalled, and
// records the devices that were opened. Installed with SetWaveOutProbe (null
// removes it); the layer only touches it from the calling thread.
struct TWaveOutProbe {
    struct TOpened {
        TWaveOutFormat format;
        std::uint32_t periodBytes;  // bytes the sound system takes in one request
    };

    // Counted from 0 for each device since it was opened.
    std::optional<std::uint32_t> refusePrepareCall;
    std::optional<std::uint32_t> refuseWriteCall;
    std::uint16_t refusal = kWaveFailed;
    std::optional<std::chrono::milliseconds> stallMargin;

    std::vector<TOpened> opened;
};
void SetWaveOutProbe(TWaveOutProbe* probe);
