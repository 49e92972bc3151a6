// Small reads at rising offsets of a TInputFile, such as a walk over the
// 8-byte headers of a file's chunks, through one buffer: each read of the file
// fills the buffer, and the reads that fall inside it cost no system call.
// The buffer is part of the object, which lives on the stack of the one walk
// it serves: a load allocates nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileio.h"

class TReadAhead {
public:
    // The most bytes one call of At can ask for.
    static constexpr std::size_t kCapacity = 64 * 1024;

    // `file` must outlive the object; its position is left as it is.
    explicit TReadAhead(TInputFile& file) : file(file) {}
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The `count` bytes at `offset` (count at most kCapacity), valid until the
    // next call; null when the file ends before their end or the read fails
    // (the file's Reason says which).
    const std::uint8_t* At(std::uint64_t offset, std::size_t count) {
        const std::uint64_t skip = offset - start;
        if (offset >= start && skip <= filled && count <= filled - skip) return buffer + skip;
        return Fill(offset, count);
    }

    // How many bytes from `offset` on are zero, up to the end of the file (or
    // a failed read): a stretch of zeros is passed over at the speed of the
    // reads.
    std::uint64_t ZerosAt(std::uint64_t offset);

private:
    const std::uint8_t* Fill(std::uint64_t offset, std::size_t count);

    // The bytes the first read of the file takes.
    static constexpr std::size_t kFirstRead = 4096;

    TInputFile& file;
    unsigned reads = 0;
    std::uint64_t start = 0;  // the file offset of the buffer's first byte
    std::size_t filled = 0;   // bytes of the buffer that hold the file's
    std::uint8_t buffer[kCapacity];
};
