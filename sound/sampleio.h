// Moving sample data between a file and a TBigBuffer, shared by the three
// file classes: one read or write call per segment, straight into or out of
// the segment's own storage. Failures are raised as TXFile with the object's
// name, for the caller's handler.
#pragma once

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "buffer.h"
#include "errors.h"
#include "platform/fileio.h"

struct TNoSegmentStep {
    void operator()(std::uint8_t*, std::uint32_t) const {}
};

// Reads `length` bytes from the file's current position into a new buffer and
// hands each filled segment to `afterRead`. The caller has cut `length` to the
// bytes the file holds; should the file still come up short (it shrank, or a
// read failed) the load fails with code 1 rather than keep bytes that were
// never read. A sample beyond what a buffer can count (2 GiB) also fails with
// code 1 instead of loading as an empty or cut sample.
template <typename AfterRead = TNoSegmentStep>
std::unique_ptr<TBigBuffer> ReadSampleData(TInputFile& file, std::uint64_t length,
                                           const std::string& name, AfterRead afterRead = {}) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw TXFile(kErrOpen, name, SystemReason(EFBIG));
    auto buffer = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(length));
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        if (file.Read(storage, size) != size)
            throw TXFile(kErrOpen, name,
                         file.Reason().empty() ? "The file ended early" : file.Reason());
        afterRead(storage, size);
    }
    return buffer;
}

struct TNoSegmentGuard {
    TNoSegmentGuard(std::uint8_t*, std::uint32_t) {}
};

// Writes the file `name`: `headerSize` bytes of `header`, then every segment of
// `buffer` (none when it is null) in order. A `SegmentGuard` is constructed
// around each segment's write (the .sam writer signs the bytes for the time of
// the write). The file takes the place of `name` only when it is complete; any
// failure raises code 4 and leaves nothing behind.
template <typename SegmentGuard = TNoSegmentGuard>
void WriteSampleFile(const std::string& name, const std::uint8_t* header, std::size_t headerSize,
                     TBigBuffer* buffer) {
    TOutputFile file;
    if (!file.Create(name)) throw TXFile(kErrWrite, name, file.Reason());
    if (headerSize != 0 && !file.Write(header, headerSize))
        throw TXFile(kErrWrite, name, file.Reason());
    if (buffer != nullptr) {
        TBufferWalk walk(*buffer);
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        while (walk.Next(size, storage)) {
            SegmentGuard guard(storage, size);
            if (!file.Write(storage, size)) throw TXFile(kErrWrite, name, file.Reason());
        }
    }
    if (!file.Commit()) throw TXFile(kErrWrite, name, file.Reason());
}
