// Sample data in memory: a sequence of segments of at most 64000 bytes each,
// walked with cursors and shared between file objects through an owner count.
//
// A buffer may also be a view of its file: it knows its size, and its bytes
// are read from the file as the buffer holds them (THeldFrames) when they
// are wanted. A writer takes them from the view in pieces (sampleio.h), so
// that a conversion never holds the whole sample; the first walk over the
// segments reads them all into memory, for whoever needs them at random
// (playback, the pitch finder).
//
// Ownership: whoever constructs a TBigBuffer holds its first share. Each
// further holder calls AddRef when it takes the buffer; each holder calls
// Release when it lets go and deletes the buffer when Release returns true
// (ReleaseBuffer does both). A buffer is used by one thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/sample/segments.h"

// The most bytes a buffer holds: its length is a signed 32-bit count, so a
// sample is at most 2 GiB less one byte.
inline constexpr std::uint32_t kMostSampleBytes = 0x7FFFFFFF;

// Frames as a buffer holds them, handed out in order from the first: what a
// buffer that is a view of its file reads its bytes from.
class THeldFrames {
public:
    virtual ~THeldFrames() = default;
    virtual unsigned FrameBytes() const = 0;
    virtual std::uint64_t Frames() const = 0;
    // Up to `count` frames to `out`; fewer only at the end. Throws TXFile
    // (code 1) when the file behind them cannot give them.
    virtual std::size_t Read(std::uint8_t* out, std::size_t count) = 0;
    // Passes over up to `count` frames, as many as Read would give; returns
    // how many. Read and dropped, unless the frames can be passed over
    // without it.
    virtual std::uint64_t Skip(std::uint64_t count);
    // Back to the first frame.
    virtual void Rewind() = 0;
};

// One contiguous block of sample bytes, owned by the segment.
class TSegBuffer {
public:
    // Allocates `size` bytes; their contents are not cleared.
    explicit TSegBuffer(std::uint32_t size);
    ~TSegBuffer();
    TSegBuffer(const TSegBuffer&) = delete;
    TSegBuffer& operator=(const TSegBuffer&) = delete;

    // Grows the segment by `count` bytes from `source` at its end. Returns
    // false, changing nothing, when the result would exceed kSegmentCapacity.
    bool AppendBytes(std::uint32_t count, const std::uint8_t* source);

    std::uint32_t size;
    std::uint8_t* data;

private:
    friend class TBigBuffer;
    // Takes `storage`, one slot of a buffer's shared mapping (a full
    // segment); the segment gives it back like any other.
    TSegBuffer(std::uint32_t size, std::uint8_t* storage);
};

class TBigBuffer {
public:
    static constexpr int kCursorSlots = 256;
    static constexpr std::uint8_t kMaxOwners = 255;

    // Creates ceil(length / 64000) segments: all full but the last. A length
    // of 0 or less gives no segment. The bytes are not cleared.
    explicit TBigBuffer(std::int32_t length);
    // A view of `frames`: its size is theirs (at most kMostSampleBytes), and
    // its segments are read from them when they are first walked.
    explicit TBigBuffer(std::unique_ptr<THeldFrames> frames);
    ~TBigBuffer();
    TBigBuffer(const TBigBuffer&) = delete;
    TBigBuffer& operator=(const TBigBuffer&) = delete;

    std::uint16_t SegmentCount() const;
    std::uint32_t Size() const;

    // Takes the lowest free cursor slot, positioned at segment 0. Throws
    // std::length_error when all 256 slots are open. A view reads its bytes
    // into its segments first, and throws TXFile when they cannot be read.
    std::uint8_t OpenCursor();
    // Hands out the cursor's next segment and advances it. False when the slot
    // is free or the cursor has passed the last segment (it stays there).
    bool NextSegment(std::uint8_t cursor, std::uint32_t& length, std::uint8_t*& storage);
    // Back to segment 0; false, changing nothing, when the slot is free.
    bool RewindCursor(std::uint8_t cursor);
    void CloseCursor(std::uint8_t cursor);

    // Counts one more owner. Throws std::overflow_error past 255 owners.
    void AddRef();
    // Counts one owner less; true exactly when none is left. Does not delete.
    bool Release();

    // Appends all bytes of `source` in order: they first fill up the last
    // segment, then go into new ones. A buffer without segments takes the
    // source's segments as they come.
    void Append(TBigBuffer& source);

    // The frames a view reads from, while its bytes are still in its file;
    // null for a buffer in memory.
    THeldFrames* View() const { return view.get(); }
    // Reads a view's bytes into segments of its own: afterwards the buffer
    // is in memory. Throws TXFile when they cannot be read.
    void Materialize();

private:
    void AddSegments(std::uint32_t length);
    void AddSegment(std::uint32_t size);
    void AddFullSegments(std::uint32_t count);

    std::unique_ptr<THeldFrames> view;
    std::uint32_t viewBytes = 0;
    std::vector<std::unique_ptr<TSegBuffer>> segments;
    // A slot holds the next segment's index, or -1 when free. 32 bits wide: a
    // sample near 2 GiB has more segments than a 16-bit index can count.
    std::array<std::int32_t, kCursorSlots> cursors;
    std::uint8_t owners = 1;
};

// One walk over a buffer: opens a cursor and closes it on every way out.
class TBufferWalk {
public:
    explicit TBufferWalk(TBigBuffer& buffer) : buffer(buffer), cursor(buffer.OpenCursor()) {}
    ~TBufferWalk() { buffer.CloseCursor(cursor); }
    TBufferWalk(const TBufferWalk&) = delete;
    TBufferWalk& operator=(const TBufferWalk&) = delete;

    bool Next(std::uint32_t& length, std::uint8_t*& storage) {
        return buffer.NextSegment(cursor, length, storage);
    }
    // Back to the first segment.
    void Rewind() { buffer.RewindCursor(cursor); }

private:
    TBigBuffer& buffer;
    std::uint8_t cursor;
};

// Gives back one share of `buffer` (if any), deletes it with the last share,
// and sets the pointer to null.
void ReleaseBuffer(TBigBuffer*& buffer);
