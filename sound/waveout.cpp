#include "waveout.h"

#include <iostream>
#include <memory>
#include <optional>

#include "errors.h"
#include "platform/waveout.h"
#include "sam.h"
#include "samplefile.h"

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

}  // namespace

TSoundInProgress::TSoundInProgress(TWaveDevice* device, const TWaveBlock& last, std::uint32_t rate,
                                   double seconds)
    : device(device), last(last), rate(rate), seconds(seconds) {}

bool TSoundInProgress::WaitUpTo(std::chrono::milliseconds limit) {
    if (ended) return true;
    const std::uint16_t result = WaveOutWaitDone(device, last, limit);
    if (result == kWaveStillPlaying) return false;
    // Done, or a failure that no further waiting mends.
    if (result != kWaveOk) {
        failure = result;
        WaveOutReset(device);
    }
    ended = true;
    return true;
}

void TSoundInProgress::Stop() {
    if (ended) return;
    WaveOutReset(device);
    stopped = true;
    ended = true;
}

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
    TSleepWait sleepWait;
    (wait != nullptr ? *wait : sleepWait).Wait(sound);
    sound.OnLastBlockDone({});
    if (sound.Failure() != 0) {
        ReportError(TXMM(kErrDevice, sound.Failure()));
        return TPlayEnd::kFailed;
    }
    return sound.Stopped() ? TPlayEnd::kStopped : TPlayEnd::kPlayed;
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
