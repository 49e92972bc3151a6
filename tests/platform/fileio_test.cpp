#include "platform/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/knownfolders.h"
#include "platform/unfinishedoutput.h"
#include "support/testsupport.h"

namespace {

// What the disk and the destination held when a file was flushed, seen from
// the flush itself (below): the order of a replacement shows in it.
struct TFlushSeen {
    Bytes flushed;      // the whole file that was flushed
    Bytes destination;  // what the watched destination held at that moment
};

std::string watchedDestination;
std::vector<TFlushSeen> flushesSeen;

void RecordFlush(int fd) {
    if (watchedDestination.empty()) return;
    TFlushSeen seen;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (FileExists(self)) seen.flushed = ReadBytes(self);
    if (FileExists(watchedDestination)) seen.destination = ReadBytes(watchedDestination);
    flushesSeen.push_back(seen);
}

}  // namespace

// The library's flushes pass through here: the test program's own definitions
// come before the C library's when the linker resolves the library's calls.
extern "C" int fsync(int fd) {
    RecordFlush(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    RecordFlush(fd);
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

// A file system that takes no modes or owners (vfat, some FUSE ones), and a
// disk that fails a write: the library's calls pass through here too, and a
// test arms the failure it needs.
namespace {
int fchmodFailure = 0;          // the error fchmod gives, or 0
int fchownFailure = 0;          // the error fchown gives, or 0
int writevsBeforeFailure = -1;  // writev calls that succeed before one fails with EIO
}  // namespace

extern "C" int fchmod(int fd, mode_t mode) {
    if (fchmodFailure != 0) {
        errno = fchmodFailure;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
    if (fchownFailure != 0) {
        errno = fchownFailure;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (writevsBeforeFailure == 0) {
        errno = EIO;
        return -1;
    }
    if (writevsBeforeFailure > 0) --writevsBeforeFailure;
    return static_cast<ssize_t>(::syscall(SYS_writev, fd, parts, count));
}

namespace {

namespace fs = std::filesystem;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

mode_t ModeOf(const std::string& path) { return StatOf(path).st_mode & 07777; }

bool IsTemporaryName(const std::string& name) {
    return name.rfind(".kestrelle-", 0) == 0 && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// A test that acts as nobody skips where nobody cannot reach its folder
// (the system's temporary folder inside a 0700 home, as $TMPDIR can put it).
#define SKIP_WHERE_NOBODY_CANNOT_REACH(dir)                         \
    if (const std::string why = WhyOthersCannotReach((dir).Path()); \
        !why.empty() && ::geteuid() == 0)                           \
    GTEST_SKIP() << "this runs as nobody, and " << why

// Runs `body` in a child process as the user "nobody" (when the tests run as
// root, whom the kernel lets write anything); true when it exited with 0.
template <typename Body>
::testing::AssertionResult AsNobody(Body body) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ::testing::AssertionFailure() << "the child did not exit: " << status;
    if (WEXITSTATUS(status) == 2) return ::testing::AssertionFailure() << "could not drop root";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "the body failed";
    return ::testing::AssertionSuccess();
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    TOutputFile out;
    return out.Create(path, bytes.size()) && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

// Sets the umask for one test and puts the old one back.
class Umask {
public:
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }

private:
    mode_t previous;
};

TEST(InputFile, ReadsWhatIsThereAndStopsAtTheEnd) {
    TempDir dir;
    const Bytes bytes = PatternBytes(100);
    WriteBytes(dir.File("in"), bytes);
    TInputFile in;
    ASSERT_TRUE(in.Open(dir.File("in")));
    EXPECT_EQ(in.Length(), 100u);
    ASSERT_TRUE(in.Seek(90));
    Bytes tail(20, 0);
    EXPECT_EQ(in.Read(tail.data(), tail.size()), 10u);
    EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 10), Bytes(bytes.begin() + 90, bytes.end()));
    EXPECT_EQ(in.Read(tail.data(), tail.size()), 0u);
}

TEST(OutputFile, NewFileTakesItsModeFromTheUmask) {
    TempDir dir;
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        Umask umask(mask);
        const std::string path = dir.File("new" + std::to_string(mask));
        ASSERT_TRUE(WriteWhole(path, PatternBytes(10)));
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

TEST(OutputFile, ReplacedFileKeepsItsPermissionBits) {
    TempDir dir;
    Umask umask(077);
    const std::string path = dir.File("existing");
    for (mode_t mode : {mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        // Only root replaces a file that its mode keeps from being written
        // (ReadOnlyDestinationIsNotReplaced).
        if ((mode & S_IWUSR) == 0 && ::geteuid() != 0) continue;
        WriteBytes(path, PatternBytes(5));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(WriteWhole(path, PatternBytes(20, 3)));
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadBytes(path), PatternBytes(20, 3));
    }
}

TEST(OutputFile, LinkedDestinationIsReplacedAtItsTargetAndStaysALink) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    WriteBytes(dir.File("real/sample"), PatternBytes(5));
    fs::create_symlink("real/sample", dir.Path() / "link");
    fs::create_symlink("link", dir.Path() / "link to link");
    fs::create_symlink("real/not yet", dir.Path() / "dangling");

    ASSERT_TRUE(WriteWhole(dir.File("link to link"), PatternBytes(30, 1)));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link to link"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadBytes(dir.File("real/sample")), PatternBytes(30, 1));

    ASSERT_TRUE(WriteWhole(dir.File("dangling"), PatternBytes(7, 2)));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling"));
    EXPECT_EQ(ReadBytes(dir.File("real/not yet")), PatternBytes(7, 2));
    EXPECT_EQ(DirectoryEntries(dir.File("real")).size(), 2u);  // no temporary left
}

// A link is followed where the kernel's protected_symlinks rule would let
// the user follow it, whether or not the kernel has the rule switched on: in
// a sticky folder that all may write to, only a link of the user's own or of
// the folder's owner; another user's link there is refused, at whatever hop
// of a chain it stands, and nothing is written anywhere.
TEST(OutputFile, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link that another user owns";
    constexpr uid_t kOther = 65534;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        std::vector<uid_t> linkOwners;  // the chain's links in the folder, first to last
        bool followed;
        bool targetExists = true;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, {kOther}, false},
        {"the same to a file not yet there", 01777, 0, {kOther}, false, false},
        {"the user's own link there", 01777, 0, {0}, true},
        {"the folder owner's link there", 01777, kOther, {kOther}, true},
        {"another user's link at the second hop", 01777, 0, {0, kOther}, false},
        {"another user's link in a folder without the sticky bit", 0777, 0, {kOther}, true},
        {"another user's link in a sticky folder others cannot write", 01755, 0, {kOther}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.File("root's.smp");
        if (c.targetExists) WriteBytes(target, PatternBytes(50));
        const std::string shared = dir.File("shared");
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        std::string next = target;
        for (std::size_t i = c.linkOwners.size(); i-- > 0;) {
            const std::string link = shared + "/song-0" + std::to_string(i + 1) + ".smp";
            ASSERT_EQ(::symlink(next.c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwners[i], 0), 0);
            next = link;
        }
        TOutputFile out;
        const bool written =
            out.Create(shared + "/song-01.smp", 10) && out.Write("0123456789", 10) && out.Commit();
        EXPECT_EQ(written, c.followed) << out.Reason();
        EXPECT_EQ(FileExists(target), c.followed || c.targetExists);
        if (FileExists(target)) {
            EXPECT_EQ(ReadBytes(target).size(), c.followed ? 10u : 50u);
        }
        if (!c.followed) {
            EXPECT_EQ(out.Reason(),
                      "it is reached through another user's link in a folder that all users "
                      "may write to, which is not followed");
        }
        EXPECT_EQ(DirectoryEntries(shared).size(), c.linkOwners.size());
        EXPECT_EQ(DirectoryEntries(dir.Path().string()).size(), FileExists(target) ? 2u : 1u);
    }
}

TEST(OutputFile, UncommittedOrFailedFileLeavesTheDestinationAsItWas) {
    TempDir dir;
    const std::string path = dir.File("kept");
    WriteBytes(path, PatternBytes(50));
    {
        TOutputFile abandoned;
        ASSERT_TRUE(abandoned.Create(path, 3));
        ASSERT_TRUE(abandoned.Write("new", 3));
    }
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    {
        TOutputFile uncreated;
        ASSERT_TRUE(uncreated.Create(dir.File("never"), 0));
    }
    EXPECT_FALSE(FileExists(dir.File("never")));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"kept"});
}

