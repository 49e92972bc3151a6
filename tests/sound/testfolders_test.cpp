// The test programs leave nothing in the temporary folder, their death
// tests included, whose children end without cleaning up.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/testsupport.h"

namespace {

TEST(TestFolders, ARunWithDeathTestsLeavesNothingInTheTemporaryFolder) {
    TempDir temporary;
    // This very program, with a temporary folder of its own and none of
    // ours inherited.
    const std::string command =
        "env -u KESTRELLE_TEST_FOLDER TMPDIR='" + temporary.Path().string() + "' /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter='*DeathTest.*' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(DirectoryEntries(temporary.Path().string()).empty());
}

}  // namespace
