#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "knownfolders.h"
#include "unfinishedoutput.h"

namespace {

// The symlink hops followed before a destination is given up as a loop, as
// the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// Tries at finding a free temporary name before giving up.
constexpr int kTemporaryNameTries = 100;

void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string::size_type LastSlash(const std::string& path) { return path.rfind('/'); }

std::string DirectoryOf(const std::string& path) {
    const auto slash = LastSlash(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What FollowLinks returns for a link that MayFollow refuses.
constexpr int kPlantedLink = -1;

// Whether a link may be followed, by the rule of the kernel's
// fs.protected_symlinks (which only applies where the kernel itself follows
// the link, and may be switched off): anywhere but in a sticky folder that
// every user may write to, such as /tmp, and there only a link of the user's
// own or of the folder's owner. Another user's link there is one planted to
// make this program write where that user may not.
bool MayFollow(const std::string& linkPath, const struct stat& link) {
    struct stat folder;
    if (::stat(DirectoryOf(linkPath).c_str(), &folder) != 0) return false;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) != kShared || link.st_uid == ::geteuid() ||
           link.st_uid == folder.st_uid;
}

// Follows `path` through symbolic links to the name that an open() would
// create or write, so that a link to a sample file is replaced at its target
// and stays a link. Returns 0 with `info` filled and `exists` set when the
// final name holds a file (the lstat of a name that is no link is its stat),
// 0 with `exists` false when nothing is there, kPlantedLink for a link that
// MayFollow refuses, and an error number on a loop, an unreadable link or a
// name that cannot be looked up.
int FollowLinks(std::string& path, struct stat& info, bool& exists) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        exists = ::lstat(path.c_str(), &info) == 0;
        if (!exists) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        if (!MayFollow(path, info)) return kPlantedLink;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t got = ::readlink(path.c_str(), link.data(), link.size());
        if (got <= 0 || static_cast<std::size_t>(got) >= link.size()) return ELOOP;
        link.resize(static_cast<std::size_t>(got));
        path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return ELOOP;
}

// An unnamed file in `directory` (O_TMPFILE), or -1 with errno. It has no
// name until Commit links it into place: a save that is interrupted, however
// hard (SIGKILL, a crash), leaves nothing behind, and a new file costs one
// directory entry instead of a temporary name, its removal and a rename. A
// kernel that does not link from the descriptor itself is given the file
// through /proc/self/fd, so that is needed too.
// Open for reading too where the save may need its bytes again (`readable`).
int CreateUnnamed(const std::string& directory, bool readable = false) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (!procFds) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(directory.c_str(), (readable ? O_RDWR : O_WRONLY) | O_TMPFILE | O_CLOEXEC, 0666);
}

// The errors by which a file system (or an old kernel) says it has no
// unnamed files; a named temporary file does instead.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// True when the descriptor was non-blocking and now blocks.
bool ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 &&
           ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file `fd` the name `name`; 0 or -1 with errno. Straight
// from the descriptor where the kernel allows it, which spares it a walk
// through /proc; a kernel that wants a privilege for that refuses with
// ENOENT, and is not asked again.
int LinkUnnamed(int fd, const std::string& name) {
    static std::atomic<bool> fromDescriptor{true};
    if (fromDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return -1;
        fromDescriptor.store(false, std::memory_order_relaxed);
    }
    return ::linkat(AT_FDCWD, FdPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A hidden name in `directory` that is unlikely to be taken.
std::string TemporaryName(const std::string& directory) {
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    return directory + "/.kestrelle-" + suffix + ".tmp";
}

// A name nobody else is using in `directory`, created with O_EXCL so that two
// writers never share it. Mode 0666 lets the umask decide, as for any new file.
int CreateTemporary(const std::string& directory, std::string& temporary) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary = TemporaryName(directory);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

TSaveProbe* probe = nullptr;

// True when `file` is what descriptor 1 is open on for writing: a shell's
// `>> all.wav` holds a position (or an append) that a new file would lose.
bool IsStandardOutput(const struct stat& file) {
    struct stat output;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(STDOUT_FILENO, &output) == 0 &&
           output.st_dev == file.st_dev && output.st_ino == file.st_ino;
}

void AtStep(TSaveStep step) {
    if (probe != nullptr && probe->atStep != nullptr) probe->atStep(step);
}

// A replacement is to be the file it replaces as far as the system lets it.
// Owner and group go first, since a change of owner clears the set-ID bits
// that the mode then sets again. Only root may give a file away, and others
// only to a group of their own, so what is not permitted is left out (the
// file becomes the converting user's, as with any editor's save); a file
// system without owners (vfat) refuses both, and has one owner for all files
// anyway. A mode the file system does not take (vfat, some FUSE file systems:
// ENOSYS, EPERM) is left to it, so long as the new file grants nobody more
// than the old one did. Returns 0 or an error number.
int CopyOwnerAndMode(int fd, const struct stat& old) {
    [[maybe_unused]] const bool kept = ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                                       ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    const mode_t mode = old.st_mode & 07777;
    if (::fchmod(fd, mode) == 0) return 0;
    const int error = errno;
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_mode & 0777 & ~mode) == 0) return 0;
    return error;
}