// What a signal handler does when a save is interrupted: the temporary file
// goes, the destination stays as it was, and the object can still let go.
TEST(OutputFile, UnfinishedOutputCanBeRemovedFromOutside) {
    TempDir dir;
    const std::string path = dir.File("kept");
    WriteBytes(path, PatternBytes(50));
    TOutputFile out;
    ASSERT_TRUE(out.Create(path, 3));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_EQ(DirectoryEntries(dir.Path().string()).size(), 2u);
    RemoveUnfinishedOutput();
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    RemoveUnfinishedOutput();  // nothing left to remove
}

// A file its owner made read-only is not replaced through its directory. The
// check is the kernel's, so it runs as an ordinary user (root may write
// anything).
TEST(OutputFile, ReadOnlyDestinationIsNotReplaced) {
    TempDir dir;
    SKIP_WHERE_NOBODY_CANNOT_REACH(dir);
    const std::string path = dir.File("read-only");
    WriteBytes(path, PatternBytes(50));
    ::chmod(path.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);
    EXPECT_TRUE(AsNobody([&] {
        return !WriteWhole(path, Bytes{1, 2, 3});
    })) << "the file was replaced";
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"read-only"});
}

// Root converting a user's file leaves it the user's; the set-group-ID bit,
// which a change of owner clears, survives too.
TEST(OutputFile, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string path = dir.File("theirs");
    WriteBytes(path, PatternBytes(50));
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    ASSERT_TRUE(WriteWhole(path, PatternBytes(70, 1)));
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 8765u);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadBytes(path), PatternBytes(70, 1));
}

