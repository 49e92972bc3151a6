// Shared test helpers: a temporary directory, whole-file reads and writes, and
// reporters that record what the library reports instead of showing it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

using Bytes = std::vector<std::uint8_t>;

// Points the sound device at SDL's disk driver (fast, no signal handlers) and
// Qt at its offscreen platform, unless the environment already chose. Every
// test program calls it first, so a direct run is as headless as one by ctest.
void UseHeadlessDevices();

// Puts every TempDir of this test program, and of the children its death
// tests start, into one folder of the system's temporary directory, which
// goes when the program ends: a death test's child ends without removing
// what it made. Every test program calls it first.
void UseOneTestFolder();

// A fresh directory in the test program's folder (UseOneTestFolder), removed
// with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// Empty when every folder on the way to `path` lets others pass (so that a
// test can run something there as the user nobody); else why not, for a
// test to skip with. A test run from a clone in a 0700 home folder, or with
// $TMPDIR in one, meets this.
std::string WhyOthersCannotReach(const std::filesystem::path& path);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// The names in a directory (not recursive), to show that nothing was left.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// How many file descriptors this process holds open, to show that an
// operation closed what it opened.
std::size_t OpenFileCount();

// `count` bytes of a pattern that differs at every segment seam, so a lost,
// doubled or reordered segment shows.
Bytes PatternBytes(std::size_t count, std::uint8_t seed = 0);

// A new buffer (owner count 1) holding `bytes`; the caller owns it.
TBigBuffer* NewBuffer(const Bytes& bytes);
// All bytes of a buffer, in order, and the sizes of its segments.
Bytes BufferBytes(TBigBuffer& buffer);
std::vector<std::uint32_t> SegmentSizes(TBigBuffer& buffer);

// Each byte with bit 7 inverted: unsigned sample bytes to .sam bytes and back.
Bytes Inverted(Bytes bytes);

struct ReportedFailure {
    std::uint16_t code;
    std::string fileName;  // empty for a device error
    std::uint16_t mmError;
    std::string reason = {};  // a file failure's reason
};

// The failure an outcome holds, as a reporter handed it would record it: none
// or one.
std::vector<ReportedFailure> FailuresOf(const TSoundOutcome& outcome);

// Installs recording reporters for its lifetime and the stderr ones after.
// Questions are answered from `answers` in turn (No when it runs out).
class CapturingReporters {
public:
    CapturingReporters();
    ~CapturingReporters();

    std::vector<ReportedFailure> errors;
    std::vector<std::string> questions;  // the file name of each question
    std::deque<std::uint16_t> answers;

    std::vector<std::uint16_t> ErrorCodes() const;
};

// A small FAT file system, which compares names ignoring case, mounted in a
// fresh folder through FUSE (fusefat, on an image made by mkfs.vfat) for the
// object's lifetime. Where the machine does not allow it (no tools, no
// /dev/fuse, no permission), Mounted() is false and Why() says why, for a
// test to skip with.
class FatMount {
public:
    FatMount();
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& Why() const { return why; }
    std::string File(const std::string& name) const { return (mountPoint / name).string(); }
    const std::filesystem::path& Path() const { return mountPoint; }

private:
    TempDir work;
    std::filesystem::path mountPoint;
    bool mounted = false;
    std::string why;
};
