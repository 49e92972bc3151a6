#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "support/testsupport.h"

namespace {

// How a signal reaches the program during a save.
enum class Delivery {
    Raised,             // from outside (kill, a terminal)
    WriteToClosedPipe,  // `convert -v | head -1`: the reader went away
};

struct SignalCase {
    const char* name;
    int signal;
    Delivery delivery;
};

// In the death test's child: a save is under way when the signal comes.
void InterruptSave(const std::string& path, const SignalCase& c) {
    // SIGQUIT dumps core by default; none is wanted from a test.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    TOutputFile out;
    if (!out.Create(path) || !out.Write("half", 4)) std::exit(3);
    InstallInterruptCleanup();
    if (c.delivery == Delivery::Raised) {
        ::raise(c.signal);
    } else {
        int ends[2];
        if (::pipe(ends) != 0) std::exit(5);
        ::close(ends[0]);
        [[maybe_unused]] const ssize_t ignored = ::write(ends[1], "progress\n", 9);
    }
    std::exit(4);  // still alive: the signal did not end the program
}

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class InterruptCleanupTest : public ::testing::TestWithParam<SignalCase> {};

// For a file being replaced (a temporary file beside it) and for a new one
// (written without a name): nothing is left but the old file, unchanged.
TEST_P(InterruptCleanupTest, SignalRemovesUnfinishedSaveAndStillEndsByIt) {
    const SignalCase& c = GetParam();
    TempDir dir;
    const std::string existing = dir.File("existing.wav");
    const Bytes original = PatternBytes(100);
    WriteBytes(existing, original);
    for (const std::string& path : {existing, dir.File("new.wav")}) {
        SCOPED_TRACE(path);
        EXPECT_EXIT(InterruptSave(path, c), ::testing::KilledBySignal(c.signal), "");
        EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"existing.wav"});
        EXPECT_EQ(ReadBytes(existing), original);
    }
}

const SignalCase kSignals[] = {
    {"SIGINT", SIGINT, Delivery::Raised},
    {"SIGTERM", SIGTERM, Delivery::Raised},
    {"SIGHUP", SIGHUP, Delivery::Raised},
    {"SIGQUIT", SIGQUIT, Delivery::Raised},
    {"SIGPIPE", SIGPIPE, Delivery::Raised},
    {"SIGPIPEFromAClosedPipe", SIGPIPE, Delivery::WriteToClosedPipe},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptCleanupTest, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// nohup and background jobs ignore some of these signals on purpose.
TEST(InterruptCleanup, IgnoredSignalStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            InstallInterruptCleanup();
            ::raise(SIGHUP);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// `ulimit -f`: a save that grows past the limit fails like a full disk (the
// write reports EFBIG) instead of ending the program by SIGXFSZ, and leaves
// nothing behind. The limit holds for the child process only.
TEST(InterruptCleanup, FileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
    TempDir dir;
    const std::string existing = dir.File("existing.wav");
    const Bytes original = PatternBytes(100);
    WriteBytes(existing, original);
    for (const std::string& path : {existing, dir.File("new.wav")}) {
        SCOPED_TRACE(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallInterruptCleanup();
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const Bytes big = PatternBytes(64000);
            TOutputFile out;
            if (!out.Create(path)) ::_exit(2);
            const bool failed = !out.Write(big.data(), big.size()) &&
                                out.Reason() == SystemReason(EFBIG) && !out.Commit();
            ::_exit(failed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail with EFBIG";
        EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{"existing.wav"});
        EXPECT_EQ(ReadBytes(existing), original);
    }
}

}  // namespace
