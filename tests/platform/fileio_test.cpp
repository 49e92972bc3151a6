#include "platform/fileio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    TOutputFile out;
    return out.Create(path) && out.Write(bytes.data(), bytes.size()) && out.Commit();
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

TEST(OutputFile, UncommittedOrFailedFileLeavesTheDestinationAsItWas) {
    TempDir dir;
    const std::string path = dir.File("kept");
    WriteBytes(path, PatternBytes(50));
    {
        TOutputFile abandoned;
        ASSERT_TRUE(abandoned.Create(path));
        ASSERT_TRUE(abandoned.Write("new", 3));
    }
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    {
        TOutputFile uncreated;
        ASSERT_TRUE(uncreated.Create(dir.File("never")));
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
    ASSERT_TRUE(out.Create(path));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_EQ(DirectoryEntries(dir.Path().string()).size(), 2u);
    RemoveUnfinishedOutput();
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    RemoveUnfinishedOutput();  // nothing left to remove
}

// A file its owner made read-only is not replaced through its directory. The
// check is the kernel's, so it runs as an ordinary user (root may write
// anything): a child drops to "nobody" when the tests run as root.
TEST(OutputFile, ReadOnlyDestinationIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("read-only");
    WriteBytes(path, PatternBytes(50));
    ::chmod(path.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(WriteWhole(path, Bytes{1, 2, 3}) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was replaced, 2: could not drop root";
    EXPECT_EQ(ReadBytes(path), PatternBytes(50));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"read-only"});
}

TEST(OutputFile, CommitAfterAFailedWriteFails) {
    TOutputFile out;
    ASSERT_TRUE(out.Create("/dev/full"));
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Write("", 0));  // stays failed
    EXPECT_FALSE(out.Commit());
}

TEST(OutputFile, WildcardIsRefusedOnlyInTheLastComponent) {
    TempDir dir;
    fs::create_directory(dir.Path() / "a*b?");
    TOutputFile out;
    EXPECT_FALSE(out.Create(dir.File("*.wav")));
    EXPECT_FALSE(out.Create(dir.File("take?.wav")));
    EXPECT_TRUE(WriteWhole(dir.File("a*b?/out.wav"), PatternBytes(4)));
    EXPECT_EQ(ReadBytes(dir.File("a*b?/out.wav")), PatternBytes(4));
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
