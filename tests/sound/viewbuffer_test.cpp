// A sample taken as it stands stays in its file: the loaded buffer is a view
// that knows its size, a save reads it piece by piece, and the first walk
// reads it whole. A save whose source file was cut short meanwhile fails
// instead of writing a sample that is not the source's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/conversion/convert.h"
#include "sound/formats/sampleload.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

TEST(ViewBuffer, KnowsItsSizeAndIsReadWholeByTheFirstWalk) {
    TempDir dir;
    const std::string path = dir.File("sample.wav");
    const std::uint32_t length = 3 * 64000 + 10;
    WriteBytes(path, fixture::Mono8Wav(8000, PatternBytes(length, 3)));
    const std::uint64_t slotsBefore = SlotBytesHandedOut();
    TWAVFile wav(path);
    ASSERT_EQ(wav.valid, 1);
    ASSERT_NE(wav.buffer->View(), nullptr);
    EXPECT_EQ(wav.buffer->Size(), length);
    EXPECT_EQ(wav.buffer->SegmentCount(), 4);
    EXPECT_EQ(SlotBytesHandedOut(), slotsBefore);  // nothing read into memory yet
    EXPECT_EQ(SegmentSizes(*wav.buffer), (std::vector<std::uint32_t>{64000, 64000, 64000, 10}));
    EXPECT_EQ(wav.buffer->View(), nullptr);
    EXPECT_EQ(BufferBytes(*wav.buffer), PatternBytes(length, 3));
}

// Data wider than the destination holds are narrowed on the way, a piece at a
// time: the loaded buffer is a view of the file, and what a save writes of it
// is what the whole narrowed sample holds.
TEST(ViewBuffer, WideDataAreNarrowedPieceByPiece) {
    CapturingReporters reporters;
    TempDir dir;
    // 16-bit stereo, more than a piece of the narrowed bytes.
    std::vector<int> values;
    for (std::int64_t i = 0; i < 2 * 1500000; ++i)
        values.push_back(static_cast<int>(i * 7919 % 65536) - 32768);
    WriteBytes(dir.File("wide.wav"),
               fixture::Wav(fixture::Pcm(22050, 16, 2), fixture::Pcm16(values)));
    const auto streamed =
        LoadSample(dir.File("wide.wav"), kTypeWav, TLoadPurpose::ConversionTo(kTypeSam, 0));
    ASSERT_TRUE(streamed->valid);
    ASSERT_NE(streamed->buffer->View(), nullptr);
    EXPECT_EQ(streamed->buffer->Size(), 1500000u);
    TSAMFile sam;
    sam.SetName(dir.File("narrow.sam"));
    ConvertSample(*streamed, sam);
    ASSERT_EQ(sam.valid, 1);

    TLoadPurpose whole = TLoadPurpose::ConversionTo(kTypeSam, 0);
    whole.streamed = false;
    const auto held = LoadSample(dir.File("wide.wav"), kTypeWav, whole);
    ASSERT_EQ(held->buffer->View(), nullptr);
    EXPECT_EQ(ReadBytes(dir.File("narrow.sam")), fixture::Sam(BufferBytes(*held->buffer)));
    EXPECT_TRUE(reporters.errors.empty());
}

// The source is cut short between the load and the save: the save fails with
// the reason, leaves nothing behind, and the program goes on.
TEST(ViewBuffer, SourceCutShortBeforeTheSaveFailsItAndWritesNothing) {
    CapturingReporters reporters;
    TempDir dir;
    const std::uint32_t length = 40 * 64000 + 7;
    const std::string source = dir.File("source.wav");
    for (const char* destination : {"out.sam", "out.smp"}) {
        SCOPED_TRACE(destination);
        WriteBytes(source, fixture::Mono8Wav(8000, PatternBytes(length, 9)));
        TWAVFile wav(source);
        ASSERT_EQ(wav.valid, 1);
        std::filesystem::resize_file(source, 100000);

        TSAMFile sam;
        TSMPFile smp;
        sam.SetName(dir.File(destination));
        smp.SetName(dir.File(destination));
        if (std::string(destination) == "out.sam")
            ConvertWAVToSAM(wav, sam);
        else
            ConvertWAVToSMP(wav, smp);
        EXPECT_EQ(sam.valid & smp.valid, 0);
        const std::vector<ReportedFailure> errors =
            FailuresOf(sam.valid == 0 ? sam.outcome : smp.outcome);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kErrWrite);
        EXPECT_EQ(errors[0].reason, kReasonSourceCut);
        EXPECT_FALSE(std::filesystem::exists(dir.File(destination)));
        EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"source.wav"});
    }
}

// A decoder that gives fewer frames than it promised (as libsndfile's may)
// is counted before its view is made: the view holds the frames it gives,
// and a save of it writes them whole instead of failing at their end.
constexpr std::size_t kGiven = 70001;

TEST(ViewBuffer, ADecoderShortOfItsPromiseIsCountedFirst) {
    class TShortSource {
    public:
        std::size_t Read(std::int16_t* values, std::size_t count) {
            const std::size_t got = std::min<std::size_t>(count, kGiven - next);
            for (std::size_t i = 0; i < got; ++i)
                values[i] = static_cast<std::int16_t>((next + i) % 200 * 256 - 25600);
            next += got;
            return got;
        }
        void Rewind() { next = 0; }

    private:
        std::size_t next = 0;
    };
    constexpr std::uint64_t kPromised = 3 * 64000;
    auto source = std::make_unique<TShortSource>();
    const std::uint64_t frames = CountFrames<std::int16_t>(*source, kPromised, 1);
    EXPECT_EQ(frames, kGiven);
    auto view = NarrowedView<std::int16_t>(nullptr, std::move(source), frames, 1, kNarrowMono8,
                                           "short.wav");
    ASSERT_NE(view->View(), nullptr);
    EXPECT_EQ(view->Size(), kGiven);
    Bytes expected(kGiven);
    for (std::size_t i = 0; i < kGiven; ++i) expected[i] = static_cast<std::uint8_t>(i % 200 + 28);
    EXPECT_EQ(BufferBytes(*view), expected);
}

