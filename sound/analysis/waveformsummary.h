// The picture of a sample's sound at a width of a few hundred columns: for
// each column and each channel the lowest and highest value of the frames
// it stands for, at full scale ±1. A sample of any size is summarised in
// pieces, so that a caller can draw what is done while the rest is counted
// on another thread, and can give up when the sample changes.
//
// The frames are read through TSampleFrames (sampleframes.h): the buffer
// must outlive the summary and stay unchanged while it is counted. One
// thread at a time calls Advance; the columns it has finished may be read
// by another thread once Done() (or the count of columns done) says so.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"
#include "sound/sample/sampleframes.h"

struct TColumnRange {
    float low = 0;
    float high = 0;
};

class TWaveformSummary {
public:
    // A summary of the whole sample in `columns` columns (at least one).
    // Throws std::invalid_argument for a description the buffer cannot hold.
    TWaveformSummary(TBigBuffer& buffer, const TSampleDescription& description,
                     std::size_t columns);

    std::size_t Columns() const { return columns; }
    unsigned Channels() const { return frames.Channels(); }
    std::uint64_t Frames() const { return frames.Frames(); }
    // The first frame that column `column` stands for; Frames() for Columns().
    std::uint64_t FirstFrameOf(std::size_t column) const;

    // Counts the next columns, at least one and about `frameBudget` frames'
    // worth. False once every column is done.
    bool Advance(std::uint64_t frameBudget);
    // How many columns, from the first, are done.
    std::size_t ColumnsDone() const { return done.load(std::memory_order_acquire); }
    bool Done() const { return ColumnsDone() == columns; }

    // Column `column` (below ColumnsDone()) of channel `channel`.
    TColumnRange At(std::size_t column, unsigned channel) const {
        return ranges[column * Channels() + channel];
    }

private:
    TSampleFrames frames;
    std::size_t columns;
    std::vector<TColumnRange> ranges;  // column by column, the channels side by side
    std::vector<float> piece;          // the frames being read
    std::atomic<std::size_t> done{0};
};
