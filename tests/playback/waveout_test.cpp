// TWaveOut and the wave output layer under it, on SDL's disk driver.

#include "sound/playback/waveout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "diskaudio.h"
#include "platform/waveout.h"
#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/stalledfifo.h"

namespace {

using namespace std::chrono_literals;

constexpr TPCMWaveFormat kStereo16At(std::uint32_t rate) { return {1, 2, rate, rate * 4, 4, 16}; }

using WaveOutTest = DiskAudioTest;

TEST_F(WaveOutTest, RatesAtTheEdgesOfTheRangePlayWithTheirFormatsSilence) {
    const struct {
        TPCMWaveFormat format;
        std::uint8_t silence;  // unsigned 8-bit rests at 0x80, signed 16-bit at 0
    } cases[] = {
        {TPCMWaveFormat::Mono8(1000), 0x80},
        {kStereo16At(192000), 0x00},
        {{1, 1, 48000, 96000, 2, 16}, 0x00},
        {{1, 2, 22050, 44100, 2, 8}, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.format.nSamplesPerSec << " Hz, " << c.format.nChannels << " x "
                     << c.format.wBitsPerSample);
        const Bytes data = PatternBytes(400, 1);
        {
            TWaveOut device(c.format);
            ASSERT_NE(device.handle, nullptr);
            device.PlayBuffer(*BufferOf(data));
        }
        EXPECT_TRUE(reporters.errors.empty());
        EXPECT_TRUE(PlayedAsOneRun(Output(), data, c.silence));
    }
}

// A real device still holds the last bytes when the sound system has taken
// them; the device must not count as finished until those have been heard.
TEST_F(WaveOutTest, LastBlockIsDoneOnlyAfterTheDeviceBufferHasPlayedOut) {
    const Bytes data = PatternBytes(kThreeBlockBytes);
    {
        TWaveOut device(TPCMWaveFormat::Mono8(48000));
        device.PlayBuffer(*BufferOf(data));
    }
    ASSERT_EQ(probe.opened.size(), 1u);
    const Bytes output = Output();
    ASSERT_TRUE(PlayedAsOneRun(output, data, 0x80));
    const auto end = std::search(output.begin(), output.end(), data.begin(), data.end()) +
                     static_cast<std::ptrdiff_t>(data.size());
    const auto trailingSilence = static_cast<std::size_t>(output.end() - end);
    EXPECT_GE(trailingSilence, 2 * probe.opened[0].periodBytes);
}

struct BlockRefusal {
    const char* name;
    std::optional<std::uint32_t> prepare;
    std::optional<std::uint32_t> write;
    std::vector<BlockFailure> boxes;
    std::vector<int> playedSegments;
};

void PrintTo(const BlockRefusal& c, std::ostream* out) { *out << c.name; }

class BlockRefusalTest : public DiskAudioTest,
                         public ::testing::WithParamInterface<BlockRefusal> {};

TEST_P(BlockRefusalTest, RefusedBlockIsReportedAndTheOthersPlay) {
    const BlockRefusal& c = GetParam();
    probe.refusePrepareCall = c.prepare;
    probe.refuseWriteCall = c.write;
    probe.refusal = kWaveFailed;
    const Bytes data = PatternBytes(kThreeBlockBytes);
    {
        TWaveOut device(TPCMWaveFormat::Mono8(48000));
        device.PlayBuffer(*BufferOf(data));  // returns: a refused last block is not waited for
    }
    EXPECT_EQ(blockFailures, c.boxes);
    EXPECT_TRUE(reporters.errors.empty());
    std::vector<Bytes> runs;
    for (int segment : c.playedSegments)
        runs.push_back(
            fixture::Slice(data, segment * std::size_t{kSegmentCapacity}, kSegmentCapacity));
    EXPECT_TRUE(PlayedAsRuns(Output(), runs, 0x80));
}

const BlockFailure kWriteFailed{"AAAAAAAHWrite!", WaveOutErrorText(kWaveFailed)};
const BlockFailure kPrepareFailed{"AAAAAAAHPrepare!", WaveOutErrorText(kWaveFailed)};
const BlockFailure kWriteUnprepared{"AAAAAAAHWrite!", WaveOutErrorText(kWaveUnprepared)};

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockRefusalTest,
    ::testing::Values(
        BlockRefusal{"MiddleWrite", std::nullopt, 1, {kWriteFailed}, {0, 2}},
        // The unprepared block is still written and refused for that in turn.
        BlockRefusal{"MiddlePrepare", 1, std::nullopt, {kPrepareFailed, kWriteUnprepared}, {0, 2}},
        BlockRefusal{"LastWrite", std::nullopt, 2, {kWriteFailed}, {0, 1}},
        BlockRefusal{"FirstWrite", std::nullopt, 0, {kWriteFailed}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A given device keeps its own format and stays open: the rate passed here,
// 0, would be refused by a device of its own, and a reopened disk device
// would start its file anew.
TEST_F(WaveOutTest, PlayThroughAGivenDeviceUsesItAsItIs) {
    const Bytes first = PatternBytes(3000, 5);
    const Bytes second = PatternBytes(2000, 9);
    {
        TWaveOut device(TPCMWaveFormat::Mono8(48000));
        TSAMFile sam;
        sam.buffer = BufferOf(first).release();
        sam.Play(&device, 0);
        TSMPFile smp;
        smp.buffer = BufferOf(second).release();
        smp.Play(&device);
    }
    EXPECT_TRUE(reporters.errors.empty());
    ASSERT_EQ(probe.opened.size(), 1u);
    EXPECT_EQ(probe.opened[0].format, (TWaveOutFormat{48000, 1, 8}));
    EXPECT_TRUE(PlayedAsRuns(Output(), {first, second}, 0x80));
}

TEST_F(WaveOutTest, FormatsTheLayerDoesNotPlayAreRefusedAsMciError) {
    const TPCMWaveFormat refused[] = {
        {1, 1, 0, 0, 1, 8},            // rate 0
        {1, 1, 999, 999, 1, 8},        // below 1000
        {1, 1, 192001, 192001, 1, 8},  // above 192000
        {1, 2, 44100, 264600, 6, 24},  // 24-bit
        {3, 1, 44100, 176400, 4, 32},  // float
        {1, 9, 44100, 396900, 9, 8},   // nine channels
        {1, 1, 44100, 44100, 1, 12},   // 12-bit
    };
    for (const TPCMWaveFormat& format : refused) {
        SCOPED_TRACE(::testing::Message()
                     << "tag " << format.wFormatTag << ", " << format.nChannels << " x "
                     << format.wBitsPerSample << " at " << format.nSamplesPerSec);
        reporters.errors.clear();
        TWaveOut device(format);
        EXPECT_EQ(device.handle, nullptr);
        EXPECT_EQ(device.PlayBuffer(*BufferOf(PatternBytes(100))), TPlayEnd::kFailed);
        ASSERT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrDevice});
        EXPECT_EQ(reporters.errors[0].mmError, kWaveBadFormat);
    }
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

// A device that takes one period now and then: far less than the sound in
// far more than its time. It must end the play as a device failure, not
// pass for a sound that was heard.
TEST_F(WaveOutTest, StalledDeviceFailsThePlayWithItsOwnError) {
    DeviceDelay("1000");
    probe.stallMargin = 200ms;
    const Bytes data = PatternBytes(200000);
    TPlayEnd end{};
    {
        TWaveOut device(TPCMWaveFormat::Mono8(22050));
        end = device.PlayBuffer(*BufferOf(data));
    }

    EXPECT_EQ(end, TPlayEnd::kFailed);
    ASSERT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrDevice});
    EXPECT_EQ(reporters.errors[0].mmError, kWaveStalled);
    EXPECT_EQ(ErrorMessage(TXMM(kErrDevice, kWaveStalled)),
              "The sound output device stopped taking data.");
    EXPECT_TRUE(blockFailures.empty());
    // The sound alone would take 9 s, the device minutes.
    EXPECT_LT(Output().size(), data.size() / 10);
}

