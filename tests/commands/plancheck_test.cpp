// The checks on a plan before anything is written: destinations compared as
// files, through links and as the file system compares names.
#include "commands/plancheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// One plan and what the check must say of it. `kept` and `notes` are compared only in rows whose
// `refusal` is empty; a refused row is judged by its text alone.
struct PlanCase {
    std::string what;
    std::function<void(const fs::path&)> prepare;            // besides a.sam and b.sam
    std::vector<std::pair<std::string, std::string>> files;  // source, destination
    TSharedDestinations shared;
    std::string refusal;                 // RefusalText, or empty when the plan may run
    std::vector<std::string> kept = {};  // the sources left in the plan
    std::vector<std::string> notes = {};
};

// GoogleTest finds this through the type's namespace and prints the words of `what` for a failed
// row instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.what; }

void Nothing(const fs::path&) {}

constexpr auto kRefused = TSharedDestinations::kRefused;
constexpr auto kLastWins = TSharedDestinations::kLastWins;

// Relative paths in the rows resolve against the temporary directory, which the test makes current
// before it calls `prepare`.
const PlanCase kPlanCases[] = {
    {"destination is the source",
     Nothing,
     {{"a.sam", "a.sam"}},
     kRefused,
     "a.sam would replace the source a.sam"},
    {"destination is another source",
     Nothing,
     {{"a.sam", "b.sam"}, {"b.sam", "c.wav"}},
     kLastWins,
     "b.sam would replace the source b.sam"},
    {"destination is a symbolic link to the source",
     [](const fs::path& w) { fs::create_symlink("a.sam", w / "soft.wav"); },
     {{"a.sam", "soft.wav"}},
     kRefused,
     "soft.wav would replace the source a.sam"},
    {"destination is a hard link of the source",
     [](const fs::path& w) { fs::create_hard_link(w / "a.sam", w / "hard.wav"); },
     {{"a.sam", "hard.wav"}},
     kLastWins,
     "hard.wav would replace the source a.sam"},
    {"two sources onto one name",
     Nothing,
     {{"a.sam", "x.wav"}, {"b.sam", "x.wav"}},
     kRefused,
     "a.sam and b.sam would both be written to x.wav"},
    {"two sources onto one name, the last wins",
     Nothing,
     {{"a.sam", "x.wav"}, {"b.sam", "x.wav"}},
     kLastWins,
     "",
     {"a.sam", "b.sam"}},
    {"a destination that links to another",
     [](const fs::path& w) {
         // The link's target b.wav is relative to the folder that holds the link, so out/a.wav
         // leads to out/b.wav, a file that exists here.
         fs::create_directory(w / "out");
         WriteBytes((w / "out/b.wav").string(), {1});
         fs::create_symlink("b.wav", w / "out/a.wav");
     },
     {{"a.sam", "out/a.wav"}, {"b.sam", "out/b.wav"}},
     kRefused,
     "a.sam would be written to out/a.wav and b.sam to out/b.wav, which are one file"},
    {"a link to a destination that is not there yet",
     [](const fs::path& w) {
         // The same link without its target: there is no file to compare, so the two destinations
         // can be matched only through the name that the link holds.
         fs::create_directory(w / "out");
         fs::create_symlink("b.wav", w / "out/a.wav");
     },
     {{"a.sam", "out/a.wav"}, {"b.sam", "out/b.wav"}},
     kRefused,
     "a.sam would be written to out/a.wav and b.sam to out/b.wav, which are one file"},
    {"one folder under two names",
     [](const fs::path& w) {
         // Neither x.wav exists, so out/x.wav and alias/x.wav turn out to be one file only when
         // the folder's link is followed.
         fs::create_directory(w / "out");
         fs::create_directory_symlink("out", w / "alias");
     },
     {{"a.sam", "out/x.wav"}, {"b.sam", "alias/x.wav"}},
     kRefused,
     "a.sam would be written to out/x.wav and b.sam to alias/x.wav, which are one file"},
    {"two names in a folder still to be made",
     Nothing,
     {{"a.sam", "new/x.wav"}, {"b.sam", "./new/x.wav"}},
     kRefused,
     "a.sam would be written to new/x.wav and b.sam to ./new/x.wav, which are one file"},
    {"names that differ in case are two files here",
     Nothing,
     {{"a.sam", "out.wav"}, {"b.sam", "OUT.wav"}},
     kRefused,
     "",
     {"a.sam", "b.sam"}},
    {"a file named twice for one destination is converted once",
     [](const fs::path& w) { fs::create_hard_link(w / "a.sam", w / "hl.sam"); },
     {{"a.sam", "out/a.wav"}, {"hl.sam", "out/hl.wav"}, {"./hl.sam", "out/hl.wav"}},
     kRefused,
     "",
     {"a.sam", "hl.sam"},
     {"./hl.sam names the same file as hl.sam: it is converted once"}},
};

class PlanCheckTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanCheckTest, RefusesWhatWouldLoseAFile) {
    const PlanCase& c = GetParam();
    TempDir dir;
    // The current directory belongs to the whole process. It is put back right after the check,
    // ahead of the expectations and the early return, so later tests do not start in a directory
    // that belonged to this one.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    WriteBytes("a.sam", {1, 2});
    WriteBytes("b.sam", {3, 4});
    c.prepare(dir.Path());
    TConversionPlan plan;
    // The source path keeps its spelling while the middle member gets the bare name: ./hl.sam is
    // stored beside hl.sam. The note in the last row relies on that spelling.
    for (const auto& [source, destination] : c.files)
        plan.files.push_back({source, fs::path(source).filename().string(), destination});

    // The check also edits the plan: in the last row three entries go in, two stay, and the
    // dropped one is reported in `namedTwice`. Two different sources that share a destination
    // under kLastWins both stay.
    const TPlanCheck check = CheckPlan(plan, c.shared);
    fs::current_path(before);

    // An unexpected refusal shows here as its text against the empty string.
    EXPECT_EQ(check.refusal ? RefusalText(*check.refusal) : "", c.refusal);
    if (!c.refusal.empty()) return;
    std::vector<std::string> kept;
    for (const TPlannedFile& file : plan.files) kept.push_back(file.sourcePath);
    EXPECT_EQ(kept, c.kept);
    std::vector<std::string> notes;
    for (const TNamedTwice& repeat : check.namedTwice) notes.push_back(NamedTwiceText(repeat));
    EXPECT_EQ(notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanCheckTest, ::testing::ValuesIn(kPlanCases));

// On a file system that folds case, names that differ only in case are one
// file, whether they exist or not; FAT through FUSE also gives each spelling
// its own inode number, so only the names can tell.
TEST(PlanCheckFoldingTest, NamesThatDifferInCaseAreOneFileOnFat) {
    FatMount fat;
    if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
    TempDir dir;
    // Two sources whose names differ in case, with only the folder `out` made on the FAT side: the
    // destinations do not exist yet, so the clash has to be found from their names.
    WriteBytes(dir.File("Kick.sam"), {1});
    WriteBytes(dir.File("kick.sam"), {2});
    fs::create_directory(fat.Path() / "out");

    TConversionPlan toFat;
    toFat.files = {{dir.File("Kick.sam"), "Kick.sam", fat.File("out/Kick.wav")},
                   {dir.File("kick.sam"), "kick.sam", fat.File("out/kick.wav")}};
    const TPlanCheck shared = CheckPlan(toFat, TSharedDestinations::kRefused);
    ASSERT_TRUE(shared.refusal);
    EXPECT_EQ(shared.refusal->kind, TPlanRefusal::kSharedDestination);

    // Now the source itself lies on the FAT mount and the destination is its name in capitals.
    // kLastWins is passed to show that it allows shared destinations but not the replacing of a
    // source.
    WriteBytes(fat.File("out/Snare.sam"), {3});
    TConversionPlan onFat;
    onFat.files = {{fat.File("out/Snare.sam"), "Snare.sam", fat.File("out/SNARE.SAM")}};
    const TPlanCheck replaces = CheckPlan(onFat, TSharedDestinations::kLastWins);
    ASSERT_TRUE(replaces.refusal);
    EXPECT_EQ(RefusalText(*replaces.refusal),
              fat.File("out/SNARE.SAM") + " would replace the source " + fat.File("out/Snare.sam"));
}

}  // namespace
