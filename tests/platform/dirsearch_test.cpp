#include "platform/dirsearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> AllMatches(const std::string& pattern) {
    return FindMatchingFiles(pattern);
}

// A directory holding every kind of entry the search must tell apart.
class DirSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"drum.sam", "KICK.SAM", "a.b.sam", "README", "snare.wav",
                                 ".hidden.sam", "sub/inner.sam", "Twin.sam", "twin.sam"}) {
            fs::create_directories(fs::path(dir.File(name)).parent_path());
            WriteBytes(dir.File(name), {1, 2, 3});
        }
        fs::create_directory(dir.File("folder.sam"));
        ASSERT_EQ(::mkfifo(dir.File("pipe.sam").c_str(), 0600), 0);
        fs::create_symlink("drum.sam", dir.File("link.sam"));
        fs::create_symlink("nowhere.sam", dir.File("dangling.sam"));
        fs::create_directory_symlink("sub", dir.File("dirlink.sam"));
    }

    std::string In(const std::string& pattern) const { return dir.Path().string() + pattern; }

    TempDir dir;
};

struct SearchCase {
    const char* pattern;  // appended to the directory's path
    std::vector<std::string> expected;
};

TEST_F(DirSearchTest, YieldsPlainMatchingFilesInSortedOrder) {
    const SearchCase cases[] = {
        // Only regular files and links to them; case ignored; byte order.
        {"/*.sam", {"KICK.SAM", "Twin.sam", "a.b.sam", "drum.sam", "link.sam", "twin.sam"}},
        {"/*.SAM", {"KICK.SAM", "Twin.sam", "a.b.sam", "drum.sam", "link.sam", "twin.sam"}},
        // `*.*` and a trailing `.*` also find names without a dot.
        {"/*.*",
         {"KICK.SAM", "README", "Twin.sam", "a.b.sam", "drum.sam", "link.sam", "snare.wav",
          "twin.sam"}},
        {"/*",
         {"KICK.SAM", "README", "Twin.sam", "a.b.sam", "drum.sam", "link.sam", "snare.wav",
          "twin.sam"}},
        {"/readme.*", {"README"}},
        {"/?????.*", {"snare.wav"}},
        {"/??????.*", {"README"}},
        {"/d?um.sam", {"drum.sam"}},
        {"/d?m.sam", {}},
        {"/*b*", {"a.b.sam"}},
        {"/tWiN.s?m", {"Twin.sam", "twin.sam"}},
        // A name without wildcards is that one file, spelled exactly so.
        {"/drum.sam", {"drum.sam"}},
        {"/Twin.sam", {"Twin.sam"}},
        {"/twin.sam", {"twin.sam"}},
        {"/TWIN.SAM", {}},
        {"/kick.sam", {}},
        {"/link.sam", {"link.sam"}},
        {"/.hidden.sam", {".hidden.sam"}},
        {"/pipe.sam", {}},
        {"/folder.sam", {}},
        {"/dangling.sam", {}},
        // The subdirectory's files are not met from above, only inside.
        {"/*inner*", {}},
        {"/sub/*.*", {"inner.sam"}},
        // `\` separates directories too.
        {"\\*.wav", {"snare.wav"}},
        {"/sub\\inner.sam", {"inner.sam"}},
        {"/sub\\INNER.sa?", {"inner.sam"}},
        // A pattern without a name part, or in a missing directory, finds nothing.
        {"/", {}},
        {"/missing/*.*", {}},
        {"/drum.sam/*", {}},
    };
    for (const SearchCase& c : cases) EXPECT_EQ(AllMatches(In(c.pattern)), c.expected) << c.pattern;
}

TEST_F(DirSearchTest, PatternWithoutSeparatorSearchesTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    const auto found = AllMatches("*.wav");
    fs::current_path(before);
    EXPECT_EQ(found, std::vector<std::string>{"snare.wav"});
}

TEST_F(DirSearchTest, EmptyPatternFindsNothing) { EXPECT_TRUE(AllMatches("").empty()); }

TEST_F(DirSearchTest, NewSearchForgetsThePreviousOne) {
    TFileSearch search;
    std::string name;
    ASSERT_TRUE(search.FindFirst(In("/*.sam"), name));
    ASSERT_TRUE(search.FindFirst(In("/*.wav"), name));
    EXPECT_EQ(name, "snare.wav");
    EXPECT_FALSE(search.FindNext(name));
    EXPECT_FALSE(search.FindFirst(In("/*.xyz"), name));
    EXPECT_FALSE(search.FindNext(name));
}

