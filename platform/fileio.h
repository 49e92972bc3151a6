// Byte-level file access for the sample-file readers and writers.
//
// TInputFile opens regular files only: a directory, FIFO or device is refused
// before it is opened, so a load never blocks and never disturbs a FIFO's
// writer. Both classes keep the system's reason for their last failure
// (strerror's text), for the messages that name it.
//
// TOutputFile never leaves a partial file. A new file is written unnamed in
// its directory and linked into place on Commit (where the file system has no
// unnamed files, it goes the way of a replacement); an existing regular file
// is replaced by a unique hidden temporary file in the same directory, flushed
// and renamed over it on Commit. Without a successful Commit the temporary
// file is gone and the destination is as it was. A destination that exists
// and is not a regular file (/dev/null, a FIFO with a reader) is written
// directly.
//
// Standard output is written where it points: the name kStandardOutputPath,
// and any destination that is the very file descriptor 1 is open on for
// writing, go through descriptor 1 itself, from its current position (at the
// end where it was opened to append), and are never opened anew or replaced.
// A failed save there takes back what it added at the end of a regular file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // False when `path` is not a regular file or cannot be opened for reading.
    bool Open(const std::string& path);
    std::uint64_t Length() const;
    bool Seek(std::uint64_t offset);
    // Reads up to `count` bytes at the current position; returns how many.
    // Fewer than asked means the end of the file or a read error (Reason).
    std::size_t Read(void* destination, std::size_t count);
    void Close();

    // Why the last Open, Seek or Read failed; empty after the end of a file.
    const std::string& Reason() const { return reason; }
    // The open file's descriptor, -1 when none is open.
    int Descriptor() const { return fd; }

private:
    int fd = -1;
    std::uint64_t length = 0;
    std::string reason;
};

// One run of bytes for TOutputFile::Write.
struct TOutputBlock {
    const void* bytes;
    std::size_t count;
};

class TOutputFile {
public:
    TOutputFile() = default;
    ~TOutputFile();  // discards what was not committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // False when the file cannot be created; also for standard output when
    // it is closed or not open for writing.
    bool Create(const std::string& path);
    // False when not every byte could be written (a full disk, an I/O error).
    bool Write(const void* source, std::size_t count);
    // Both blocks in order, in one system call where the system takes them:
    // a small header goes out with the first data.
    bool Write(const void* first, std::size_t firstCount, const void* second,
               std::size_t secondCount);
    // All `count` blocks in order, in as few system calls as the system takes
    // them.
    bool Write(const TOutputBlock* blocks, std::size_t count);
    // Closes and moves the file into place, flushing it to disk first when it
    // replaces an existing file; false on any failure, and then nothing of the
    // new file is left.
    bool Commit();

    // Why Create, Write or Commit failed.
    const std::string& Reason() const { return reason; }

private:
    void Discard();
    bool CommitUnnamed();
    bool WriteOnStandardOutput();
    bool Fail(int error);  // records strerror(error); always false

    int fd = -1;
    std::string target;     // the path asked for, or the file a link points to
    std::string temporary;  // empty when writing `target` directly or unnamed
    bool failed = false;
    bool replacing = false;  // an existing regular file is being replaced
    bool unnamed = false;    // a new file without a name until Commit links it
    // Standard output's regular file, written at its end: its length before,
    // to which a failed save cuts it back; -1 for anything else.
    std::int64_t addingFrom = -1;
    std::string reason;
};

// The name that stands for standard output: what `-o -` writes to.
inline constexpr const char* kStandardOutputPath = "/dev/stdout";

// The system's text for an error number ("No such file or directory").
std::string SystemReason(int error);
// Why a read of `file` came up short: its failure, or the end of the file.
std::string ShortReadReason(const TInputFile& file);

// Removes the temporary file of a save that is in progress, if any. Only
// async-signal-safe calls: a program's handler for SIGINT or SIGTERM calls it
// so that an interrupted save leaves nothing behind.
void RemoveUnfinishedOutput();
