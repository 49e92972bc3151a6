// The waveform summary: each column's lowest and highest value per channel,
// the same whether counted in one go or in small pieces.
#include "sound/analysis/waveformsummary.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

struct Held {
    std::unique_ptr<TBigBuffer> buffer;
    TSampleDescription description;
};

Held Sample(const Bytes& bytes, std::uint16_t bits, std::uint16_t channels) {
    Held held{std::unique_ptr<TBigBuffer>(NewBuffer(bytes)), {}};
    held.description.rate = 8000;
    held.description.bits = bits;
    held.description.channels = channels;
    return held;
}

std::vector<std::pair<float, float>> Columns(const TWaveformSummary& summary, unsigned channel) {
    std::vector<std::pair<float, float>> out;
    for (std::size_t c = 0; c < summary.ColumnsDone(); ++c)
        out.emplace_back(summary.At(c, channel).low, summary.At(c, channel).high);
    return out;
}

// Two channels of 16-bit data, each column of 1000 frames holding one full
// swing on the left and a quiet one on the right, across several segments.
TEST(WaveformSummaryTest, EachColumnHoldsItsFramesLowestAndHighestPerChannel) {
    std::vector<int> values;
    for (int frame = 0; frame < 40000; ++frame) {
        const int column = frame / 1000;
        const bool peak = frame % 1000 == 500;
        values.push_back(peak ? (column % 2 ? 32767 : -32768) : column * 100);
        values.push_back(peak ? 1024 : 0);
    }
    Held held = Sample(fixture::Pcm16(values), 16, 2);
    TWaveformSummary summary(*held.buffer, held.description, 40);
    while (summary.Advance(1 << 20)) {
    }
    ASSERT_TRUE(summary.Done());
    for (std::size_t c = 0; c < 40; ++c) {
        SCOPED_TRACE(c);
        const float level = static_cast<float>(c) * 100 / 32768;
        EXPECT_EQ(summary.FirstFrameOf(c), c * 1000);
        EXPECT_FLOAT_EQ(summary.At(c, 0).low, c % 2 ? level : -1.0f);
        EXPECT_FLOAT_EQ(summary.At(c, 0).high, c % 2 ? 32767.0f / 32768 : level);
        EXPECT_FLOAT_EQ(summary.At(c, 1).low, 0);
        EXPECT_FLOAT_EQ(summary.At(c, 1).high, 1024.0f / 32768);
    }
}

// Counted a few frames at a time, the columns come one after another and
// end as they would in one go.
TEST(WaveformSummaryTest, PiecesGiveWhatOneGoGives) {
    Held held = Sample(PatternBytes(100000, 7), 8, 1);
    TWaveformSummary whole(*held.buffer, held.description, 300);
    whole.Advance(~0ull);
    TWaveformSummary pieces(*held.buffer, held.description, 300);
    std::size_t before = 0;
    while (pieces.Advance(500)) {
        EXPECT_GT(pieces.ColumnsDone(), before);
        before = pieces.ColumnsDone();
    }
    EXPECT_EQ(Columns(pieces, 0), Columns(whole, 0));
}

// A sample shorter than the strip: each column shows the frame it falls
// on; an empty one shows silence.
TEST(WaveformSummaryTest, ShortAndEmptySamplesLeaveNoGaps) {
    Held held = Sample(Bytes{0, 255, 128}, 8, 1);
    TWaveformSummary summary(*held.buffer, held.description, 6);
    summary.Advance(~0ull);
    const std::vector<std::pair<float, float>> expected = {
        {-1, -1}, {-1, -1}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128},
        {0, 0},   {0, 0}};
    EXPECT_EQ(Columns(summary, 0), expected);

    Held empty = Sample(Bytes{}, 8, 1);
    TWaveformSummary none(*empty.buffer, empty.description, 4);
    none.Advance(~0ull);
    EXPECT_EQ(Columns(none, 0), (std::vector<std::pair<float, float>>(4, {0.0f, 0.0f})));
}

}  // namespace
