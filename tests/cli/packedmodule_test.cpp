// Packed modules through the real program: what it unpacks goes nowhere in
// the temporary folder, however the program ends, and a small file that
// unpacks to more than a sample can hold is refused once it has.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "clirun.h"
#include "support/modules.h"
#include "support/packing.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Starts kestrelle-cli with `args` in `directory`, $TMPDIR set to
// `temporary`, its output and errors in `out`; the child's id.
pid_t Start(const TempDir& directory, const TempDir& temporary, std::vector<std::string> args,
            const std::string& out) {
    args.insert(args.begin(), KESTRELLE_CLI);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", temporary.Path().c_str(), 1);
        if (::chdir(directory.Path().c_str()) != 0) ::_exit(126);
        const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(KESTRELLE_CLI, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Whether the process holds a file of the folder open (by a name there, or
// one it had there).
bool HoldsAFileIn(pid_t pid, const fs::path& folder) {
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(folder.string() + "/")) return true;
    }
    return false;
}

// The exit status, or 128 and the signal.
int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CliPackedModules, UnpackingLeavesNothingBehindAndStopsAtTheSampleLimit) {
    TempDir work;
    TempDir temporary;
    fixture::S3mModule song;
    fixture::S3mSample kick;
    kick.name = "kick";
    kick.values = std::vector<int>(1000, 7);
    song.samples = {kick};
    WriteBytes(work.File("song.s3m.gz"), fixture::Gzip(fixture::S3m(song).bytes));
    const pid_t extract =
        Start(work, temporary, {"extract", "song.s3m.gz", "-o", "out/"}, work.File("said"));
    ASSERT_EQ(Wait(extract), 0);
    EXPECT_EQ(DirectoryEntries(work.File("out")), std::vector<std::string>{"song.s3m-01.smp"});

    // 2.5 GiB of zeros in 2.5 MB: five members of 512 MiB.
    WriteBytes(work.File("bomb.gz"), fixture::GzipOfZeros(std::uint64_t{512} << 20, 5));
    const pid_t done = Start(work, temporary, {"info", "bomb.gz"}, work.File("said"));
    EXPECT_EQ(Wait(done), 1);
    const Bytes text = ReadBytes(work.File("said"));
    EXPECT_NE(std::string(text.begin(), text.end())
                  .find("bomb.gz is not a module that can be read: it is packed with gzip and "
                        "unpacks to more than the 2 GiB a sample can hold"),
              std::string::npos)
        << std::string(text.begin(), text.end());
    EXPECT_TRUE(DirectoryEntries(temporary.Path().string()).empty());

    // Ended by a signal while it unpacks: nothing stays either.
    const pid_t ended = Start(work, temporary, {"info", "bomb.gz"}, work.File("said"));
    // Seconds of unpacking: it is seen at it long before it ends.
    int status = 0;
    bool unpacking = false;
    while (!(unpacking = HoldsAFileIn(ended, temporary.Path())) &&
           ::waitpid(ended, &status, WNOHANG) == 0)
        ::usleep(1000);
    ASSERT_TRUE(unpacking) << "it ended before it was seen unpacking";
    ::kill(ended, SIGTERM);
    EXPECT_EQ(Wait(ended), 128 + SIGTERM);
    EXPECT_TRUE(DirectoryEntries(temporary.Path().string()).empty());
}

}  // namespace
