#include "sound/formats/sam.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "sound/codecs/storedsamples.h"
#include "sound/sample/errors.h"
#include "support/testsupport.h"

namespace {

TEST(SamSigns, FileBytesAreHeldWithBit7Inverted) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("signs.sam"), {0x00, 0x7F, 0x80, 0xFF});
    TSAMFile sam(dir.File("signs.sam"));
    ASSERT_EQ(sam.valid, 1);
    EXPECT_EQ(BufferBytes(*sam.buffer), (Bytes{0x80, 0xFF, 0x00, 0x7F}));
}

TEST(SamSigns, InversionTouchesExactlyTheGivenBytesAtAnyAlignment) {
    // The inversion works on 32-byte steps where it can; every length and
    // start around one or two steps must give the byte-by-byte result, in
    // place and as a copy, and leave the neighbours alone.
    const Bytes original = PatternBytes(80, 9);
    const Bytes untouched = PatternBytes(80, 200);
    for (std::uint32_t start = 0; start < 8; ++start) {
        for (std::uint32_t count = 0; count <= 72; ++count) {
            Bytes expected = original;
            for (std::uint32_t i = start; i < start + count; ++i) expected[i] ^= 0x80u;

            Bytes inPlace = original;
            InvertSignBits(inPlace.data() + start, count);
            ASSERT_EQ(inPlace, expected) << "in place, start " << start << " count " << count;

            Bytes copy = untouched;
            CopySignInverted(copy.data() + start, original.data() + start, count);
            for (std::uint32_t i = 0; i < copy.size(); ++i) {
                const bool inside = i >= start && i < start + count;
                ASSERT_EQ(copy[i], inside ? expected[i] : untouched[i])
                    << "copy, start " << start << " count " << count << " byte " << i;
            }
        }
    }
}

class SamRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SamRoundTrip, LoadThenSaveGivesTheSameFileAndLeavesTheBufferAsItWas) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes file = PatternBytes(GetParam(), 33);
    WriteBytes(dir.File("in.sam"), file);

    TSAMFile sam(dir.File("in.sam"));
    ASSERT_EQ(sam.valid, 1);
    ASSERT_NE(sam.buffer, nullptr);
    EXPECT_EQ(BufferBytes(*sam.buffer), Inverted(file));

    sam.SetName(dir.File("out.sam"));
    sam.Save();
    EXPECT_EQ(sam.valid, 1);
    EXPECT_EQ(ReadBytes(dir.File("out.sam")), file);
    EXPECT_EQ(BufferBytes(*sam.buffer), Inverted(file));
    EXPECT_TRUE(reporters.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, SamRoundTrip,
                         ::testing::Values(0, 1, 64000, 64001, 2 * 64000 + 5));

TEST(SamSave, FailedWriteLeavesTheSharedBufferAsItWas) {
    CapturingReporters reporters;
    const Bytes data = PatternBytes(64000 + 10, 3);
    TSAMFile sam;
    sam.buffer = NewBuffer(data);
    sam.SetName("/dev/full");
    sam.Save();
    EXPECT_EQ(sam.valid, 0);
    EXPECT_EQ(sam.outcome.Code(), kErrWrite);
    EXPECT_EQ(BufferBytes(*sam.buffer), data);
}

// A conversion shares its source's buffer with the .sam file that saves it:
// the save must only read it. Full segments fill whole pages of their own, so
// they can be made read-only, and a save that wrote to them would crash.
TEST(SamSave, OnlyReadsTheBuffer) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = PatternBytes(3 * 64000, 21);
    TSAMFile sam;
    sam.buffer = NewBuffer(data);
    const std::vector<std::uint32_t> sizes = SegmentSizes(*sam.buffer);
    ASSERT_EQ(sizes, std::vector<std::uint32_t>(3, 64000));
    std::vector<std::uint8_t*> segments;
    {
        TBufferWalk walk(*sam.buffer);
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        while (walk.Next(size, storage)) segments.push_back(storage);
    }
    for (std::uint8_t* storage : segments) ASSERT_EQ(::mprotect(storage, 64000, PROT_READ), 0);

    sam.SetName(dir.File("out.sam"));
    sam.Save();

    for (std::uint8_t* storage : segments)
        ASSERT_EQ(::mprotect(storage, 64000, PROT_READ | PROT_WRITE), 0);
    EXPECT_EQ(sam.valid, 1);
    EXPECT_EQ(ReadBytes(dir.File("out.sam")), Inverted(data));
    EXPECT_EQ(BufferBytes(*sam.buffer), data);
}

}  // namespace
