// Moving sample data between a file and a TBigBuffer, shared by the three
// file classes: one read or write call per segment, straight into or out of
// the segment's own storage, or, where the bytes change on the way (.sam),
// through one small staging buffer that is reused for the whole file.
// Failures are raised as TXFile with the object's name, for the caller's
// handler.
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

// The bytes a staged read or write moves per step: one segment, so that a
// staged file takes as many system calls as a direct one, and still small
// enough to stay in the processor's cache between the system call and the
// copy. Half a segment a step made a 64 MiB .sam save about a fifth slower.
inline constexpr std::uint32_t kStagingBytes = kSegmentCapacity;

// A buffer for `length` bytes; a sample beyond what a buffer can count (2 GiB)
// fails with code 1 instead of loading as an empty or cut sample.
inline std::unique_ptr<TBigBuffer> NewSampleBuffer(std::uint64_t length, const std::string& name) {
    if (length > kMostSampleBytes) throw TXFile(kErrOpen, name, kReasonTooLarge);
    return std::make_unique<TBigBuffer>(static_cast<std::int32_t>(length));
}

// Reads `length` bytes from the file's current position into a new buffer,
// straight into each segment. The caller has cut `length` to the
// bytes the file holds; should the file still come up short (it shrank, or a
// read failed) the load fails with code 1 rather than keep bytes that were
// never read, as it does for a sample too large for a buffer.
inline std::unique_ptr<TBigBuffer> ReadSampleData(TInputFile& file, std::uint64_t length,
                                                  const std::string& name) {
    auto buffer = NewSampleBuffer(length, name);
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        if (file.Read(storage, size) != size) throw TXFile(kErrOpen, name, ShortReadReason(file));
    }
    return buffer;
}

// Samples smaller than this are read: a mapping and its faults cost more
// than reading a few segments into memory.
inline constexpr std::uint64_t kSmallestMappedSample = std::uint64_t{1} << 20;

// A buffer of the `length` bytes of `file` from `offset`, as they stand. A
// large sample on a local disk is not copied: the buffer's segments are a
// private mapping of the file (platform/filemap.h), so the load takes no
// fresh memory, which the kernel would have to clear page by page. Otherwise,
// and whenever the file cannot be mapped, the bytes are read as
// ReadSampleData reads them.
inline std::unique_ptr<TBigBuffer> LoadSampleData(TInputFile& file, std::uint64_t offset,
                                                  std::uint64_t length, const std::string& name) {
    if (length > kMostSampleBytes) throw TXFile(kErrOpen, name, kReasonTooLarge);
    if (length >= kSmallestMappedSample) {
        if (auto mapping = TFileMapping::Map(file, offset, length))
            return std::make_unique<TBigBuffer>(std::move(mapping));
    }
    if (!file.Seek(offset)) throw TXFile(kErrOpen, name, file.Reason());
    return ReadSampleData(file, length, name);
}

// As ReadSampleData, but the bytes pass through one reused staging buffer on
// the stack: each step reads up to kStagingBytes into it and
// `copyIn(destination, staging, count)` moves them into the segment, changing
// them on the way, so that a load makes one pass over the sample's memory.
template <typename CopyIn>
std::unique_ptr<TBigBuffer> ReadSampleDataThrough(TInputFile& file, std::uint64_t length,
                                                  const std::string& name, CopyIn copyIn) {
    auto buffer = NewSampleBuffer(length, name);
    std::uint8_t staging[kStagingBytes];
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        for (std::uint32_t done = 0; done < size;) {
            const std::uint32_t step = std::min(size - done, kStagingBytes);
            if (file.Read(staging, step) != step)
                throw TXFile(kErrOpen, name, ShortReadReason(file));
            copyIn(storage + done, staging, step);
            done += step;
        }
    }
    return buffer;
}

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

// Every segment of `buffer` (none when it is null) in order, each through
// `writeSegment`; false when a write failed.
template <typename SegmentWrite>
bool WriteSegments(TSampleSink& sink, TBigBuffer* buffer, SegmentWrite& writeSegment) {
    if (buffer == nullptr) return true;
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
    // A sample mapped from a file that was cut short meanwhile has lost bytes
    // (they read as zeros, or fail a write with EFAULT): such a file is
    // never committed, and the reason says what happened.
    const auto fail = [&] {
        const bool lost = buffer != nullptr && !buffer->Intact();
        return TXFile(kErrWrite, name, lost ? kReasonSourceCut : file.Reason());
    };
    TSampleSink sink(file, header, headerSize);
    if (!writeData(sink)) throw fail();
    if (!trailer.empty() && !sink.Add(trailer.data(), trailer.size())) throw fail();
    if (!sink.Finish()) throw fail();
    if (buffer != nullptr && !buffer->Intact()) throw fail();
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
