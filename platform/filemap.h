// Part of a regular file seen as memory: a private, copy-on-write mapping, so
// that a large sample can be used where it lies in the page cache instead of
// being copied into fresh memory. Writes to the memory stay in it and never
// reach the file.
//
// A mapped file that someone else cuts shorter makes the lost pages fault
// (SIGBUS). Every mapping is guarded: a process-wide handler puts zeros in
// place of what was lost, so that the access that faulted goes on, and the
// mapping then reports that it is no longer intact. Faults outside a
// mapping go to whatever handled SIGBUS before. Reads the kernel makes from
// lost pages (a write(2) from them) fail with EFAULT instead. Changes to the
// file's bytes that leave its length alone show through pages not yet
// written, as a read racing a writer would see them.
//
// Only files on local disk file systems (and tmpfs) are mapped: elsewhere a
// file can change behind the kernel's back, and page-sized faults over the
// network are slower than large reads.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/fileio.h"

class TFileMapping {
public:
    // `length` bytes of `file` from `offset`, or null when the file is not
    // mapped (its file system, a file shorter than the range, a mapping the
    // system refuses). The mapping keeps its own hold on the file.
    static std::unique_ptr<TFileMapping> Map(const TInputFile& file, std::uint64_t offset,
                                             std::uint64_t length);
    ~TFileMapping();
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    // The first byte of the range, and its length.
    std::uint8_t* Bytes() const { return bytes; }
    std::uint64_t Length() const { return length; }

    // False once part of the range was lost: the file was cut shorter than
    // the range, or a page of it could not be read.
    bool Intact() const;

private:
    TFileMapping() = default;

    int fd = -1;
    void* start = nullptr;  // the whole mapping, from a page boundary
    std::size_t span = 0;
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    std::uint64_t end = 0;  // where the range ends in the file
    int guard = -1;         // the guard's slot
};