TEST(WildcardMatchTest, MatchesDosWildcardsIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "", true},
        {"?", "", false},
        {"?", "a", true},
        {"??", "a", false},
        {"*.sam", "DRUM.SAM", true},
        {"*.sam", "drum.sam.bak", false},
        {"*.*", "noext", true},
        {"x.*", "x", true},
        {"x.*", "xy", false},
        {"*ab*cd", "xxabyabzcd", true},
        {"*ab*cd", "xxabyabzce", false},
        // A `*` in the pattern stays a wildcard even where the name holds one.
        {"*x", "*ax", true},
        {"a*", "A*b", true},
        // Non-ASCII bytes compare as they are.
        {"caf\xc3\xa9.sam", "CAF\xc3\xa9.sam", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// Text that names an existing file exactly is that file, whatever it holds;
// only other text is a pattern, with `\` as a separator.
TEST(FindFilesTest, AnExactFileNameComesBeforeThePattern) {
    TempDir dir;
    fs::create_directory(dir.Path() / "kit");
    for (const char* name :
         {"kit/kick.sam", "kit\\kick.sam", "what?.sam", "whatX.sam", "st*r.sam", "start.sam"})
        WriteBytes(dir.File(name), {1});
    struct Case {
        std::string pattern;
        std::vector<std::string> paths;
    };
    const std::string d = dir.Path().string() + "/";
    const Case cases[] = {
        {d + "kit\\kick.sam", {d + "kit\\kick.sam"}},
        {d + "kit/kick.sam", {d + "kit/kick.sam"}},
        {d + "what?.sam", {d + "what?.sam"}},
        {d + "st*r.sam", {d + "st*r.sam"}},
        {d + "wha??.sam", {d + "what?.sam", d + "whatX.sam"}},
        {d + "kit\\*.sam", {d + "kit/kick.sam"}},
        {d + "kit", {}},  // a folder is no file
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const TFoundFile& file : FindFiles(c.pattern)) paths.push_back(file.path);
        EXPECT_EQ(paths, c.paths) << c.pattern;
    }
    EXPECT_EQ(FindFiles(d + "kit\\kick.sam").front().name, "kit\\kick.sam");
}

// Only the name part decides: a `*` or `?` in a directory is searched for
// as it stands.
TEST(HasWildcardsTest, LooksAtTheLastComponentOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"*.sam", true}, {"a?.sam", true}, {"a.sam", false}, {"ou?/a.sam", false},
        {"out/*", true}, {"x\\*", true},   {"x*\\a", false}, {"", false},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(HasWildcards(pattern), expected) << pattern;
}

}  // namespace

namespace {

// A small library: nested folders, hidden ones, a link to a file, links to
// folders inside and outside it and one back to itself, a folder whose name
// holds a wildcard, and a file beside it that is no sample.
class TreeSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"lib/kick.wav", "lib/.hidden.wav", "lib/.git/x.wav", "lib/drums/808/kick.wav",
              "lib/drums/909/Kick.WAV", "lib/drums/notes.txt", "lib/loops/loop.wav",
              "lib/what?/odd.wav", "lib/whatX/other.wav", "extra/far.wav"}) {
            fs::create_directories(fs::path(dir.File(name)).parent_path());
            WriteBytes(dir.File(name), {1});
        }
        fs::create_symlink("loops/loop.wav", dir.File("lib/filelink.wav"));
        fs::create_directory_symlink("drums", dir.File("lib/samedrums"));
        fs::create_directory_symlink("../extra", dir.File("lib/ext"));
        fs::create_directory_symlink(".", dir.File("lib/self"));
    }

    // Each file as "under|name", its path checked against them.
    std::vector<std::string> Listed(const std::vector<TFoundFile>& files) const {
        std::vector<std::string> listed;
        for (const TFoundFile& file : files) {
            listed.push_back(file.under + "|" + file.name);
            EXPECT_EQ(file.path.substr(file.path.size() - file.under.size() - file.name.size()),
                      file.under + file.name);
        }
        return listed;
    }

    std::string Lib() const { return dir.File("lib"); }

    TempDir dir;
};

