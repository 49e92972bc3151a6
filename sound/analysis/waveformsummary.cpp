#include "sound/analysis/waveformsummary.h"

#include <algorithm>

namespace {

// Frames read at a time: small enough to stay in the cache.
constexpr std::size_t kPieceFrames = 4096;

}  // namespace

TWaveformSummary::TWaveformSummary(TBigBuffer& buffer, const TSampleDescription& description,
                                   std::size_t columns)
    : frames(buffer, description),
      columns(std::max<std::size_t>(columns, 1)),
      ranges(this->columns * frames.Channels()),
      piece(kPieceFrames * frames.Channels()) {}

std::uint64_t TWaveformSummary::FirstFrameOf(std::size_t column) const {
    // Spread evenly: column c holds frames c·F/C up to (c+1)·F/C (F below
    // 2^31, so the product fits). A sample
    // shorter than the strip gives columns of one frame or none.
    return static_cast<std::uint64_t>(Frames() * column / columns);
}

bool TWaveformSummary::Advance(std::uint64_t frameBudget) {
    std::size_t column = done.load(std::memory_order_relaxed);
    const unsigned channels = Channels();
    std::uint64_t spent = 0;
    while (column < columns && (spent == 0 || spent < frameBudget)) {
        const std::uint64_t first = FirstFrameOf(column);
        const std::uint64_t end = FirstFrameOf(column + 1);
        TColumnRange* range = &ranges[column * channels];
        // A column without frames of its own (a short sample) shows the
        // frame it falls on, so that the picture has no gaps.
        const std::uint64_t from = first < end ? first : std::min(first, Frames() - 1);
        const std::uint64_t to = first < end ? end : std::min(from + 1, Frames());
        for (unsigned c = 0; c < channels; ++c) range[c] = {1.0f, -1.0f};
        for (std::uint64_t at = from; at < to;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPieceFrames, to - at));
            frames.Read(at, count, piece.data());
            for (unsigned c = 0; c < channels; ++c) {
                float low = range[c].low;
                float high = range[c].high;
                for (std::size_t i = c; i < count * channels; i += channels) {
                    low = std::min(low, piece[i]);
                    high = std::max(high, piece[i]);
                }
                range[c] = {low, high};
            }
            at += count;
        }
        if (from >= to)
            for (unsigned c = 0; c < channels; ++c) range[c] = {0.0f, 0.0f};
        spent += to - from + 1;
        done.store(++column, std::memory_order_release);
    }
    return column < columns;
}