// A file with other names stays one file with them: every name sees the new
// content, longer or shorter than the old, and nothing is left beside it.
TEST(OutputFile, FileWithOtherHardLinksIsRewrittenInPlace) {
    TempDir dir;
    const std::string path = dir.File("sample");
    const std::string other = dir.File("other name");
    WriteBytes(path, PatternBytes(1000));
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t inode = StatOf(path).st_ino;
    for (const std::size_t size : {std::size_t{70000}, std::size_t{10}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        const Bytes content = PatternBytes(size, static_cast<std::uint8_t>(size));
        ASSERT_TRUE(WriteWhole(path, content));
        EXPECT_EQ(StatOf(path).st_ino, inode);
        EXPECT_EQ(StatOf(path).st_nlink, 2u);
        EXPECT_EQ(ReadBytes(other), content);
        EXPECT_EQ(DirectoryEntries(dir.Path().string()).size(), 2u);
    }
}

// A writable file in a folder that is not: it cannot be replaced, so it is
// rewritten.
TEST(OutputFile, WritableFileInAReadOnlyFolderIsRewrittenInPlace) {
    TempDir dir;
    SKIP_WHERE_NOBODY_CANNOT_REACH(dir);
    const std::string path = dir.File("sample");
    WriteBytes(path, PatternBytes(1000));
    ::chmod(path.c_str(), 0666);
    const ino_t inode = StatOf(path).st_ino;
    ::chmod(dir.Path().c_str(), 0555);
    EXPECT_TRUE(AsNobody([&] { return WriteWhole(path, PatternBytes(300, 5)); }));
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(path), PatternBytes(300, 5));
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"sample"});
}