// A sound system that stops taking data and never lets go of its device
// (the disk driver's write into a full FIFO that nobody reads does not
// return): the stall is reported and the play ends, the device closed
// without waiting for it. Once the FIFO is read, the driver lets go and the
// device goes.
TEST_F(WaveOutTest, DeviceThatNeverLetsGoStillEndsThePlay) {
    DeviceDelay("1");
    probe.stallMargin = 200ms;
    const std::string fifoPath = dir.File("device.fifo");
    StalledFifo fifo(fifoPath, 60s);
    ::setenv("SDL_DISKAUDIOFILE", fifoPath.c_str(), 1);
    TPlayEnd end{};
    {
        TWaveOut device(TPCMWaveFormat::Mono8(22050));
        end = device.PlayBuffer(*BufferOf(PatternBytes(200000)));
    }

    EXPECT_EQ(end, TPlayEnd::kFailed);
    ASSERT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrDevice});
    EXPECT_EQ(reporters.errors[0].mmError, kWaveStalled);
    EXPECT_FALSE(fifo.Rescued()) << "the play waited for the device to let go";
    EXPECT_TRUE(fifo.DrainUntilClosed()) << "the device was never closed";

    // The audio system is brought down and up again for the next device.
    ::setenv("SDL_DISKAUDIOFILE", outputPath.c_str(), 1);
    reporters.errors.clear();
    const Bytes data = PatternBytes(3000);
    {
        TWaveOut device(TPCMWaveFormat::Mono8(22050));
        EXPECT_EQ(device.PlayBuffer(*BufferOf(data)), TPlayEnd::kPlayed);
    }
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, 0x80));
}

