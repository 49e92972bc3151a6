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
