#include "sound/sam.h"

#include <gtest/gtest.h>

#include "sound/errors.h"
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

TEST(SamSigns, InvertSignBitsTouchesExactlyTheGivenBytesAtAnyAlignment) {
    // The inversion works on 32-byte steps where it can; every length and
    // start around one or two steps must give the byte-by-byte result and
    // leave the neighbours alone.
    const Bytes original = PatternBytes(80, 9);
    for (std::uint32_t start = 0; start < 8; ++start) {
        for (std::uint32_t count = 0; count <= 72; ++count) {
            Bytes bytes = original;
            InvertSignBits(bytes.data() + start, count);
            Bytes expected = original;
            for (std::uint32_t i = start; i < start + count; ++i) expected[i] ^= 0x80u;
            ASSERT_EQ(bytes, expected) << "start " << start << " count " << count;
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

TEST(SamSave, FailedWriteStillRestoresTheSharedBuffer) {
    CapturingReporters reporters;
    const Bytes data = PatternBytes(64000 + 10, 3);
    TSAMFile sam;
    sam.buffer = NewBuffer(data);
    sam.SetName("/dev/full");
    sam.Save();
    EXPECT_EQ(sam.valid, 0);
    EXPECT_EQ(reporters.ErrorCodes(), std::vector<std::uint16_t>{kErrWrite});
    EXPECT_EQ(BufferBytes(*sam.buffer), data);
}

}  // namespace
