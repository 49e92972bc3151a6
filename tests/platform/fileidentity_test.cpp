// How names are told apart as files: through links, and by how a folder's
// file system compares names.
#include "platform/fileidentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

TEST(FileIdentityTest, LinksLeadToTheFileTheyName) {
    TempDir dir;
    WriteBytes(dir.File("b.wav"), {1});
    fs::create_symlink("b.wav", dir.Path() / "a.wav");
    fs::create_hard_link(dir.Path() / "b.wav", dir.Path() / "hard.wav");
    fs::create_symlink("gone.wav", dir.Path() / "dangling.wav");
    fs::create_symlink("loop.wav", dir.Path() / "loop.wav");

    EXPECT_EQ(IdentityOf(dir.File("a.wav")), IdentityOf(dir.File("b.wav")));
    EXPECT_EQ(IdentityOf(dir.File("hard.wav")), IdentityOf(dir.File("b.wav")));
    EXPECT_FALSE(IdentityOf(dir.File("dangling.wav")));
    // A link is written at its target, also one that is not there yet.
    EXPECT_EQ(FinalNameOf(dir.File("a.wav")), dir.File("b.wav"));
    EXPECT_EQ(FinalNameOf(dir.File("dangling.wav")), dir.File("gone.wav"));
    EXPECT_EQ(FinalNameOf(dir.File("new.wav")), dir.File("new.wav"));
    EXPECT_EQ(FinalNameOf(dir.File("loop.wav")), dir.File("loop.wav"));

    // FollowLinks finds the file as stat does, a linked folder on the way
    // included.
    fs::create_directory(dir.Path() / "real");
    WriteBytes(dir.File("real/x.wav"), {2});
    fs::create_directory_symlink("real", dir.Path() / "via");
    for (const char* name :
         {"a.wav", "b.wav", "hard.wav", "dangling.wav", "loop.wav", "new.wav", "via/x.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FollowLinks(dir.File(name)).file, IdentityOf(dir.File(name)));
    }
    EXPECT_EQ(FollowLinks(dir.File("via/x.wav")).file, IdentityOf(dir.File("real/x.wav")));

    // /proc's link to a pipe names no file, and still leads to the pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string end = "/proc/self/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(FollowLinks(end).file, IdentityOfDescriptor(ends[1]));
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(FileIdentityTest, FolderThatTellsCaseApartDoesNotFold) {
    TempDir dir;
    EXPECT_FALSE(FolderFoldsCase(dir.Path().string()));  // nothing in it to look up
    WriteBytes(dir.File("Kick.wav"), {1});
    EXPECT_FALSE(FolderFoldsCase(dir.Path().string()));
    // Both spellings there, as two files or as two links of one: still two names.
    fs::create_hard_link(dir.Path() / "Kick.wav", dir.Path() / "kICK.WAV");
    EXPECT_FALSE(FolderFoldsCase(dir.Path().string()));
    EXPECT_EQ(FoldedName("Kick.WAV"), "kick.wav");
    EXPECT_EQ(FoldedName("\xc3\x84rger.wav"), "\xc3\x84rger.wav");  // ASCII letters only
}

TEST(FileIdentityTest, FatFolderFolds) {
    FatMount fat;
    if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
    EXPECT_TRUE(FolderFoldsCase(fat.Path().string()));  // known by its type or asked
    WriteBytes(fat.File("Kick.wav"), {1});
    EXPECT_TRUE(FolderFoldsCase(fat.Path().string()));
    EXPECT_TRUE(FileExists(fat.File("KICK.WAV")));
}

}  // namespace