// Values that are seldom whole 8-bit steps, so that dither has something to
// do: a source of `channels` interleaved frames, as a decoder gives them.
class TNoiseSource {
public:
    TNoiseSource(std::size_t frames, unsigned channels) : frames(frames), channels(channels) {}
    std::size_t Read(std::int16_t* values, std::size_t count) {
        const std::size_t got = std::min(count, frames - next);
        for (std::size_t i = 0; i < got * channels; ++i)
            values[i] = static_cast<std::int16_t>(((next * channels + i) * 7919 % 6007) * 3 - 9000);
        next += got;
        return got;
    }
    void Rewind() { next = 0; }

private:
    std::size_t frames;
    unsigned channels;
    std::size_t next = 0;
};

// The frames of `view` read in pieces of the sizes given (the last again
// until the end).
Bytes ReadInPieces(THeldFrames& view, const std::vector<std::size_t>& pieces) {
    Bytes bytes;
    std::vector<std::uint8_t> piece;
    for (std::size_t i = 0;; ++i) {
        const std::size_t frames = pieces[std::min(i, pieces.size() - 1)];
        piece.resize(frames * view.FrameBytes());
        const std::size_t got = view.Read(piece.data(), frames);
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + got * view.FrameBytes());
    }
}

// Dither's state runs on from frame to frame, and its key is made of the
// first 4096 frames: a view gives the bytes of the narrowing in memory
// however it is read (a first piece shorter than the key's frames, odd
// pieces), and again from its start after a Rewind.
TEST(ViewBuffer, DitheredFramesAreThoseOfTheNarrowingInMemoryHoweverTheyAreRead) {
    const std::vector<std::vector<std::size_t>> readings = {{100, 5000, 777}, {64000}, {1}};
    for (const unsigned channels : {1u, 2u}) {
        for (const bool normalize : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + " channels" +
                         (normalize ? ", normalised" : ""));
            constexpr std::size_t kFrames = 20011;
            TNarrowTarget target = kNarrowMono8;
            target.options = {.dither = true, .normalize = normalize};
            TNoiseSource whole(kFrames, channels);
            const Bytes expected =
                BufferBytes(*ReadNarrowed<std::int16_t>(whole, kFrames, channels, target, "noise"));
            auto view = NarrowedView<std::int16_t>(
                nullptr, std::make_unique<TNoiseSource>(kFrames, channels), kFrames, channels,
                target, "noise");
            ASSERT_NE(view->View(), nullptr);
            for (const auto& pieces : readings) {
                view->View()->Rewind();
                EXPECT_EQ(ReadInPieces(*view->View(), pieces), expected) << pieces[0];
            }
        }
    }
}

// A decoder short of its promise is counted before its view is made; the
// noise stays keyed by the promised length, as it was when such a sample was
// narrowed in memory up to its first short read.
TEST(ViewBuffer, DitherOfADecoderShortOfItsPromiseIsKeyedAsInMemory) {
    constexpr std::size_t kGivenFrames = 9001;
    constexpr std::uint64_t kPromisedFrames = 12000;
    TNarrowTarget target = kNarrowMono8;
    target.options = {.dither = true};
    TNoiseSource whole(kGivenFrames, 1);
    const Bytes expected =
        BufferBytes(*ReadNarrowed<std::int16_t>(whole, kPromisedFrames, 1, target, "short"));
    auto source = std::make_unique<TNoiseSource>(kGivenFrames, 1);
    const std::uint64_t counted = CountFrames<std::int16_t>(*source, kPromisedFrames, 1);
    auto view = NarrowedView<std::int16_t>(nullptr, std::move(source), counted, 1, target, "short",
                                           kPromisedFrames);
    EXPECT_EQ(BufferBytes(*view), expected);
}

// The same for data a load takes as they stand (a quiet .sam, normalised
// and dithered): the streamed load's view against the load into memory.
TEST(ViewBuffer, DitheredHeldDataAreThoseOfTheLoadIntoMemory) {
    TempDir dir;
    Bytes data;
    for (std::size_t i = 0; i < 150001; ++i)
        data.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(i * 7919 % 61) - 30));
    WriteBytes(dir.File("quiet.sam"), fixture::Sam(data));
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, 8000);
    purpose.options = {.dither = true, .normalize = true};
    const auto streamed = LoadSample(dir.File("quiet.sam"), kTypeSam, purpose);
    purpose.streamed = false;
    const auto held = LoadSample(dir.File("quiet.sam"), kTypeSam, purpose);
    ASSERT_TRUE(streamed->valid && held->valid);
    ASSERT_NE(streamed->buffer->View(), nullptr);
    const Bytes expected = BufferBytes(*held->buffer);
    EXPECT_NE(expected, data);
    EXPECT_EQ(ReadInPieces(*streamed->buffer->View(), {100, 3333}), expected);
    streamed->buffer->View()->Rewind();
    EXPECT_EQ(ReadInPieces(*streamed->buffer->View(), {64000}), expected);
}

}  // namespace
