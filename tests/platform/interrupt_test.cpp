#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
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

// In a child that is to end by `signal`: the signal gets its default action
// and is let through, whatever the test program was started with (a
// background job of a non-interactive shell ignores SIGINT and SIGQUIT, and
// InstallInterruptCleanup rightly keeps an ignored signal ignored). SIGQUIT
// dumps core by default; none is wanted from a test.
void EndableBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// In the death test's child: a save is under way when the signal comes.
void InterruptSave(const std::string& path, const SignalCase& c) {
    EndableBy(c.signal);
    TOutputFile out;
    if (!out.Create(path, 4) || !out.Write("half", 4)) std::exit(3);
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

// The points at which what is on disk and what the handler would remove
// disagree for a moment. A signal sent exactly there must still find nothing
// left but the destination, whole: the old file, or at the rename the new
// one.
struct StepCase {
    const char* name;
    TSaveStep step;
    bool replace;          // an existing file, or a new one on a file system without unnamed files
    bool commit;           // the save is committed, or given up
    bool newFileExpected;  // what the destination then holds
};

TSaveStep signalledStep;
void RaiseAtSignalledStep(TSaveStep step) {
    if (step == signalledStep) ::raise(SIGTERM);
}

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class SignalAtStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SignalAtStepTest, LeavesNothingBehind) {
    const StepCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("sample.wav");
    const Bytes original = PatternBytes(100);
    if (c.replace) WriteBytes(path, original);
    EXPECT_EXIT(
        {
            EndableBy(SIGTERM);
            InstallInterruptCleanup();
            TSaveProbe probe;
            probe.atStep = RaiseAtSignalledStep;
            probe.noUnnamedFiles = true;
            signalledStep = c.step;
            SetSaveProbe(&probe);
            {
                TOutputFile out;
                if (!out.Create(path, 4) || !out.Write("half", 4)) std::exit(3);
                if (c.commit && !out.Commit()) std::exit(3);
            }
            std::exit(4);  // still alive: the signal was never sent, or did not end the program
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const bool present = c.replace || c.newFileExpected;
    EXPECT_EQ(DirectoryEntries(dir.Path().string()),
              present ? std::vector<std::string>{"sample.wav"} : std::vector<std::string>{});
    const Bytes expected = c.newFileExpected ? Bytes{'h', 'a', 'l', 'f'} : original;
    if (present) {
        EXPECT_EQ(ReadBytes(path), expected);
    }
}

const StepCase kSteps[] = {
    {"ReplacementJustCreated", TSaveStep::kTemporaryCreated, true, false, false},
    {"NewFileJustCreated", TSaveStep::kTemporaryCreated, false, false, false},
    {"ReplacementRenamed", TSaveStep::kRenaming, true, true, true},
    {"NewFileRenamed", TSaveStep::kRenaming, false, true, true},
    {"ReplacementBeingRemoved", TSaveStep::kTemporaryRemoving, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, SignalAtStepTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// A hold delays the signals, on the holding thread and on any other: the
// program ends by the signal only after the holder has done its work, which
// it marks with a file just before the hold ends.
TEST(InterruptHold, SignalWaitsForTheHoldOnEveryThread) {
    for (const bool toTheProcess : {false, true}) {
        SCOPED_TRACE(toTheProcess ? "sent to the process, taken by another thread"
                                  : "sent to the holding thread");
        TempDir dir;
        const std::string done = dir.File("done");
        EXPECT_EXIT(
            {
                EndableBy(SIGTERM);
                InstallInterruptCleanup();
                std::thread holder([&] {
                    TInterruptHold hold;
                    if (toTheProcess)
                        ::kill(::getpid(), SIGTERM);
                    else
                        ::raise(SIGTERM);
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    WriteBytes(done, {1});
                });
                holder.join();
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::exit(4);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_TRUE(FileExists(done)) << "the signal ended the program during the hold";
    }
}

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
            if (!out.Create(path, big.size())) ::_exit(2);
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