// Real time is the pace of every real device: that is no stall, even with a
// margin much shorter than the sound.
TEST_F(WaveOutTest, DeviceAtRealTimePaceIsNoStall) {
    DeviceDelay(nullptr);
    probe.stallMargin = 400ms;
    const Bytes data = PatternBytes(22050);  // one second
    TPlayEnd end{};
    {
        TWaveOut device(TPCMWaveFormat::Mono8(22050));
        end = device.PlayBuffer(*BufferOf(data));
    }
    EXPECT_EQ(end, TPlayEnd::kPlayed);
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, 0x80));
}

// An event loop cannot sit in WaitUpTo: it sleeps until the hook wakes it.
TEST_F(WaveOutTest, LastBlockDoneWakesAWaitThatDoesNotPoll) {
    struct HookWait : TPlayWait {
        void Wait(TSoundInProgress& sound) override {
            sound.OnLastBlockDone([this] {
                std::lock_guard guard(lock);
                woken = true;
                wake.notify_all();
            });
            std::unique_lock guard(lock);
            wake.wait_for(guard, 10s, [this] { return woken; });
            endedWhenWoken = woken && sound.WaitUpTo(0ms);
        }
        std::mutex lock;
        std::condition_variable wake;
        bool woken = false;
        bool endedWhenWoken = false;
    } wait;
    const Bytes data = PatternBytes(kThreeBlockBytes);
    TPlayEnd end{};
    {
        TWaveOut device(TPCMWaveFormat::Mono8(48000));
        end = device.PlayBuffer(*BufferOf(data), &wait);
    }
    EXPECT_TRUE(wait.endedWhenWoken);
    EXPECT_EQ(end, TPlayEnd::kPlayed);
    EXPECT_TRUE(PlayedAsOneRun(Output(), data, 0x80));
}

// Makes `bytes` and then ends; or, with no end, goes on repeating them. Counts
// the calls that come once it has ended or has been taken off the device.
class PatternSource : public TWaveSource {
public:
    PatternSource(Bytes bytes, bool ends) : bytes(std::move(bytes)), ends(ends) {}

