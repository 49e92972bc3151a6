#include "sound/playback/waveout.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/endian.h"
#include "platform/waveout.h"
#include "sound/formats/sam.h"
#include "sound/formats/samplefile.h"
#include "sound/playback/liverate.h"
#include "sound/sample/errors.h"

namespace {

constexpr const char* kPrepareCaption = "AAAAAAAHPrepare!";
constexpr const char* kWriteCaption = "AAAAAAAHWrite!";

void StderrBlockFailureReporter(const std::string& caption, const std::string& text) {
    std::cerr << caption << ": " << text << '\n';
}

TBlockFailureReporter& BlockFailureReporter() {
    static TBlockFailureReporter reporter = StderrBlockFailureReporter;
    return reporter;
}

void ReportBlockFailure(const char* caption, std::uint16_t error) {
    BlockFailureReporter()(caption, WaveOutErrorText(error));
}

// The output blocks of one PlayBuffer call, one per segment. Whatever way
// PlayBuffer leaves, the device lets go of every block before the table (and
// with it what the blocks point to) can go away.
class TBlockTable {
public:
    TBlockTable(TWaveDevice* device, std::uint16_t count)
        : device(device), count(count), blocks(std::make_unique<TWaveBlock[]>(count)) {}
    ~TBlockTable() {
        bool anyQueued = false;
        for (std::uint16_t i = 0; i < count; ++i)
            anyQueued = anyQueued || (blocks[i].state.load() & kBlockQueued) != 0;
        if (anyQueued) WaveOutReset(device);
        for (std::uint16_t i = 0; i < count; ++i) WaveOutUnprepare(device, blocks[i]);
    }
    TBlockTable(const TBlockTable&) = delete;
    TBlockTable& operator=(const TBlockTable&) = delete;

    TWaveBlock& operator[](std::uint16_t i) { return blocks[i]; }
    const TWaveBlock& operator[](std::uint16_t i) const { return blocks[i]; }

private:
    TWaveDevice* device;
    std::uint16_t count;
    std::unique_ptr<TWaveBlock[]> blocks;
};

// A live-rate player as the device's source: its 16-bit frames, rendered
// a few pieces at a time, written little-endian as the device takes them
// (the player writes host order).
class TPlayerSource : public TWaveSource {
public:
    explicit TPlayerSource(TLiveRatePlayer& player) : player(player), channels(player.Channels()) {}

    std::uint32_t Fill(std::uint8_t* out, std::uint32_t length) override {
        const std::uint32_t frameBytes = 2 * channels;
        const std::size_t frames = length / frameBytes;
        std::uint32_t written = 0;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t wanted = std::min(kFrames, frames - done);
            const std::size_t made = player.Render(rendered.data(), wanted);
            for (std::size_t i = 0; i < made * channels; ++i)
                PutLE16(out + written + 2 * i, static_cast<std::uint16_t>(rendered[i]));
            written += static_cast<std::uint32_t>(made * frameBytes);
            done += made;
            if (made < wanted) break;
        }
        return written;
    }

private:
    // A whole number of the player's pieces, so that its rate changes fall
    // on the same frames however the device asks.
    static constexpr std::size_t kFrames = 4 * TLiveRatePlayer::kPieceFrames;

    TLiveRatePlayer& player;
    unsigned channels;
    std::array<std::int16_t, 2 * kFrames> rendered{};
};

}  // namespace

// Waits for `sound` as `wait` says (to its end, or until it is stopped),
// then reports a device failure: how a play ends once its blocks are written.
TPlayEnd AwaitSound(TSoundInProgress& sound, TPlayWait* wait) {
    TSleepWait sleepWait;
    (wait != nullptr ? *wait : sleepWait).Wait(sound);
    sound.OnLastBlockDone({});
    if (sound.Failure() != 0) {
        ReportError(TXMM(kErrDevice, sound.Failure()));
        return TPlayEnd::kFailed;
    }
    return sound.Stopped() ? TPlayEnd::kStopped : TPlayEnd::kPlayed;
}

TSoundInProgress::TSoundInProgress(TWaveDevice* device, const TWaveBlock& last, std::uint32_t rate,
                                   double seconds, TLiveRatePlayer* live)
    : device(device), last(last), rate(rate), seconds(seconds), live(live) {}

bool TSoundInProgress::WaitUpTo(std::chrono::milliseconds limit) {
    if (ended) return true;
    // A stopped live sound is waited for no longer than its fade may take.
    const bool fading = stopped && live != nullptr;
    if (fading) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(fadeEnd - TClock::now());
        limit = std::clamp(left, std::chrono::milliseconds(0), limit);
    }
    const std::uint16_t result = WaveOutWaitDone(device, last, limit);
    if (result == kWaveStillPlaying) {
        if (!fading || TClock::now() < fadeEnd) return false;
        WaveOutReset(device);
    } else if (result != kWaveOk) {
        // A failure that no further waiting mends.
        failure = result;
        WaveOutReset(device);
    }
    ended = true;
    return true;
}

void TSoundInProgress::Stop() {
    if (ended || stopped) return;
    stopped = true;
    if (live != nullptr) {
        // The player fades out and ends; the device then plays out the fade.
        live->Stop();
        fadeEnd = TClock::now() + kFadeWait;
        return;
    }
    WaveOutReset(device);
    ended = true;
}

