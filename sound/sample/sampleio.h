// Writing sample data from a TBigBuffer into a file, shared by the file
// classes: a buffer in memory several segments a write call, straight out of
// the segments' own storage or, where the bytes change on the way (.sam),
// through one small staging area; a view of its file a piece at a time
// through one area that a thread reuses for every file. Failures are raised
// as TXFile with the object's name, for the caller's handler.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

// The bytes a piece of a view holds at most: about a megabyte, a read and a
// write of which cost the system about what a streaming copy's do (a 64000-
// byte step took twice the time of a 1 MiB one over a 64 MiB file), while
// the piece stays in the processor's cache between the two.
inline constexpr std::uint32_t kPieceBytes = 1u << 20;

// The one area a thread's views are read into, piece by piece: allocated once
// and reused by every file the thread writes after, so that a run of small
// files allocates nothing per file for its data.
std::uint8_t* PieceArea();

// The bytes of a file being written, in order. Blocks, which must stay where
// they are until they have gone out (a header, the segments of a buffer), are
// queued and go out several segments a call: the file system takes larger
// writes at a lower cost per byte (a 64 MiB save took about a third less time
// in writes of 16 segments than of one).
class TSampleSink {
public:
    // The blocks one write call takes at most: about a megabyte of segments.
    static constexpr std::size_t kBlocksPerWrite = 16;

    TSampleSink(TOutputFile& file, const std::uint8_t* header, std::size_t headerSize)
        : file(file) {
        if (headerSize != 0) queued[held++] = {header, headerSize};
    }

    // Queues bytes that stay unchanged until Finish; false when a write failed.
    bool Add(const std::uint8_t* bytes, std::size_t count) {
        queued[held++] = {bytes, count};
        return held < kBlocksPerWrite || Flush();
    }
    // Writes what is still queued.
    bool Finish() { return held == 0 || Flush(); }

private:
    bool Flush() {
        const std::size_t count = held;
        held = 0;
        return file.Write(queued, count);
    }

    TOutputFile& file;
    TOutputBlock queued[kBlocksPerWrite];
    std::size_t held = 0;
};

// Writes one segment as it is.
struct TDirectSegmentWrite {
    bool operator()(TSampleSink& sink, const std::uint8_t* storage, std::uint32_t size) const {
        return sink.Add(storage, size);
    }
    // A piece of a view, changed in place: not at all.
    std::uint32_t Change(std::uint8_t*, std::uint32_t count) { return count; }
};

// Writes the segments through a staging area, changed on the way by
// `copyOut(staging, source, count)`, which turns `count` bytes of the segment
// into at most as many and returns how many: the segments themselves are only
// read, so a buffer shared with another file object never holds anything but
// its own bytes, whatever happens to the write. The area holds a few
// segments, so that they go out in one call as direct writes do, and is small
// enough to stay in the processor's cache between the copy and the write. A
// sample shorter than one segment gets an area of its own size.
template <typename CopyOut>
struct TStagedSegmentWrite {
    static constexpr std::uint32_t kStagedSegments = 4;

    CopyOut copyOut;
    std::unique_ptr<std::uint8_t[]> area{};
    std::uint32_t capacity = 0;
    std::uint32_t used = 0;  // bytes of the area queued in the sink

    // A piece of a view, changed in place (the change never makes more bytes
    // than it takes).
    std::uint32_t Change(std::uint8_t* piece, std::uint32_t count) {
        return copyOut(piece, piece, count);
    }

    bool operator()(TSampleSink& sink, const std::uint8_t* storage, std::uint32_t size) {
        if (!area) {
            capacity = size == kSegmentCapacity ? kStagedSegments * kSegmentCapacity : size;
            area = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        }
        // The queued bytes go out before their place in the area is reused.
        if (capacity - used < size) {
            if (!sink.Finish()) return false;
            used = 0;
        }
        const std::uint32_t made = copyOut(area.get() + used, storage, size);
        if (made == 0) return true;
        if (!sink.Add(area.get() + used, made)) return false;
        used += made;
        return true;
    }
};

// Every frame of a view, piece by piece, each read into the piece area,
// changed there by `writeSegment` and written; false when a write failed.
// Throws TXFile when the view's file cannot give its frames.
template <typename SegmentWrite>
bool WritePieces(TSampleSink& sink, THeldFrames& frames, SegmentWrite& writeSegment) {
    std::uint8_t* piece = PieceArea();
    const unsigned frameBytes = frames.FrameBytes();
    frames.Rewind();
    while (const std::size_t got = frames.Read(piece, kPieceBytes / frameBytes)) {
        const std::uint32_t made =
            writeSegment.Change(piece, static_cast<std::uint32_t>(got * frameBytes));
        // The piece goes out before the area is read into again.
        if (!sink.Add(piece, made) || !sink.Finish()) return false;
    }
    return true;
}

// Every segment of `buffer` (none when it is null) in order, each through
// `writeSegment`, or for a view every piece; false when a write failed.
template <typename SegmentWrite>
bool WriteSegments(TSampleSink& sink, TBigBuffer* buffer, SegmentWrite& writeSegment) {
    if (buffer == nullptr) return true;
    if (THeldFrames* view = buffer->View()) return WritePieces(sink, *view, writeSegment);
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage))
        if (!writeSegment(sink, storage, size)) return false;
    return true;
}

// Writes the file `name`: `headerSize` bytes of `header`, then what
// `writeData(sink)` queues of `buffer` (as many bytes as the buffer holds,
// changed or reordered on the way; false when a write failed), then
// `trailer`. The file takes the place of `name` only when it is complete;
// any failure raises code 4 and leaves nothing behind.
template <typename WriteData>
void WriteSampleFileWith(const std::string& name, const std::uint8_t* header,
                         std::size_t headerSize, TBigBuffer* buffer, WriteData writeData,
                         const std::vector<std::uint8_t>& trailer = {}) {
    const std::uint64_t length =
        headerSize + (buffer != nullptr ? buffer->Size() : 0) + trailer.size();
    TOutputFile file;
    if (!file.Create(name, length)) throw TXFile(kErrWrite, name, file.Reason());
    const auto fail = [&] { return TXFile(kErrWrite, name, file.Reason()); };
    TSampleSink sink(file, header, headerSize);
    try {
        if (!writeData(sink)) throw fail();
    } catch (const TXFile& failure) {
        // The file a view reads from was cut short (or could not be read)
        // after the load: the file is never committed, and the reason says
        // what happened.
        if (failure.code != kErrOpen) throw;
        throw TXFile(kErrWrite, name, kReasonSourceCut);
    }
    if (!trailer.empty() && !sink.Add(trailer.data(), trailer.size())) throw fail();
    if (!sink.Finish()) throw fail();
    if (!file.Commit()) throw fail();
}

// The same with every segment of `buffer` as the data, each through
// `writeSegment`.
template <typename SegmentWrite = TDirectSegmentWrite>
void WriteSampleFile(const std::string& name, const std::uint8_t* header, std::size_t headerSize,
                     TBigBuffer* buffer, SegmentWrite writeSegment = {},
                     const std::vector<std::uint8_t>& trailer = {}) {
    WriteSampleFileWith(
        name, header, headerSize, buffer,
        [&](TSampleSink& sink) { return WriteSegments(sink, buffer, writeSegment); }, trailer);
}