// The space of a rewrite is reserved before the old content is touched, so
// that a file that cannot grow (here past the file-size limit, as on a full
// disk) keeps its content and its length.
TEST(OutputFile, RewriteThatCannotReserveItsSpaceLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.File("sample");
    const Bytes original = PatternBytes(100);
    WriteBytes(path, original);
    ASSERT_EQ(::link(path.c_str(), dir.File("other name").c_str()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TOutputFile out;
        const bool refused = !out.Create(path, 64000) && out.Reason() == SystemReason(EFBIG);
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadBytes(path), original);
}

// Makes this process's fallocate fail as on a file system without it (ext2,
// NFSv3, FUSE file systems that lack it): EOPNOTSUPP from the kernel, so
// that the C library's fallbacks run as they would there.
bool WithoutFallocate() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// True when `body` returns true in a child process without fallocate.
template <typename Body>
bool InAChildWithoutFallocate(Body body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(WithoutFallocate() && body() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the file system cannot reserve space, a rewrite in place still
// works, longer or shorter and over a file with a hole, and a file that
// cannot grow (here past the file-size limit, as on a full disk) still
// keeps its content and its length.
TEST(OutputFile, RewriteInPlaceWorksWithoutFallocate) {
    TempDir dir;
    const std::string path = dir.File("sample");
    WriteBytes(path, PatternBytes(100));
    ASSERT_EQ(::link(path.c_str(), dir.File("other name").c_str()), 0);
    const ino_t inode = StatOf(path).st_ino;
    for (const std::size_t size : {std::size_t{200000}, std::size_t{50}}) {
        SCOPED_TRACE(size);
        const Bytes content = PatternBytes(size, 9);
        EXPECT_TRUE(InAChildWithoutFallocate([&] { return WriteWhole(path, content); }));
        EXPECT_EQ(ReadBytes(dir.File("other name")), content);
        EXPECT_EQ(StatOf(path).st_ino, inode);
    }
    // A hole of a MiB in the middle of the old file.
    ASSERT_EQ(::truncate(path.c_str(), 3 << 20), 0);
    EXPECT_TRUE(
        InAChildWithoutFallocate([&] { return WriteWhole(path, PatternBytes(4 << 20, 3)); }));
    EXPECT_EQ(ReadBytes(path), PatternBytes(4 << 20, 3));

    WriteBytes(path, PatternBytes(100, 1));
    EXPECT_TRUE(InAChildWithoutFallocate([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TOutputFile out;
        return !out.Create(path, 64000) && out.Reason() == SystemReason(EFBIG);
    }));
    EXPECT_EQ(ReadBytes(path), PatternBytes(100, 1));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()).size(), 2u);
}

// In a sticky folder only the owner of a file (or of the folder) may rename
// over it; another user who may write the file gets it rewritten in place.
TEST(OutputFile, AnotherUsersWritableFileInAStickyFolderIsRewrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
    TempDir dir;
    SKIP_WHERE_NOBODY_CANNOT_REACH(dir);
    ::chmod(dir.Path().c_str(), 01777);
    const std::string path = dir.File("shared.smp");
    WriteBytes(path, PatternBytes(1000));
    ::chmod(path.c_str(), 0666);
    const ino_t inode = StatOf(path).st_ino;
    EXPECT_TRUE(AsNobody([&] { return WriteWhole(path, PatternBytes(300, 5)); }));
    EXPECT_EQ(ReadBytes(path), PatternBytes(300, 5));
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(StatOf(path).st_uid, 0u);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"shared.smp"});
}

// A rewrite that fails once it has begun cannot give the old content back;
// the reason says what the file now is.
TEST(OutputFile, RewriteThatFailsHalfWaySaysTheFileIsPartlyRewritten) {
    TempDir dir;
    const std::string path = dir.File("sample");
    WriteBytes(path, PatternBytes(100));
    ASSERT_EQ(::link(path.c_str(), dir.File("other name").c_str()), 0);
    TOutputFile out;
    ASSERT_TRUE(out.Create(path, 20));
    writevsBeforeFailure = 1;
    const bool first = out.Write("0123456789", 10);
    const bool second = out.Write("abcdefghij", 10);
    writevsBeforeFailure = -1;
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(out.Reason(), SystemReason(EIO) +
                                " (the file was being rewritten in place and is now partly "
                                "rewritten)");
    EXPECT_FALSE(out.Commit());
}

// vfat takes neither modes nor owners. That fails no save, so long as the
// new file grants nobody more than the old one did; should it, the old file
// stays.
TEST(OutputFile, FileSystemWithoutModesOrOwnersStillTakesAReplacement) {
    TempDir dir;
    Umask umask(022);
    const std::string path = dir.File("sample");
    const struct {
        const char* name;
        mode_t oldMode;  // the new file has 0644, from the umask
        int chmodError;
        int chownError;
        bool saved;
    } cases[] = {
        {"NoModesSameMode", 0644, ENOSYS, ENOSYS, true},
        {"NoModesNarrowerMode", 0664, EPERM, EPERM, true},
        {"NoOwners", 0600, 0, EPERM, true},
        {"NoModesWiderMode", 0600, ENOSYS, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, PatternBytes(50));
        ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
        fchmodFailure = c.chmodError;
        fchownFailure = c.chownError;
        const bool saved = WriteWhole(path, PatternBytes(20, 9));
        fchmodFailure = fchownFailure = 0;
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(ReadBytes(path), c.saved ? PatternBytes(20, 9) : PatternBytes(50));
        EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"sample"});
    }
}

