// The test programs leave nothing in the temporary folder, their death
// tests included, whose children end without cleaning up, and remove what
// programs that were ended left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

// Runs this very program on the tests `filter` picks, with `temporary` as its
// temporary folder and none of ours inherited; its exit status.
int RunThisProgramIn(const TempDir& temporary, const std::string& filter) {
    const std::string command =
        "env -u KESTRELLE_TEST_FOLDER TMPDIR='" + temporary.Path().string() + "' /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter='" + filter + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(TestFolders, ARunWithDeathTestsLeavesNothingInTheTemporaryFolder) {
    TempDir temporary;
    const int status = RunThisProgramIn(temporary, "*DeathTest.*");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(DirectoryEntries(temporary.Path().string()).empty());
}

// A program ended by a signal or a sanitizer's abort cannot clean up: the
// next one removes the folder, and only where its program is gone.
TEST(TestFolders, WhatAProgramThatIsGoneLeftIsRemovedByTheNext) {
    TempDir temporary;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string left = "kestrelle-test-" + std::to_string(gone) + "-aB3xYz";
    const std::string running = "kestrelle-test-" + std::to_string(::getpid()) + "-aB3xYz";
    const std::string unlike = "kestrelle-test-7dRGaq";  // not named for a program
    for (const std::string& name : {left, running, unlike}) {
        std::filesystem::create_directory(temporary.Path() / name);
        WriteBytes((temporary.Path() / name / "file").string(), {1});
    }
    const int status = RunThisProgramIn(temporary, "NoSuchTest");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> entries = DirectoryEntries(temporary.Path().string());
    std::vector<std::string> kept = {unlike, running};
    std::sort(entries.begin(), entries.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries, kept);
}

}  // namespace
