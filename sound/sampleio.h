// Moving sample data between a file and a TBigBuffer, shared by the three
// file classes: one read or write call per segment, straight into or out of
// the segment's own storage. Failures are raised as TXFile with the object's
// name, for the caller's handler.
#pragma once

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
        throw TXFile(kErrOpen, name);
    auto buffer = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(length));
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        if (file.Read(storage, size) != size) throw TXFile(kErrOpen, name);
        afterRead(storage, size);
    }
    return buffer;
}

// Writes every segment of `buffer` in order; a short write fails with code 4.
inline void WriteSampleData(TOutputFile& file, TBigBuffer& buffer, const std::string& name) {
    TBufferWalk walk(buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage))
        if (!file.Write(storage, size)) throw TXFile(kErrWrite, name);
}
