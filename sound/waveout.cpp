#include "waveout.h"

#include <iostream>
#include <memory>
#include <optional>

#include "errors.h"
#include "platform/waveout.h"
#include "sam.h"
#include "smp.h"
#include "wav.h"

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

private:
    TWaveDevice* device;
    std::uint16_t count;
    std::unique_ptr<TWaveBlock[]> blocks;
};

// Step shared by the three file classes: nothing to play opens nothing.
void PlayData(TBigBuffer* buffer, TWaveOut* device, const TPCMWaveFormat& format) {
    if (buffer == nullptr || buffer->SegmentCount() == 0) return;
    if (device != nullptr) {
        // A given device keeps the format it was opened with.
        device->PlayBuffer(*buffer);
        return;
    }
    TWaveOut own(format);
    own.PlayBuffer(*buffer);
}

}  // namespace

TWaveOut::TWaveOut(const TPCMWaveFormat& format) {
    try {
        const std::uint16_t error = WaveOutOpen(handle, format);
        if (error != kWaveOk) throw TXMM(kErrDevice, error);
    } catch (const TXMM& failure) {
        handle = nullptr;
        ReportError(failure);
    }
}

TWaveOut::~TWaveOut() {
    if (handle != nullptr) WaveOutClose(handle);
}

void TWaveOut::PlayBuffer(TBigBuffer& buffer) {
    if (handle == nullptr) return;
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

    // Blocks play in the order written: once the last accepted one is done,
    // all are. A refused block is never done, so it is not waited for.
    if (lastAccepted) WaveOutWaitDone(handle, blocks[*lastAccepted]);
}

void SetBlockFailureReporter(TBlockFailureReporter reporter) {
    BlockFailureReporter() = reporter ? std::move(reporter) : StderrBlockFailureReporter;
}

void TWAVFile::Play(TWaveOut* device) { PlayData(buffer, device, format); }

void TSAMFile::Play(TWaveOut* device, std::uint16_t rate) {
    PlayData(buffer, device, TPCMWaveFormat::Mono8(rate));
}

void TSMPFile::Play(TWaveOut* device) { PlayData(buffer, device, TPCMWaveFormat::Mono8(c2Speed)); }