// A replacement through the directory would make a file with other hard
// links a different file from them, and needs a directory that can be
// written to, and in a sticky folder (/tmp) a file or folder of the user's
// own (or root, who may rename anything); such a file is rewritten in place
// instead.
bool RewritesInPlace(const struct stat& existing, const std::string& directory) {
    if (existing.st_nlink > 1 ||
        ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return true;
    struct stat folder;
    const uid_t user = ::geteuid();
    return ::stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
           user != 0 && existing.st_uid != user && folder.st_uid != user;
}

// Zeros over [from, to) of `fd`, written where the file holds nothing yet.
int WriteZeros(int fd, off_t from, off_t to) {
    static const char zeros[64 * 1024] = {};
    while (from < to) {
        const auto count = static_cast<std::size_t>(std::min<off_t>(to - from, sizeof zeros));
        const ssize_t put = ::pwrite(fd, zeros, count, from);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        from += put;
    }
    return 0;
}

// Makes sure that the first `length` bytes of `fd` have their space on disk,
// so that a full disk fails here, before any old byte is changed. The file
// system reserves it where it can. Where it cannot (ext2, NFSv3, many FUSE
// file systems) the C library's posix_fallocate would read every block
// through this descriptor, which is open for writing only; instead the blocks
// that have no space yet, past the old end and in holes, are written as the
// zeros they read as anyway. The file's position is left at its start. 0 or
// an error number.
int ReserveSpace(int fd, off_t length) {
    if (::fallocate(fd, 0, 0, length) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    for (off_t at = 0; at < length;) {
        off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 && errno != ENXIO) return errno;
        if (hole < 0) hole = at;  // past the end of the file: all of it is to come
        if (hole >= length) break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO) return errno;
        if (data < 0 || data > length) data = length;
        if (const int error = WriteZeros(fd, hole, data); error != 0) return error;
        at = data;
    }
    // The seeks above moved it.
    return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

// Said of a failure once a rewrite in place has begun to change the file.
constexpr const char* kPartlyRewritten =
    " (the file was being rewritten in place and is now partly rewritten)";

}  // namespace

std::string SystemReason(int error) { return std::strerror(error); }

std::string ShortReadReason(const TInputFile& file) {
    return file.Reason().empty() ? "The file ended early" : file.Reason();
}

namespace {

TFileState StateOf(const struct stat& info) {
    const auto nanoseconds = [](const timespec& at) {
        return std::int64_t{at.tv_sec} * 1000000000 + at.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

// A directory has a reason of its own; FIFOs, sockets and devices share one.
std::string NotRegularReason(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? SystemReason(EISDIR) : "Not a regular file";
}

}  // namespace

TInputFile::~TInputFile() { Close(); }

bool TInputFile::Open(const std::string& path) {
    Close();
    reason.clear();
    // The type is checked before the open: opening a FIFO would release a
    // writer waiting for its reader, which then dies of SIGPIPE when we close.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        reason = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = NotRegularReason(info);
        return false;
    }
    // Should the name be swapped for a FIFO or terminal in between, the open
    // neither waits nor takes a controlling terminal, and the second check
    // refuses it before anything is read.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = NotRegularReason(info);
        Close();
        return false;
    }
    // O_NONBLOCK stays: reads of a regular file do not wait for anything it
    // could skip, so it changes nothing for them and is not worth two more
    // system calls per file. Read clears it should a file system disagree.
    length = static_cast<std::uint64_t>(info.st_size);
    state = StateOf(info);
    return true;
}

bool TInputFile::Adopt(int descriptor) {
    Close();
    reason.clear();
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = ::fstat(descriptor, &info) != 0 ? SystemReason(errno) : NotRegularReason(info);
        ::close(descriptor);
        return false;
    }
    fd = descriptor;
    length = static_cast<std::uint64_t>(info.st_size);
    state = StateOf(info);
    return true;
}

std::uint64_t TInputFile::Length() const { return length; }