    std::uint32_t Fill(std::uint8_t* out, std::uint32_t length) override {
        if (ended || forgotten) ++callsAfter;
        std::uint32_t made = 0;
        while (made < length && !(ends && next == bytes.size())) {
            out[made++] = bytes[next++ % bytes.size()];
            if (!ends) next %= bytes.size();
        }
        ended = made < length;
        return made;
    }

    Bytes bytes;
    bool ends;
    std::size_t next = 0;
    bool ended = false;
    std::atomic<bool> forgotten{false};
    std::atomic<int> callsAfter{0};
};

// A source plays in its place in the queue, right after the block before it,
// and its block is done once its last byte has been heard; it is not asked
// again after the short fill that ended it.
TEST_F(WaveOutTest, SourcePlaysInItsPlaceAndIsDoneOnceItEnds) {
    const Bytes before = PatternBytes(3000, 1);
    PatternSource source(PatternBytes(5000, 9), true);
    TWaveDevice* device = nullptr;
    ASSERT_EQ(WaveOutOpen(device, {22050, 1, 8}), kWaveOk);
    TWaveBlock data, made;
    data.data = before.data();
    data.length = static_cast<std::uint32_t>(before.size());
    made.source = &source;
    TWaveBlock both;  // bytes and a source at once
    both.data = before.data();
    both.source = &source;
    EXPECT_EQ(WaveOutPrepare(device, both), kWaveInvalidParam);
    ASSERT_EQ(WaveOutPrepare(device, data), kWaveOk);
    ASSERT_EQ(WaveOutPrepare(device, made), kWaveOk);
    ASSERT_EQ(WaveOutWrite(device, data), kWaveOk);
    ASSERT_EQ(WaveOutWrite(device, made), kWaveOk);
    EXPECT_EQ(WaveOutWaitDone(device, made, 5s), kWaveOk);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.callsAfter.load(), 0);
    WaveOutClose(device);
    EXPECT_TRUE(PlayedAsRuns(Output(), {before, source.bytes}, 0x80));
}

// A source that goes on is taken off the device by a reset: its block is
// done, and it is asked no more.
TEST_F(WaveOutTest, ResetTakesAnEndlessSourceOffTheDevice) {
    PatternSource source(PatternBytes(1000, 4), false);
    TWaveDevice* device = nullptr;
    ASSERT_EQ(WaveOutOpen(device, {22050, 1, 8}), kWaveOk);
    TWaveBlock made;
    made.source = &source;
    ASSERT_EQ(WaveOutPrepare(device, made), kWaveOk);
    ASSERT_EQ(WaveOutWrite(device, made), kWaveOk);
    EXPECT_EQ(WaveOutWaitDone(device, made, 100ms), kWaveStillPlaying);
    EXPECT_EQ(WaveOutReset(device), kWaveOk);
    source.forgotten = true;
    EXPECT_EQ(WaveOutWaitDone(device, made, 0ms), kWaveOk);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.callsAfter.load(), 0);
    WaveOutClose(device);
    EXPECT_GT(Output().size(), 2000u);
}

// The formats here could not be opened, so any attempt would be reported.
TEST_F(WaveOutTest, NoDataOpensNoDeviceAndShowsNothing) {
    for (const bool withEmptyBuffer : {false, true}) {
        SCOPED_TRACE(withEmptyBuffer ? "empty buffer" : "no buffer");
        auto buffer = [&] { return withEmptyBuffer ? new TBigBuffer(0) : nullptr; };
        TWAVFile wav;
        wav.buffer = buffer();
        wav.Play();
        TSAMFile sam;
        sam.buffer = buffer();
        sam.Play(nullptr, 0);
        TSMPFile smp;
        smp.buffer = buffer();
        smp.Play();
    }
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(blockFailures.empty());
    EXPECT_TRUE(probe.opened.empty());
    EXPECT_FALSE(DeviceWasOpened());
}

}  // namespace
