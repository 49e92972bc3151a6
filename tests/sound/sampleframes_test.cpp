/*
 * Checks that raw sample bytes come out as floats scaled to full range, for 8-bit and 16-bit data
 * in one or two channels. Each test fills a segmented buffer, wraps it in a frame reader with a
 * matching layout and compares what is read. The reader is built on a reference to the buffer, so
 * the buffer is declared first and outlives it.
 */
#include "sound/sample/sampleframes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "support/testsupport.h"

namespace {

TSampleDescription Layout(std::uint16_t bits, std::uint16_t channels) {
    TSampleDescription description;
    description.rate = 8000;
    description.bits = bits;
    description.channels = channels;
    return description;
}

TEST(SampleFrames, ReadAsFullScaleInTheWavConventions) {
    const std::unique_ptr<TBigBuffer> bytes8(NewBuffer({0, 64, 128, 255}));
    const TSampleFrames mono8(*bytes8, Layout(8, 1));
    std::vector<float> out(4);
    mono8.Read(0, 4, out.data());
    // Unsigned bytes are centred on 128: 64 gives (64 - 128) / 128 = -0.5, and 255 stops just
    // short of 1.
    EXPECT_EQ(out, (std::vector<float>{-1.0f, -0.5f, 0.0f, 127.0f / 128}));

    // Little-endian words: -32768, 16384, -1, 32767.
    const std::unique_ptr<TBigBuffer> bytes16(
        NewBuffer({0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}));
    const TSampleFrames stereo16(*bytes16, Layout(16, 2));
    EXPECT_EQ(stereo16.Frames(), 2u) << "the odd byte at the end is no frame";
    out.assign(4, 9.0f);
    stereo16.Read(0, 2, out.data());
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.5f, -1.0f / 32768, 32767.0f / 32768}));
    std::vector<float> mono(2);
    stereo16.ReadMono(0, 2, mono.data());
    // Each mono frame is the mean of its two channels: (-1 + 0.5) / 2 = -0.25.
    EXPECT_EQ(mono, (std::vector<float>{-0.25f, (32766.0f / 32768) / 2}));

    EXPECT_THROW(TSampleFrames(*bytes16, Layout(24, 1)), std::invalid_argument);
}

// A run read from anywhere holds the frames in order across segment seams.
TEST(SampleFrames, RunsCrossSegmentSeams) {
    const Bytes bytes = PatternBytes(3 * kSegmentCapacity + 100, 7);
    const std::unique_ptr<TBigBuffer> buffer(NewBuffer(bytes));
    const TSampleFrames frames(*buffer, Layout(8, 2));
    const std::uint64_t first = kSegmentCapacity / 2 - 3;  // three frames before the first seam
    // Two bytes a frame make the run end at byte 3 * kSegmentCapacity + 94, past the third seam.
    const std::size_t count = kSegmentCapacity + 50;
    std::vector<float> out(count * 2);
    frames.Read(first, count, out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], (int{bytes[first * 2 + i]} - 128) / 128.0f) << "sample " << i;
}

}  // namespace