bool TInputFile::Seek(std::uint64_t offset) {
    if (fd < 0) return false;
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset))
        return true;
    reason = SystemReason(errno);
    return false;
}

// Reads until `count` bytes are in or the file ends, through `readSome`
// (read or pread from where the last part ended); an error is kept in
// `reason`.
template <typename ReadSome>
std::size_t TInputFile::ReadFully(void* destination, std::size_t count, ReadSome readSome) {
    if (fd < 0) return 0;
    auto* bytes = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = readSome(bytes + done, count - done, done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN && ClearNonBlocking(fd)) continue;
        if (got < 0) reason = SystemReason(errno);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t TInputFile::Read(void* destination, std::size_t count) {
    return ReadFully(destination, count, [this](std::uint8_t* to, std::size_t n, std::size_t) {
        return ::read(fd, to, n);
    });
}

std::size_t TInputFile::ReadAt(std::uint64_t offset, void* destination, std::size_t count) {
    return ReadFully(destination, count,
                     [this, offset](std::uint8_t* to, std::size_t n, std::size_t done) {
                         return ::pread(fd, to, n, static_cast<off_t>(offset + done));
                     });
}

void TInputFile::Close() {
    CloseQuietly(fd);
    length = 0;
    state = {};
}

TOutputFile::~TOutputFile() { Discard(); }

bool TOutputFile::Fail(int error) {
    reason = SystemReason(error);
    return false;
}

bool TOutputFile::FailAtPlantedLink() {
    reason =
        "it is reached through another user's link in a folder that all users may write to, "
        "which is not followed";
    return false;
}

bool TOutputFile::Create(const std::string& path, std::uint64_t length) {
    Discard();
    failed = false;
    replacing = false;
    assumedFree = false;
    written = 0;
    reason.clear();
    oldEnd = startedAt = -1;
    if (path.empty()) return Fail(ENOENT);
    if (path == kStandardOutputPath) return WriteOnStandardOutput();
    if (TKnownFolders* known = TKnownFolders::Current(); known != nullptr && known->IsFree(path)) {
        if (CreateAssumedFree(path)) return true;
        // Where the folder takes no unnamed files, its saves look as always.
        if (NoUnnamedFiles(errno)) known->Forget(FolderOfFile(path));
    }
    return CreateLookingUp(path, length);
}

// A name that a known folder lacks (knownfolders.h): an unnamed file, open
// for reading too, so that CommitUnnamed can save its bytes the whole way
// should the name be taken after all. False, with errno, when there is none.
bool TOutputFile::CreateAssumedFree(const std::string& path) {
    if (probe != nullptr && probe->noUnnamedFiles) {
        errno = EOPNOTSUPP;
        return false;
    }
    fd = CreateUnnamed(DirectoryOf(path), true);
    if (fd < 0) return false;
    target = path;
    way = TWay::kUnnamed;
    assumedFree = true;
    return true;
}

bool TOutputFile::CreateLookingUp(const std::string& path, std::uint64_t length) {
    // A pipe or device is opened by the name given: the kernel follows
    // links such as /dev/stdout to it, whereas their text ("pipe:[N]") names
    // nothing that FollowLinks could find. For a name that is no link (every
    // new file, most replaced ones) its lstat is its stat: one call answers.
    target = path;
    struct stat existing;
    bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Fail(errno);
    if (exists && S_ISLNK(existing.st_mode)) {
        if (!MayFollow(path, existing)) return FailAtPlantedLink();
        exists = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
                 !S_ISDIR(existing.st_mode);
        if (!exists) {
            const int error = FollowLinks(target, existing, exists);
            if (error == kPlantedLink) return FailAtPlantedLink();
            if (error != 0) return Fail(error);
        }
    }
    if (exists && S_ISDIR(existing.st_mode)) return Fail(EISDIR);
    if (exists && IsStandardOutput(existing)) return WriteOnStandardOutput();
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or FIFO is written in place: replacing it would swap the
        // device for a plain file. O_NONBLOCK makes a FIFO without a reader
        // fail at once instead of hanging; the writes themselves block.
        fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Fail(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        way = TWay::kDirect;
        return true;
    }
    if (!exists) return CreateNew();
    // Replacing goes through the directory, which would let a save over a
    // file that its owner made read-only; a truncating open would refuse.
    // Asked as the effective user, who does the open.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    if (RewritesInPlace(existing, DirectoryOf(target))) return CreateInPlace(length);
    return CreateReplacement(existing);
}

// Writes through a second descriptor for the same open file, so that the
// position is shared with whoever opened it (the shell, the next command of
// a loop) and Commit's close leaves descriptor 1 open. A descriptor that is
// closed, or only the read-only stand-in that kestrelle-cli puts in place of
// a closed one, fails.
bool TOutputFile::WriteOnStandardOutput() {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) return Fail(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return Fail(EBADF);
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0) return Fail(errno);
    way = TWay::kDirect;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        oldEnd = info.st_size;
        startedAt = (flags & O_APPEND) != 0 || position < 0 ? info.st_size : position;
    }
    return true;
}