TEST_F(TreeSearchTest, WalksEveryPlainFileButHiddenOnesAndLinkedFolders) {
    EXPECT_EQ(Listed(FindTree(Lib(), {}).files),
              (std::vector<std::string>{"|filelink.wav", "|kick.wav", "drums/|notes.txt",
                                        "drums/808/|kick.wav", "drums/909/|Kick.WAV",
                                        "loops/|loop.wav", "what?/|odd.wav", "whatX/|other.wav"}));
    // With -L a linked folder is walked, but every folder only once: the
    // link to drums and the one back to lib add nothing.
    EXPECT_EQ(
        Listed(FindTree(Lib() + "/", {.followLinks = true, .takes = {}}).files),
        (std::vector<std::string>{"|filelink.wav", "|kick.wav", "drums/|notes.txt",
                                  "drums/808/|kick.wav", "drums/909/|Kick.WAV", "ext/|far.wav",
                                  "loops/|loop.wav", "what?/|odd.wav", "whatX/|other.wav"}));
}

TEST_F(TreeSearchTest, NamePartAndFilterChooseAmongTheFilesOfEveryFolder) {
    EXPECT_EQ(Listed(FindTree(Lib() + "/drums/k*.wav", {}).files),
              (std::vector<std::string>{"808/|kick.wav", "909/|Kick.WAV"}));
    const TTreeSearch notLinks{
        .takes = [](const TFoundFile& file) { return file.name != "filelink.wav"; }};
    EXPECT_EQ(Listed(FindTree(Lib() + "/*.wav", notLinks).files),
              (std::vector<std::string>{"|kick.wav", "drums/808/|kick.wav", "drums/909/|Kick.WAV",
                                        "loops/|loop.wav", "what?/|odd.wav", "whatX/|other.wav"}));
    // A file named exactly is that file; a folder part with wildcards names
    // the trees to walk.
    EXPECT_EQ(Listed(FindTree(Lib() + "/kick.wav", {}).files),
              (std::vector<std::string>{"|kick.wav"}));
    EXPECT_EQ(Listed(FindTree(Lib() + "/d*/", {}).files),
              (std::vector<std::string>{"drums/|notes.txt", "drums/808/|kick.wav",
                                        "drums/909/|Kick.WAV"}));
}

// Without -r, wildcards in any part of a path; the folders they went
// through are the files' `under`. Links to folders count only with -L, and
// a folder that holds a wildcard in its name is itself.
TEST_F(TreeSearchTest, WildcardsInTheFolderPartSearchFolderByFolder) {
    const struct {
        std::string pattern;
        bool followLinks;
        std::vector<std::string> expected;
    } cases[] = {
        {"/*/*.wav", false, {"loops/|loop.wav", "what?/|odd.wav", "whatX/|other.wav"}},
        {"/*/*/kick.wav", false, {"drums/808/|kick.wav"}},
        {"/D*/9*/*", false, {"drums/909/|Kick.WAV"}},
        {"/*/notes.txt", false, {"drums/|notes.txt"}},
        {"/*/notes.txt", true, {"drums/|notes.txt", "samedrums/|notes.txt"}},
        {"/drums/*/k*", false, {"808/|kick.wav", "909/|Kick.WAV"}},
        {"/what?/*.wav", false, {"|odd.wav"}},
        {"/wha*/*.wav", false, {"what?/|odd.wav", "whatX/|other.wav"}},
        {"/*/nothing.wav", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(FindFiles(Lib() + c.pattern, c.followLinks)), c.expected) << c.pattern;
}

TEST_F(TreeSearchTest, FolderThatCannotBeReadIsNamedAndTheWalkGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::create_directory(dir.File("lib/locked"));
    WriteBytes(dir.File("lib/locked/in.wav"), {1});
    fs::permissions(dir.File("lib/locked"), fs::perms::none);
    const TTreeFound found = FindTree(Lib(), {});
    fs::permissions(dir.File("lib/locked"), fs::perms::owner_all);
    ASSERT_EQ(found.unreadable.size(), 1u);
    EXPECT_EQ(found.unreadable.front(), Lib() + "/locked/: Permission denied");
    EXPECT_EQ(found.files.size(), 8u);
}

}  // namespace