std::uint32_t TSoundInProgress::Rate() const { return live != nullptr ? live->Rate() : rate; }

void TSoundInProgress::OnLastBlockDone(std::function<void()> wake) {
    if (!wake) {
        WaveOutSetDoneHook(device, {});
        return;
    }
    const TWaveBlock* block = &last;
    WaveOutSetDoneHook(device, [block, wake = std::move(wake)] {
        if (block->state.load() & kBlockDone) wake();
    });
}

double TSoundInProgress::SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Long slices: the device's pace is watched inside each.
void TSleepWait::Wait(TSoundInProgress& sound) {
    while (!sound.WaitUpTo(std::chrono::seconds(1))) continue;
}

TWaveOut::TWaveOut(const TPCMWaveFormat& format) : format(format) {
    try {
        // The device plays PCM only; anything else is a format it refuses.
        const std::uint16_t error =
            format.wFormatTag != wave_tag::kPCM
                ? std::uint16_t{kWaveBadFormat}
                : WaveOutOpen(handle,
                              {format.nSamplesPerSec, format.nChannels, format.wBitsPerSample});
        if (error != kWaveOk) throw TXMM(kErrDevice, error);
    } catch (const TXMM& failure) {
        handle = nullptr;
        ReportError(failure);
    }
}

TWaveOut::~TWaveOut() {
    if (handle != nullptr) WaveOutClose(handle);
}

TPlayEnd TWaveOut::PlayBuffer(TBigBuffer& buffer, TPlayWait* wait) {
    if (handle == nullptr) return TPlayEnd::kFailed;
    const std::uint16_t count = buffer.SegmentCount();
    TBufferWalk walk(buffer);
    TBlockTable blocks(handle, count);

    // The blocks point into the segments: no sample byte is copied.
    std::uint16_t prepared = 0;
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (prepared < count && walk.Next(length, storage)) {
        TWaveBlock& block = blocks[prepared++];
        block.data = storage;
        block.length = length;
        const std::uint16_t error = WaveOutPrepare(handle, block);
        if (error != kWaveOk) ReportBlockFailure(kPrepareCaption, error);
    }

    // All blocks go to the device before any waiting, so the seams are
    // gapless. A block that failed to prepare is refused here in turn.
    std::optional<std::uint16_t> lastAccepted;
    for (std::uint16_t i = 0; i < prepared; ++i) {
        const std::uint16_t error = WaveOutWrite(handle, blocks[i]);
        if (error != kWaveOk)
            ReportBlockFailure(kWriteCaption, error);
        else
            lastAccepted = i;
    }
    if (!lastAccepted) return TPlayEnd::kFailed;

    // Blocks play in the order written: once the last accepted one is done,
    // all are. A refused block is never done, so it is not waited for.
    const double seconds = SecondsOf(buffer.Size(), format.nChannels * (format.wBitsPerSample / 8u),
                                     format.nSamplesPerSec);
    TSoundInProgress sound(handle, blocks[*lastAccepted], format.nSamplesPerSec, seconds);
    return AwaitSound(sound, wait);
}

TPlayEnd TWaveOut::PlayLive(TLiveRatePlayer& player, double seconds, TPlayWait* wait) {
    if (handle == nullptr) return TPlayEnd::kFailed;
    if (format !=
        TPCMWaveFormat::Pcm16(player.DeviceRate(), static_cast<std::uint16_t>(player.Channels())))
        return TPlayEnd::kFailed;
    TPlayerSource source(player);
    TBlockTable blocks(handle, 1);
    TWaveBlock& marker = blocks[0];
    marker.source = &source;
    std::uint16_t error = WaveOutPrepare(handle, marker);
    if (error != kWaveOk) ReportBlockFailure(kPrepareCaption, error);
    error = WaveOutWrite(handle, marker);
    if (error != kWaveOk) {
        ReportBlockFailure(kWriteCaption, error);
        return TPlayEnd::kFailed;
    }

    TSoundInProgress sound(handle, marker, player.Rate(), seconds, &player);
    const TPlayEnd end = AwaitSound(sound, wait);
    // The converter failed (never seen): the sound ended early.
    if (end != TPlayEnd::kFailed && player.Failure() != 0) {
        ReportError(TXMM(kErrDevice, kWaveFailed));
        return TPlayEnd::kFailed;
    }
    return end;
}

void SetBlockFailureReporter(TBlockFailureReporter reporter) {
    BlockFailureReporter() = reporter ? std::move(reporter) : StderrBlockFailureReporter;
}

TPlayEnd TSampleFile::Play(TPlayWait& wait, TWaveOut* device) {
    if (buffer == nullptr || buffer->SegmentCount() == 0) return TPlayEnd::kPlayed;
    // A given device keeps the format it was opened with.
    if (device != nullptr) return device->PlayBuffer(*buffer, &wait);
    TWaveOut own(TPCMWaveFormat::Of(description));
    return own.PlayBuffer(*buffer, &wait);
}

TPlayEnd TSampleFile::Play(TWaveOut* device) {
    TSleepWait sleep;
    return Play(sleep, device);
}

void TSAMFile::Play(TWaveOut* device, std::uint16_t rate) {
    description.rate = rate;
    Play(device);
}