bool TOutputFile::CreateNew() {
    if (probe == nullptr || !probe->noUnnamedFiles) {
        fd = CreateUnnamed(DirectoryOf(target));
        if (fd >= 0) {
            way = TWay::kUnnamed;
            return true;
        }
        if (!NoUnnamedFiles(errno)) return Fail(errno);
    }
    return OpenTemporary();
}

bool TOutputFile::CreateReplacement(const struct stat& existing) {
    if (!OpenTemporary()) return false;
    replacing = true;
    if (const int error = CopyOwnerAndMode(fd, existing); error != 0) {
        Discard();
        return Fail(error);
    }
    return true;
}

// The file stays the one it is, under every name it has. Its whole new
// length is reserved before anything is written (ReserveSpace), so that a
// full disk fails here with the old content untouched. Should that fail part
// of the way, the file is cut back to its old length (Discard).
bool TOutputFile::CreateInPlace(std::uint64_t length) {
    fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        CloseQuietly(fd);
        return Fail(error);
    }
    way = TWay::kInPlace;
    replacing = true;
    oldLength = static_cast<std::uint64_t>(opened.st_size);
    // From here on an interruption would leave a file that is neither.
    rewriting.emplace();
    if (length > 0) {
        if (const int error = ReserveSpace(fd, static_cast<off_t>(length)); error != 0) {
            Discard();
            return Fail(error);
        }
    }
    return true;
}

// A name nobody else uses, registered for removal before a signal can end
// the program.
bool TOutputFile::OpenTemporary() {
    TInterruptHold hold;
    fd = CreateTemporary(DirectoryOf(target), temporary);
    if (fd < 0) {
        const int error = errno;
        temporary.clear();
        return Fail(error);
    }
    AtStep(TSaveStep::kTemporaryCreated);
    SetUnfinishedOutput(temporary);
    way = TWay::kTemporary;
    return true;
}

bool TOutputFile::Write(const void* source, std::size_t count) {
    const TOutputBlock block{source, count};
    return Write(&block, 1);
}

bool TOutputFile::Write(const TOutputBlock* blocks, std::size_t count) {
    if (fd < 0 || failed) return false;
    // The parts handed to one call: more than a save queues, far fewer than
    // the kernel takes (IOV_MAX).
    constexpr std::size_t kMaxParts = 64;
    iovec parts[kMaxParts];
    std::size_t next = 0;    // the first block with bytes still to go
    std::size_t offset = 0;  // of them, the bytes already written
    while (true) {
        while (next < count && blocks[next].count == offset) {
            ++next;
            offset = 0;
        }
        if (next == count) return true;
        int used = 0;
        for (std::size_t i = next; i < count && used < static_cast<int>(kMaxParts); ++i) {
            if (blocks[i].count == 0) continue;
            const std::size_t skip = i == next ? offset : 0;
            auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(blocks[i].bytes));
            parts[used++] = {bytes + skip, blocks[i].count - skip};
        }
        const ssize_t put = ::writev(fd, parts, used);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failed = true;
            // A write that takes nothing without an error has run out of room.
            Fail(put < 0 ? errno : ENOSPC);
            if (way == TWay::kInPlace && written > 0) reason += kPartlyRewritten;
            return false;
        }
        written += static_cast<std::uint64_t>(put);
        // After a partial write the rest goes in the next call.
        for (auto done = static_cast<std::size_t>(put); done != 0;) {
            const std::size_t taken = std::min(done, blocks[next].count - offset);
            offset += taken;
            done -= taken;
            while (next < count && blocks[next].count == offset) {
                ++next;
                offset = 0;
            }
        }
    }
}

