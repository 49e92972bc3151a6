#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "support/testsupport.h"

namespace {

// In the death test's child: a save is under way when the signal comes.
void InterruptSave(const std::string& path, int signal) {
    TOutputFile out;
    if (!out.Create(path) || !out.Write("half", 4)) std::exit(3);
    InstallInterruptCleanup();
    ::raise(signal);
    std::exit(4);  // still alive: the signal did not end the program
}

class InterruptCleanupTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptCleanupTest, SignalRemovesUnfinishedSaveAndStillEndsByIt) {
    const int signal = GetParam();
    TempDir dir;
    const std::string path = dir.File("out.wav");
    EXPECT_EXIT(InterruptSave(path, signal), ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptCleanupTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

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

}  // namespace