// SIGKILL cannot be handled. A new file written unnamed leaves nothing; one
// written under a temporary name (a file system without unnamed files) or a
// replacement leaves that hidden temporary file, and the old file as it was.
TEST(OutputFile, KilledSaveLeavesOnlyWhatTheManPageSays) {
    const struct {
        const char* name;
        bool exists;
        bool noUnnamedFiles;
        bool temporaryLeft;
    } cases[] = {
        {"NewFileUnnamed", false, false, false},
        {"NewFileNamed", false, true, true},
        {"Replacement", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("sample");
        if (c.exists) WriteBytes(path, PatternBytes(50));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TSaveProbe probe;
            probe.noUnnamedFiles = c.noUnnamedFiles;
            SetSaveProbe(&probe);
            TOutputFile out;
            if (!out.Create(path, 4) || !out.Write("half", 4)) ::_exit(3);
            ::raise(SIGKILL);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        std::vector<std::string> left = DirectoryEntries(dir.Path().string());
        if (c.exists) {
            EXPECT_EQ(ReadBytes(path), PatternBytes(50));
            std::erase(left, "sample");
        }
        if (c.temporaryLeft) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(IsTemporaryName(left[0])) << left[0];
        } else {
            EXPECT_TRUE(left.empty()) << left[0];
        }
    }
}

// A replacement must be on disk before it takes the old file's name: a crash
// between the rename and a later write-back would leave an empty file where
// the old one was.
TEST(OutputFile, ReplacementIsFlushedWhileTheOldFileStillHoldsTheName) {
    TempDir dir;
    const std::string path = dir.File("kept");
    const Bytes original = PatternBytes(50, 1);
    const Bytes replacement = PatternBytes(70000, 2);
    WriteBytes(path, original);
    watchedDestination = path;
    flushesSeen.clear();
    const bool written = WriteWhole(path, replacement);
    watchedDestination.clear();
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadBytes(path), replacement);
    const bool flushedFirst =
        std::any_of(flushesSeen.begin(), flushesSeen.end(), [&](const TFlushSeen& seen) {
            return seen.flushed == replacement && seen.destination == original;
        });
    EXPECT_TRUE(flushedFirst) << "the new file was not flushed before it replaced the old one";
}

// Two saves to one new name: the later one still replaces the earlier whole,
// as a rename over it would.
TEST(OutputFile, DestinationCreatedDuringASaveIsReplacedWhole) {
    TempDir dir;
    const std::string path = dir.File("new");
    TOutputFile first;
    ASSERT_TRUE(first.Create(path, 300));
    ASSERT_TRUE(first.Write(PatternBytes(300, 4).data(), 300));
    ASSERT_TRUE(WriteWhole(path, PatternBytes(20, 5)));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ReadBytes(path), PatternBytes(300, 4));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"new"});
}

// In a folder whose names the saves know, a name it lacks is not looked up:
// one taken since the listing (by a file, a file with other links, a link, a
// folder) is found when the file is put in place, and saved over as any
// existing name is.
TEST(OutputFile, NameTakenSinceItsFolderWasListedIsSavedOverAsAnyOther) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    TKnownFolders known;
    ASSERT_TRUE(known.List(dir.Path().string()));
    WriteBytes(dir.File("plain"), PatternBytes(5));
    ASSERT_EQ(::chmod(dir.File("plain").c_str(), 0640), 0);
    WriteBytes(dir.File("linked"), PatternBytes(5));
    ASSERT_EQ(::link(dir.File("linked").c_str(), dir.File("real/other name").c_str()), 0);
    WriteBytes(dir.File("real/target"), PatternBytes(5));
    fs::create_symlink("real/target", dir.Path() / "link");
    fs::create_directory(dir.Path() / "folder");

    // Create cannot know of the folder: only Commit finds it.
    TOutputFile onFolder;
    ASSERT_TRUE(onFolder.Create(dir.File("folder"), 10));
    ASSERT_TRUE(onFolder.Write(PatternBytes(10).data(), 10));
    EXPECT_FALSE(onFolder.Commit());
    EXPECT_EQ(onFolder.Reason(), SystemReason(EISDIR));

    ASSERT_TRUE(WriteWhole(dir.File("new"), PatternBytes(10, 1)));
    EXPECT_EQ(ReadBytes(dir.File("new")), PatternBytes(10, 1));
    EXPECT_FALSE(known.IsFree(dir.File("new")));
    ASSERT_TRUE(WriteWhole(dir.File("plain"), PatternBytes(20, 2)));
    EXPECT_EQ(ReadBytes(dir.File("plain")), PatternBytes(20, 2));
    EXPECT_EQ(ModeOf(dir.File("plain")), 0640);
    ASSERT_TRUE(WriteWhole(dir.File("linked"), PatternBytes(70000, 3)));
    EXPECT_EQ(ReadBytes(dir.File("real/other name")), PatternBytes(70000, 3));
    ASSERT_TRUE(WriteWhole(dir.File("link"), PatternBytes(40, 4)));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadBytes(dir.File("real/target")), PatternBytes(40, 4));
    std::vector<std::string> entries = DirectoryEntries(dir.Path().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"folder", "link", "linked", "new", "plain", "real"}));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