bool TOutputFile::Commit() {
    if (fd < 0 || failed) {
        Discard();
        return false;
    }
    if (way == TWay::kUnnamed) return CommitUnnamed();
    if (way == TWay::kInPlace) return CommitInPlace();
    const int closing = fd;
    fd = -1;
    if (way == TWay::kDirect) {
        // Written in place: there is nothing to move, and a device may not
        // support fsync, so only the close tells.
        way = TWay::kNone;
        return ::close(closing) == 0 || Fail(errno);
    }
    // When an existing file is replaced, the data must be on disk before the
    // rename makes them the destination, or a crash could leave an empty file
    // where the old one was. A new file has nothing to lose in a crash (its
    // source is still there), so it is not flushed: the flush costs more than
    // the whole conversion of a small file.
    int error = 0;
    if (replacing && ::fsync(closing) != 0) error = errno;
    if (::close(closing) != 0 && error == 0) error = errno;
    if (error == 0) {
        TInterruptHold hold;
        AtStep(TSaveStep::kRenaming);
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
        } else {
            SetUnfinishedOutput({});
            temporary.clear();
            way = TWay::kNone;
        }
    }
    if (error != 0) {
        Discard();
        return Fail(error);
    }
    return true;
}

// The unnamed file gets its name. Should another writer have created the
// destination since Create, the file is replaced as an existing one would
// have been: under a temporary name, flushed, then renamed over it.
bool TOutputFile::CommitUnnamed() {
    if (LinkUnnamed(fd, target) == 0) {
        way = TWay::kNone;
        const int closing = fd;
        fd = -1;
        if (::close(closing) == 0) {
            if (TKnownFolders* known = TKnownFolders::Current()) known->Taken(target);
            return true;
        }
        const int error = errno;
        ::unlink(target.c_str());
        return Fail(error);
    }
    if (errno != EEXIST) {
        const int error = errno;
        Discard();
        return Fail(error);
    }
    if (assumedFree) return SaveOverTakenName();
    {
        TInterruptHold hold;
        for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
            temporary = TemporaryName(DirectoryOf(target));
            if (LinkUnnamed(fd, temporary) == 0) break;
            const int error = errno;
            temporary.clear();
            if (error != EEXIST) {
                Discard();
                return Fail(error);
            }
        }
        if (temporary.empty()) {
            Discard();
            return Fail(EEXIST);
        }
        AtStep(TSaveStep::kTemporaryCreated);
        SetUnfinishedOutput(temporary);
    }
    way = TWay::kTemporary;
    replacing = true;
    return Commit();
}

// The name that a known folder lacked is taken: the file is saved again the
// way Create saves over a name it has looked up (the file found replaced,
// its owner, mode and links kept, or the save refused as it would have
// been), its bytes read back from the unnamed file, which then goes.
bool TOutputFile::SaveOverTakenName() {
    const int unnamed = fd;
    fd = -1;
    way = TWay::kNone;
    if (TKnownFolders* known = TKnownFolders::Current()) known->Taken(target);
    TOutputFile whole;
    bool saved = whole.CreateLookingUp(target, written);
    static constexpr std::size_t kBlock = 64 * 1024;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
    for (std::uint64_t at = 0; saved && at < written;) {
        const ssize_t got =
            ::pread(unnamed, block.get(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, written - at)),
                    static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            saved = Fail(got < 0 ? errno : EIO);
            break;
        }
        saved = whole.Write(block.get(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    ::close(unnamed);
    if (saved && whole.Commit()) return true;
    if (reason.empty()) reason = whole.Reason();
    return false;
}

// A sample shorter than the old file leaves the old tail behind it, which is
// cut off; the rewrite is flushed, as a replacement is, before it counts.
bool TOutputFile::CommitInPlace() {
    int error = 0;
    if (::ftruncate(fd, static_cast<off_t>(written)) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0 && error == 0) error = errno;
    Discard();
    if (error == 0) return true;
    Fail(error);
    reason += kPartlyRewritten;
    return false;
}

void TOutputFile::Discard() {
    // A rewrite in place that has not changed a byte yet leaves the file as
    // it was, but for the space reserved, which goes again.
    if (way == TWay::kInPlace && written == 0 && fd >= 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, static_cast<off_t>(oldLength));
    }
    if (fd >= 0 && oldEnd >= 0) {
        // Standard output is not ours to remove; what this save added past
        // its old end is.
        struct stat now;
        if (::fstat(fd, &now) == 0 && now.st_size > oldEnd) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, oldEnd);
        }
        ::lseek(fd, startedAt, SEEK_SET);
    }
    oldEnd = startedAt = -1;
    CloseQuietly(fd);
    if (!temporary.empty()) {
        TInterruptHold hold;
        SetUnfinishedOutput({});
        AtStep(TSaveStep::kTemporaryRemoving);
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    rewriting.reset();
    way = TWay::kNone;
}

void SetSaveProbe(TSaveProbe* newProbe) { probe = newProbe; }
