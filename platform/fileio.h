// Byte-level file access for the sample-file readers and writers.
//
// TInputFile opens regular files only: a directory, FIFO or device is refused
// before it is opened, so a load never blocks and never disturbs a FIFO's
// writer. Both classes keep the system's reason for their last failure
// (strerror's text), for the messages that name it.
//
// TOutputFile never leaves a partial file where it can avoid one:
// - A new file is written unnamed in its directory (O_TMPFILE) and linked
//   into place on Commit. Where the file system has no unnamed files it is
//   written under a hidden temporary name beside the destination and renamed
//   into place, as a replacement is. In a folder whose names the program
//   knows (knownfolders.h) a name it lacks is not looked up before.
// - An existing regular file is replaced by a unique hidden temporary file in
//   the same directory, given the old file's owner, group and mode, flushed
//   and renamed over it on Commit. Without a successful Commit the temporary
//   file is gone and the destination is as it was. Only SIGKILL or a crash
//   can leave the temporary file behind (see interrupt.h for the signals).
// - An existing file that a rename would split off from what it is (one with
//   other hard links) or that cannot be replaced through its directory (the
//   directory is not writable, the file is; or another user's file in a
//   sticky folder such as /tmp) is rewritten in place. Its space is reserved
//   first (where the file system cannot, by writing the blocks it lacks), so
//   that a full disk fails before the old content is touched; from then on the handled signals are
//   held until Commit, and a failure half-way (an I/O error, SIGKILL, a crash) leaves the file half
//   old, half new, which the failure's reason says.
// - A destination that exists and is not a regular file (/dev/null, a FIFO
//   with a reader) is written directly.
// - A destination reached through a symbolic link is written where the link
//   leads, but only where the kernel's protected_symlinks rule would let the
//   user follow it: another user's link in a sticky folder that all may write
//   to (/tmp) is refused, with nothing written.
//
// Standard output is written where it points: the name kStandardOutputPath,
// and any destination that is the very file descriptor 1 is open on for
// writing, go through descriptor 1 itself, from its current position (at the
// end where it was opened to append), and are never opened anew or replaced.
// A failed save there takes back what it added past the old end of a
// regular file (what it wrote over before that end, from a position inside
// the file, cannot come back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "interrupt.h"

struct stat;

// What tells one state of a file from another: which file it is, how long,
// and when its content and its inode last changed.
struct TFileState {
    std::uint64_t device = 0, inode = 0, length = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const TFileState&) const = default;
};

class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // False when `path` is not a regular file or cannot be opened for reading.
    bool Open(const std::string& path);
    // Takes `fd`, open for reading, as the open file (closed with the
    // object); false, and `fd` closed, when it is not a regular file.
    bool Adopt(int fd);
    std::uint64_t Length() const;
    // The open file as Open or Adopt found it.
    const TFileState& State() const { return state; }
    bool Seek(std::uint64_t offset);
    // Reads up to `count` bytes at the current position; returns how many.
    // Fewer than asked means the end of the file or a read error (Reason).
    std::size_t Read(void* destination, std::size_t count);
    // As Read, but at `offset`; the position stays where it was.
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count);
    void Close();

    // Why the last Open, Seek or Read failed; empty after the end of a file.
    const std::string& Reason() const { return reason; }
    // The open file's descriptor, -1 when none is open.
    int Descriptor() const { return fd; }

private:
    template <typename ReadSome>
    std::size_t ReadFully(void* destination, std::size_t count, ReadSome readSome);

    int fd = -1;
    std::uint64_t length = 0;
    TFileState state;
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
    // it is closed or not open for writing. `length` is the whole file's
    // length once written, for the space a rewrite in place reserves.
    bool Create(const std::string& path, std::uint64_t length);
    // False when not every byte could be written (a full disk, an I/O error).
    bool Write(const void* source, std::size_t count);
    // All `count` blocks in order, in as few system calls as the system takes
    // them.
    bool Write(const TOutputBlock* blocks, std::size_t count);
    // Closes and moves the file into place, flushing it to disk first when it
    // replaces an existing file; false on any failure, and then nothing of the
    // new file is left (but for a rewrite in place, see above).
    bool Commit();

    // Why Create, Write or Commit failed.
    const std::string& Reason() const { return reason; }

private:
    // How the bytes reach `target`.
    enum class TWay {
        kNone,       // nothing open
        kDirect,     // a device or FIFO, written as it stands
        kUnnamed,    // a new file without a name until Commit links it
        kTemporary,  // a hidden temporary file, renamed over `target` on Commit
        kInPlace,    // the existing file itself, rewritten
    };

    bool CreateAssumedFree(const std::string& path);
    bool CreateLookingUp(const std::string& path, std::uint64_t length);
    bool CreateNew();
    bool CreateReplacement(const struct stat& existing);
    bool CreateInPlace(std::uint64_t length);
    bool OpenTemporary();
    void Discard();
    bool CommitUnnamed();
    bool CommitInPlace();
    bool SaveOverTakenName();
    bool WriteOnStandardOutput();
    bool Fail(int error);      // records strerror(error); always false
    bool FailAtPlantedLink();  // the same for a link that is not followed

    int fd = -1;
    TWay way = TWay::kNone;
    std::string target;     // the path asked for, or the file a link points to
    std::string temporary;  // the name of a kTemporary file
    bool failed = false;
    bool replacing = false;                   // an existing regular file is being replaced
    bool assumedFree = false;                 // the name was not looked up (knownfolders.h)
    std::uint64_t written = 0;                // bytes written since Create
    std::uint64_t oldLength = 0;              // of a file rewritten in place
    std::optional<TInterruptHold> rewriting;  // held while a file is rewritten in place
    // Standard output's regular file: its length before, to which a failed
    // save cuts it back, and the position the save began at, to which it
    // goes back; -1 for anything else.
    std::int64_t oldEnd = -1;
    std::int64_t startedAt = -1;
    std::string reason;
};

// The name that stands for standard output: what `-o -` writes to.
inline constexpr const char* kStandardOutputPath = "/dev/stdout";

// The system's text for an error number ("No such file or directory").
std::string SystemReason(int error);
// Why a read of `file` came up short: its failure, or the end of the file.
std::string ShortReadReason(const TInputFile& file);

// Test seam, for tests only: the points of a save at which the handled
// signals are held, where a test sends one to show that nothing is left out
// of place; and a file system without unnamed files. Installed with
// SetSaveProbe (null removes it).
enum class TSaveStep {
    kTemporaryCreated,   // a temporary file exists and is not yet registered
    kRenaming,           // a temporary file is about to take the destination's name
    kTemporaryRemoving,  // a temporary file is no longer registered and not yet removed
};
struct TSaveProbe {
    void (*atStep)(TSaveStep) = nullptr;
    bool noUnnamedFiles = false;
};
void SetSaveProbe(TSaveProbe* probe);