TEST(OutputFile, ListOfBlocksIsWrittenInOrder) {
    TempDir dir;
    const Bytes source = PatternBytes(200000, 9);
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    // More blocks than one system call takes, and empty blocks anywhere.
    const Case cases[] = {{"none", {}},
                          {"empty ones", {0, 5, 0, 0, 7, 0}},
                          {"many", std::vector<std::size_t>(150, 1000)},
                          {"many with empty", {64000, 0, 1, 0, 64000, 0, 70000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TOutputBlock> blocks;
        Bytes expected;
        std::size_t at = 0;
        for (std::size_t size : c.sizes) {
            blocks.push_back({source.data() + at, size});
            expected.insert(expected.end(), source.begin() + static_cast<long>(at),
                            source.begin() + static_cast<long>(at + size));
            at = (at + size + 13) % 1000;
        }
        const std::string path = dir.File(c.name);
        TOutputFile out;
        ASSERT_TRUE(out.Create(path, expected.size()));
        ASSERT_TRUE(out.Write(blocks.data(), blocks.size()));
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadBytes(path), expected);
    }
}

TEST(OutputFile, CommitAfterAFailedWriteFails) {
    TOutputFile out;
    ASSERT_TRUE(out.Create("/dev/full", 1));
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Write("", 0));  // stays failed
    EXPECT_FALSE(out.Commit());
}

// Names are the caller's: a wildcard left over from a pattern is refused
// where the pattern is filled in, and `*` or `?` taken from a found name is
// a character like any other.
TEST(OutputFile, NamesWithWildcardCharactersAreWritten) {
    TempDir dir;
    fs::create_directory(dir.Path() / "a*b?");
    for (const char* name : {"st*r.wav", "what?.wav", "a*b?/out.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WriteWhole(dir.File(name), PatternBytes(4)));
        EXPECT_EQ(ReadBytes(dir.File(name)), PatternBytes(4));
    }
}

TEST(OutputFile, FifoWithAReaderIsWrittenInPlace) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Bytes bytes = PatternBytes(100);
    EXPECT_TRUE(WriteWhole(fifo, bytes));
    Bytes received(200, 0);
    EXPECT_EQ(::read(reader, received.data(), received.size()), 100);
    received.resize(100);
    EXPECT_EQ(received, bytes);
    ::close(reader);
    struct stat info;
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A FIFO whose writer waits for a reader: refusing it must not open it, or
// the writer would be let through and then die of SIGPIPE when we close.
TEST(InputFile, FifoWithAWaitingWriterIsRefusedAndTheWriterKeepsWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        ::_exit(fd >= 0 && ::write(fd, "sample", 6) == 6 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer is in its open

    TInputFile in;
    EXPECT_FALSE(in.Open(fifo));
    EXPECT_EQ(in.Reason(), "Not a regular file");

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer was let through";
    // A reader of our own lets it finish: alive, and it wrote its bytes. The
    // waits are bounded (a minute, for a loaded machine), should the writer
    // be gone already.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pollfd ready{reader, POLLIN, 0};
    char received[6] = {};
    EXPECT_EQ(::poll(&ready, 1, 60000), 1);
    EXPECT_EQ(::read(reader, received, sizeof received), 6);
    ::close(reader);
    bool ended = false;
    for (int tries = 0; tries < 6000 && !ended; ++tries) {
        ended = ::waitpid(writer, &status, WNOHANG) == writer;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {  // stuck: end it, and fail below
        ::kill(writer, SIGKILL);
        ::waitpid(writer, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(Files, LongPathIsUsedWhole) {
    TempDir dir;
    // Long enough that a cut at 99 characters would name a file in `dir`.
    const std::string path = dir.File(std::string(150, 'n') + ".sam");
    ASSERT_TRUE(WriteWhole(path, PatternBytes(10)));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()),
              std::vector<std::string>{std::string(150, 'n') + ".sam"});
    TInputFile in;
    ASSERT_TRUE(in.Open(path));
    EXPECT_EQ(in.Length(), 10u);
}

}  // namespace
