/*
 * Runs the batch converter on real files and compares everything it leaves behind with what was
 * expected. The conversion cases are rows of a table, and one routine builds each row's files in a
 * fresh directory, runs the request there, then checks outcomes, errors, questions, totals, the
 * directory listing and the bytes. Paths are relative throughout, so the current directory is
 * state shared by the setup, the run and the checks, and it has to be entered before the first
 * file is written. The remaining tests cover a plan gathered from several patterns and stopped
 * early, and the two text helpers for source paths and rates.
 */
#include "commands/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/formats/smp.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Expected files come from the shared reference encoder, never from the
// library's writers, so a wrong header shows (the WAV with its pad byte after
// odd data).
Bytes WavFile(std::uint32_t rate, const Bytes& data) { return fixture::Mono8Wav(rate, data); }

// The two names are separate because a conversion fills them differently: a long source name is
// cut to eight characters plus extension for the first, while the second keeps the found name
// whole.
Bytes SmpFile(const std::string& dosName, const std::string& sampleName, std::uint32_t c2Speed,
              const Bytes& data) {
    return fixture::WrittenSmp(dosName, sampleName, c2Speed, data);
}

using Result = TFileOutcome::Result;

// One row type serves both sides of a case: the files laid out before the run and those expected
// after it. For a directory the bytes stay empty and are not looked at.
struct FileSpec {
    std::string name;  // relative; one ending in '/' is a directory
    Bytes bytes;
};

// Holds just the compared parts of a TFileOutcome, with the paths copied into strings, so a whole
// run can be checked as one vector, order included.
struct Outcome {
    Result result;
    std::string source;
    // Filled in even when nothing is written: a failed or passed over match still reports the name
    // it would have had.
    std::string destination;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The part of a captured error that the cases compare. The file is the source when reading failed
// and the destination when writing failed.
struct Reported {
    std::uint16_t code;
    std::string file;
    friend bool operator==(const Reported&, const Reported&) = default;
};

// GoogleTest finds these printers by the namespace of their argument, so they have to stay in the
// same namespace as the structs. Without them a failed comparison would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{" << o.result << ", " << o.source << " -> " << o.destination << "}";
}
std::ostream& operator<<(std::ostream& out, const Reported& r) {
    return out << "{" << r.code << ", " << r.file << "}";
}

// Rows are written with designated initializers, which must follow the order of these fields. A
// field left out is empty, and empty is itself an expectation: a row without errors or questions
// demands that none came up.
struct BatchCase {
    std::string what;
    std::vector<FileSpec> before;
    TConvertRequest request;  // patterns relative to the run's directory
    // Replies to the questions, used up in order. There can be fewer replies than sources, since
    // Always and Never settle the later files without a question.
    std::vector<std::uint16_t> answers = {};
    std::vector<FileSpec> after = {};  // files the run creates or replaces
    std::vector<Outcome> outcomes = {};
    std::vector<Reported> errors = {};
    std::vector<std::string> questions = {};
    // The file is deleted from inside the outcome callback, so the search has already found it but
    // the conversion can no longer open it.
    std::string vanishing = {};  // removed once the first match was handled
};

// Every file and directory under the current one, directories marked by '/'.
std::set<std::string> Listing() {
    // Directory iteration has no fixed order; the set sorts the names so that two listings can be
    // compared directly.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        // Iterating over "." yields paths such as "./out/a.wav"; this drops the leading "./" so
        // they match the names written in the cases.
        std::string name = entry.path().lexically_relative(".").string();
        if (entry.is_directory()) name += '/';
        names.insert(name);
    }
    return names;
}

// Adds the name and every directory above it, as the listing will show them: "a/b/c.sam" also
// gives "a/b/" and "a/".
void AddWithParents(std::set<std::string>& names, const std::string& name) {
    names.insert(name);
    // The search starts one character before the last, so the closing slash of a directory such as
    // "out/" is not taken for a parent. Stopping at cut 0 also matters: cut - 1 would wrap around
    // there and start the search again from the end.
    for (auto cut = name.rfind('/', name.size() - 2); cut != std::string::npos && cut > 0;
         cut = name.rfind('/', cut - 1))
        names.insert(name.substr(0, cut + 1));
}

// Enters a directory for its lifetime.
class CurrentDirectory {
public:
    // The old directory is saved in the initializer, before the body changes it. The current
    // directory belongs to the whole process, so two of these must not be alive in different
    // threads.
    explicit CurrentDirectory(const fs::path& path) : previous(fs::current_path()) {
        fs::current_path(path);
    }
    ~CurrentDirectory() { fs::current_path(previous); }
    // A copy would change the directory back a second time when it is destroyed, possibly after
    // another one was entered.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path previous;
};

// Takes a list of results because one total can cover several: failed counts both unreadable
// sources and unwritable destinations.
std::size_t CountOf(const std::vector<Outcome>& outcomes, std::initializer_list<Result> results) {
    return static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(), [&](auto& o) {
        return std::find(results.begin(), results.end(), o.result) != results.end();
    }));
}

// Each run happens in a fresh directory that is also the current one, so a
// pattern without a directory part and the paths in reports stay short.
void RunCase(const BatchCase& c) {
    // Puts the row's description into each failure message below, since all rows fail at the same
    // source lines.
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Declared after the temporary directory, so it is destroyed first and the process has left
    // that directory before the directory object goes away.
    CurrentDirectory inside(dir.Path());
    for (const FileSpec& file : c.before) {
        if (file.name.ends_with('/')) {
            fs::create_directories(file.name);
        } else {
            // A bare name such as "drum.sam" has an empty parent path, and then there is no
            // directory to create.
            if (fs::path(file.name).has_parent_path())
                fs::create_directories(fs::path(file.name).parent_path());
            WriteBytes(file.name, file.bytes);
        }
    }

    // The run is not handed this object, so it has to exist, with its answers filled in, before
    // the conversion starts.
    CapturingReporters reporters;
    reporters.answers.assign(c.answers.begin(), c.answers.end());
    std::vector<Outcome> outcomes;
    const TConvertTotals totals = RunBatchConversion(c.request, [&](const TFileOutcome& outcome) {
        // The outcome list is still empty only during the first callback, so the removal happens
        // once, after the first match is finished. In the row that uses it, a.sam is converted,
        // b.sam is deleted here and then fails to open, and c.sam still converts.
        if (outcomes.empty() && !c.vanishing.empty()) fs::remove(c.vanishing);
        outcomes.push_back({outcome.result, outcome.sourcePath, outcome.destinationPath});
    });

    // Order counts here: sources created as b, c, a must be reported as a, b, c.
    EXPECT_EQ(outcomes, c.outcomes);
    std::vector<Reported> errors;
    for (const auto& e : reporters.errors) errors.push_back({e.code, e.fileName});
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(reporters.questions, c.questions);

    // Every match gets exactly one callback. Passed over files count as matched but as neither
    // converted nor failed, so the last two totals need not add up to the first.
    EXPECT_EQ(totals.matched, outcomes.size());
    EXPECT_EQ(totals.converted, CountOf(outcomes, {TFileOutcome::kConverted}));
    EXPECT_EQ(totals.failed,
              CountOf(outcomes, {TFileOutcome::kSourceFailed, TFileOutcome::kWriteFailed}));

    // Nothing else is written (no stray or temporary file), the written
    // files hold exactly the expected bytes, and the sources are intact.
    std::map<std::string, const Bytes*> expected;
    // Names and contents are kept apart because directories have a name to check but no bytes.
    std::set<std::string> names;
    for (const FileSpec& file : c.before) {
        // The test itself removed this file, so it must be missing from the listing as well.
        if (file.name == c.vanishing) continue;
        AddWithParents(names, file.name);
        // Points into the case instead of copying the bytes; the case outlives this function's
        // locals.
        if (!file.name.ends_with('/')) expected[file.name] = &file.bytes;
    }
    // Comes after the loop over the earlier files so that a replaced file gets its new contents:
    // x.dat, converted onto itself, is first expected as the source and then overwritten here with
    // the WAV. Entries must be files, since each one has its bytes compared.
    for (const FileSpec& file : c.after) {
        AddWithParents(names, file.name);
        expected[file.name] = &file.bytes;
    }
    EXPECT_EQ(Listing(), names);
    for (const auto& [name, bytes] : expected) {
        if (!FileExists(name)) continue;  // the listing above already told
        const Bytes actual = ReadBytes(name);
        // Compares inside EXPECT_TRUE so that a mismatch reports the two sizes and not the
        // contents, which can be 70000 bytes long.
        EXPECT_TRUE(actual == *bytes)
            << name << ": " << actual.size() << " bytes, expected " << bytes->size();
    }
}

// A .sam holds signed samples and the other two types unsigned ones, so expected data passes
// through Inverted whenever .sam is on one side, and stays as it is between .wav and .smp.
TEST(BatchConversionTest, ConvertsEveryMatchAndReportsEachOutcome) {
    const Bytes sam = PatternBytes(300, 5);    // signed, as a .sam file holds it
    // 70000 is also more than a 16-bit count can hold, so a length cut to 16 bits would show as a
    // short file.
    const Bytes big = PatternBytes(70000, 9);  // more than one segment
    const Bytes data = PatternBytes(256, 17);  // unsigned, as .wav and .smp hold it
    const Bytes raw = PatternBytes(100, 3);    // no "SCRS" marker: an .smp without header
    // Differs from the other patterns in length and content, so a row with two sources notices
    // when their data is mixed up.
    const Bytes other = PatternBytes(40, 99);
    // An existing destination is replaced without a question: three sources sent to all.wav are
    // all reported as converted, and the file ends up holding c.sam, the last one.
    constexpr auto kConverted = TFileOutcome::kConverted;
    // Nothing is written for such a match, and the error names the source. Declining a headerless
    // .smp ends here too, with kErrDeclined.
    constexpr auto kSourceFailed = TFileOutcome::kSourceFailed;
    // The error names the destination as derived, even when it is a directory or still contains a
    // wildcard.
    constexpr auto kWriteFailed = TFileOutcome::kWriteFailed;
    // Neither an error nor a file results. With equal types not even the destination's "copy/"
    // directory is created, which the listing check would notice.
    constexpr auto kPassedOver = TFileOutcome::kPassedOver;

    // A request reads: source pattern, source type, rate, destination pattern, destination type.
    // The rate serves only sources that carry none: a .sam or headerless .smp takes it, while a
    // WAV at 44100 keeps its own although 8000 is asked for. In the row answering Yes, No and
    // Never, raw1 loads, raw2 and raw3 are declined, and raw4 is declined without a question, so
    // four sources produce three questions.
    const BatchCase cases[] = {
        // The six type pairs.
        {.what = "sam to wav, across segments",
         .before = {{"drum.sam", big}},
         .request = {"*.sam", kTypeSam, 22050, "*.wav", kTypeWav},
         .after = {{"drum.wav", WavFile(22050, Inverted(big))}},
         .outcomes = {{kConverted, "drum.sam", "drum.wav"}}},
        {.what = "sam to smp: DOS name, and the found name without directory as sample name",
         .before = {{"samples/kick_drum_01_very_long.sam", sam}},
         .request = {"samples/*.sam", kTypeSam, 8363, "*.smp", kTypeSmp},
         .after = {{"kick_drum_01_very_long.smp",
                    SmpFile("kick_dru.smp", "kick_drum_01_very_long.sam", 8363, Inverted(sam))}},
         .outcomes = {{kConverted, "samples/kick_drum_01_very_long.sam",
                       "kick_drum_01_very_long.smp"}}},
        {.what = "wav to sam",
         .before = {{"drum.wav", WavFile(11025, data)}},
         .request = {"*.wav", kTypeWav, 0, "*.sam", kTypeSam},
         .after = {{"drum.sam", Inverted(data)}},
         .outcomes = {{kConverted, "drum.wav", "drum.sam"}}},
        {.what = "wav to smp keeps the rate as C2 speed",
         .before = {{"drum.wav", WavFile(44100, data)}},
         .request = {"*.wav", kTypeWav, 8000, "*.smp", kTypeSmp},
         .after = {{"drum.smp", SmpFile("drum.smp", "drum.wav", 44100, data)}},
         .outcomes = {{kConverted, "drum.wav", "drum.smp"}}},
        {.what = "smp to wav takes the C2 speed as rate, and the sample's name",
         .before = {{"drum.smp", SmpFile("x.smp", "x", 8363, data)}},
         .request = {"*.smp", kTypeSmp, 22050, "*.wav", kTypeWav},
         .after = {{"drum.wav", fixture::WrittenWav(fixture::Mono8(8363), data, {.name = "x"})}},
         .outcomes = {{kConverted, "drum.smp", "drum.wav"}}},
        {.what = "smp to sam",
         .before = {{"drum.smp", SmpFile("x.smp", "x", 8363, data)}},
         .request = {"*.smp", kTypeSmp, 0, "*.sam", kTypeSam},
         .after = {{"drum.sam", Inverted(data)}},
         .outcomes = {{kConverted, "drum.smp", "drum.sam"}}},

        // Matches that convert nothing.
        {.what = "equal types visit every match and touch nothing",
         .before = {{"a.wav", WavFile(11025, data)}, {"b.wav", WavFile(11025, data)}},
         .request = {"*.wav", kTypeWav, 0, "copy/*.wav", kTypeWav},
         .outcomes = {{kPassedOver, "a.wav", "copy/a.wav"}, {kPassedOver, "b.wav", "copy/b.wav"}}},
        {.what = "a type index outside the lists passes over",
         .before = {{"a.sam", sam}},
         .request = {"*.sam", kTypeSam, 0, "*.wav", 255},
         .outcomes = {{kPassedOver, "a.sam", "a.wav"}}},
        {.what = "an empty pattern matches nothing",
         .before = {{"a.sam", sam}},
         .request = {"", kTypeSam, 0, "*.wav", kTypeWav}},
        {.what = "an unmatched pattern says nothing",
         .before = {{"a.sam", sam}},
         .request = {"*.xyz", kTypeSam, 0, "*.wav", kTypeWav}},
        {.what = "hidden files and subdirectories are not converted",
         .before =
             {{".hidden.sam", sam}, {"sub/inner.sam", sam}, {"folder.sam/", {}}, {"top.sam", sam}},
         .request = {"*.sam", kTypeSam, 8000, "*.wav", kTypeWav},
         .after = {{"top.wav", WavFile(8000, Inverted(sam))}},
         .outcomes = {{kConverted, "top.sam", "top.wav"}}},

        // Failures: reported once, and the run goes on.
        {.what = "a source gone since the search is an open error",
         .before = {{"a.sam", sam}, {"b.sam", sam}, {"c.sam", other}},
         .request = {"*.sam", kTypeSam, 8000, "*.wav", kTypeWav},
         .after = {{"a.wav", WavFile(8000, Inverted(sam))},
                   {"c.wav", WavFile(8000, Inverted(other))}},
         .outcomes = {{kConverted, "a.sam", "a.wav"},
                      {kSourceFailed, "b.sam", "b.wav"},
                      {kConverted, "c.sam", "c.wav"}},
         .errors = {{kErrOpen, "b.sam"}},
         .vanishing = "b.sam"},
        {.what = "a source not of its type",
         .before = {{"bad.wav", other}},
         .request = {"*.wav", kTypeWav, 0, "*.sam", kTypeSam},
         .outcomes = {{kSourceFailed, "bad.wav", "bad.sam"}},
         .errors = {{kErrNotWave, "bad.wav"}}},
        {.what = "a destination that is a directory fails once per match",
         .before = {{"a.sam", sam}, {"b.sam", sam}, {"outdir/", {}}},
         .request = {"*.sam", kTypeSam, 8000, "outdir/", kTypeWav},
         .outcomes = {{kWriteFailed, "a.sam", "outdir/"}, {kWriteFailed, "b.sam", "outdir/"}},
         .errors = {{kErrWrite, "outdir/"}, {kErrWrite, "outdir/"}}},
        {.what = "a derived name still holding a wildcard is refused",
         .before = {{"x.sam", sam}},
         .request = {"*.sam", kTypeSam, 8000, "AB*.wav", kTypeWav},
         .outcomes = {{kWriteFailed, "x.sam", "AB*.wav"}},
         .errors = {{kErrWrite, "AB*.wav"}}},

        // Names.
        {.what = "long and mixed-case names stay whole",
         .before = {{"Kick_Drum_01.SAM", sam}, {"kick_drum_02.sam", other}, {"out/", {}}},
         .request = {"*.sam", kTypeSam, 8000, "out/*.wav", kTypeWav},
         .after = {{"out/Kick_Drum_01.wav", WavFile(8000, Inverted(sam))},
                   {"out/kick_drum_02.wav", WavFile(8000, Inverted(other))}},
         .outcomes = {{kConverted, "Kick_Drum_01.SAM", "out/Kick_Drum_01.wav"},
                      {kConverted, "kick_drum_02.sam", "out/kick_drum_02.wav"}}},
        {.what = "destination *.* keeps name and extension, contents follow the type",
         .before = {{"drum.sam", sam}, {"conv/", {}}},
         .request = {"*.sam", kTypeSam, 8000, "conv/*.*", kTypeWav},
         .after = {{"conv/drum.sam", WavFile(8000, Inverted(sam))}},
         .outcomes = {{kConverted, "drum.sam", "conv/drum.sam"}}},
        {.what = "a source replaced by its own conversion",
         .before = {{"x.dat", sam}},
         .request = {"x.dat", kTypeSam, 8000, "*.*", kTypeWav},
         .after = {{"x.dat", WavFile(8000, Inverted(sam))}},
         .outcomes = {{kConverted, "x.dat", "x.dat"}}},
        {.what = "many sources into one fixed name: the last match wins",
         .before = {{"b.sam", sam}, {"c.sam", other}, {"a.sam", data}},
         .request = {"*.sam", kTypeSam, 8000, "all.wav", kTypeWav},
         .after = {{"all.wav", WavFile(8000, Inverted(other))}},
         .outcomes = {{kConverted, "a.sam", "all.wav"},
                      {kConverted, "b.sam", "all.wav"},
                      {kConverted, "c.sam", "all.wav"}}},
        {.what = "a name without wildcards converts that file, not its case twin",
         .before = {{"A.sam", sam}, {"a.sam", other}, {"a.wav", WavFile(8000, data)}},
         .request = {"A.sam", kTypeSam, 8000, "*.wav", kTypeWav},
         .after = {{"A.wav", WavFile(8000, Inverted(sam))}},
         .outcomes = {{kConverted, "A.sam", "A.wav"}}},
        {.what = "a wildcard finds both twins, each under its own name",
         .before = {{"A.sam", sam}, {"a.sam", other}, {"out/", {}}},
         .request = {"?.SAM", kTypeSam, 8000, "out/*.wav", kTypeWav},
         .after = {{"out/A.wav", WavFile(8000, Inverted(sam))},
                   {"out/a.wav", WavFile(8000, Inverted(other))}},
         .outcomes = {{kConverted, "A.sam", "out/A.wav"}, {kConverted, "a.sam", "out/a.wav"}}},
        {.what = "found names keep a colon, leading blanks and backslashes",
         .before = {{"a:kick.sam", sam},
                    {" lead.sam", other},
                    {"x\\y.sam", data},
                    {"kick.wav", WavFile(8000, data)},
                    {"lead.wav", WavFile(8000, data)},
                    {"y.wav", WavFile(8000, data)}},
         .request = {"*.sam", kTypeSam, 8000, "*.wav", kTypeWav},
         .after = {{" lead.wav", WavFile(8000, Inverted(other))},
                   {"a:kick.wav", WavFile(8000, Inverted(sam))},
                   {"x\\y.wav", WavFile(8000, Inverted(data))}},
         .outcomes = {{kConverted, " lead.sam", " lead.wav"},
                      {kConverted, "a:kick.sam", "a:kick.wav"},
                      {kConverted, "x\\y.sam", "x\\y.wav"}}},
        {.what = "a * where the found name ends takes nothing",
         .before = {{"kick.sam", sam}, {"kick01.sam", other}, {"snare.sam", data}, {"out/", {}}},
         .request = {"kick*", kTypeSam, 8000, "out/kick*.wav", kTypeWav},
         .after = {{"out/kick.wav", WavFile(8000, Inverted(sam))},
                   {"out/kick01.wav", WavFile(8000, Inverted(other))}},
         .outcomes = {{kConverted, "kick.sam", "out/kick.wav"},
                      {kConverted, "kick01.sam", "out/kick01.wav"}}},
        {.what = "backslashes separate directories in both patterns",
         .before = {{"snd/drum.sam", sam}, {"out/", {}}},
         .request = {"snd\\*.sam", kTypeSam, 8000, "out\\*.wav", kTypeWav},
         .after = {{"out/drum.wav", WavFile(8000, Inverted(sam))}},
         .outcomes = {{kConverted, "snd/drum.sam", "out/drum.wav"}}},

        // .smp sources without header: the answers decide.
        {.what = "headerless smp: Yes loads, No and Never decline, Never is kept",
         .before = {{"raw1.smp", raw}, {"raw2.smp", raw}, {"raw3.smp", raw}, {"raw4.smp", raw}},
         .request = {"*.smp", kTypeSmp, 8000, "*.wav", kTypeWav},
         .answers = {kAnswerYes, kAnswerNo, kAnswerNever},
         .after = {{"raw1.wav", WavFile(8000, raw)}},
         .outcomes = {{kConverted, "raw1.smp", "raw1.wav"},
                      {kSourceFailed, "raw2.smp", "raw2.wav"},
                      {kSourceFailed, "raw3.smp", "raw3.wav"},
                      {kSourceFailed, "raw4.smp", "raw4.wav"}},
         .errors = {{kErrDeclined, "raw2.smp"},
                    {kErrDeclined, "raw3.smp"},
                    {kErrDeclined, "raw4.smp"}},
         .questions = {"raw1.smp", "raw2.smp", "raw3.smp"}},
        {.what = "headerless smp: Always loads the rest without asking",
         .before = {{"raw1.smp", raw}, {"raw2.smp", other}},
         .request = {"*.smp", kTypeSmp, 0, "*.sam", kTypeSam},
         .answers = {kAnswerAlways},
         .after = {{"raw1.sam", Inverted(raw)}, {"raw2.sam", Inverted(other)}},
         .outcomes = {{kConverted, "raw1.smp", "raw1.sam"}, {kConverted, "raw2.smp", "raw2.sam"}},
         .questions = {"raw1.smp"}},
    };
    // The checks in RunCase do not abort, so one failing row still lets the later ones run, each
    // in its own directory.
    for (const BatchCase& c : cases) RunCase(c);
}

// Several patterns make one plan; the run converts exactly its files, in
// order, and a stop request ends it between two files.
TEST(ConversionPlanTest, RunsThePlannedFilesAndStopsBetweenTwo) {
    TempDir dir;
    CurrentDirectory inside(dir.Path());
    // The two lengths differ, so swapped outputs would be noticed. Both are even, so neither WAV
    // needs a pad byte.
    const Bytes first = PatternBytes(64, 1);
    const Bytes second = PatternBytes(66, 2);
    fs::create_directories("kit");
    fs::create_directories("out");
    // The fixture takes unsigned values and stores them as a .sam does, which is why the WAV is
    // later expected to hold the pattern unchanged.
    WriteBytes("kit/a.sam", fixture::Sam(first));
    WriteBytes("b.sam", fixture::Sam(second));
    WriteBytes("c.sam", fixture::Sam(second));

    // Types and rate belong to the plan, not to a pattern, so all files added below share them.
    TConversionPlan plan;
    plan.sourceType = kTypeSam;
    plan.destinationType = kTypeWav;
    plan.rate = 8000;
    // The return value is the number of files this call added. A name with a wildcard ignores
    // case, so *.SAM finds a.sam.
    EXPECT_EQ(AddToPlan(plan, "kit/*.SAM", "out/*.wav"), 1u);
    EXPECT_EQ(AddToPlan(plan, "b.sam", "out/*.wav"), 1u);
    EXPECT_EQ(AddToPlan(plan, "c.sam", "out/*.wav"), 1u);
    EXPECT_EQ(AddToPlan(plan, "B.sam", "out/*.wav"), 0u);  // a plain name is exact
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(plan.files.size(), 3u);
    EXPECT_EQ(plan.files[0].sourcePath, "kit/a.sam");
    // The bare name is kept beside the full path; it is what fills the destination's wildcard,
    // giving out/a.wav and not out/kit/a.wav.
    EXPECT_EQ(plan.files[0].foundName, "a.sam");
    EXPECT_EQ(plan.files[0].destinationPath, "out/a.wav");

    CapturingReporters reporters;
    // Shared by both callbacks: the first adds each finished file and the second reads the count
    // to decide when to stop.
    std::vector<std::string> handled;
    // The stop condition turns true once b.sam has been reported, so that file is completed and
    // c.sam is never begun.
    const TConvertTotals totals = RunConversionPlan(
        plan, [&](const TFileOutcome& outcome) { handled.push_back(outcome.sourcePath); },
        [&] { return handled.size() == 2; });
    EXPECT_EQ(handled, (std::vector<std::string>{"kit/a.sam", "b.sam"}));
    // The total covers what was really done, two files, and not the three that were planned.
    EXPECT_EQ(totals.converted, 2u);
    EXPECT_EQ(ReadBytes("out/a.wav"), WavFile(8000, first));
    EXPECT_EQ(ReadBytes("out/b.wav"), WavFile(8000, second));
    EXPECT_FALSE(FileExists("out/c.wav"));
    // Stopping early is not reported as an error.
    EXPECT_TRUE(reporters.errors.empty());
}

// Everything after the last separator is the name pattern and gets dropped; both kinds of slash
// count as separators, and the kept part is written with forward slashes. For a\b/c*.sam the kept
// part is a/b/, and the found name goes behind it.
TEST(SourcePathOfTest, PutsTheFoundNameBehindTheLastSeparator) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Also covers the edges: a separator at the very start keeps the root, one at the very end
    // leaves an empty name pattern, and no separator at all gives just the found name.
    const Case cases[] = {
        {"snd/*.sam", "snd/drum.sam"},
        {"/*.sam", "/drum.sam"},
        {"C:\\SND\\*.SAM", "C:/SND/drum.sam"},
        {"a\\b/c*.sam", "a/b/drum.sam"},
        {"*.sam", "drum.sam"},
        {"C:*.sam", "drum.sam"},  // a colon is part of the name pattern
        {"snd/", "snd/drum.sam"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourcePathOf(c.pattern, "drum.sam"), c.expected) << c.pattern;
    // The found name itself is never rewritten.
    EXPECT_EQ(SourcePathOf("snd/*", "odd\\name"), "snd/odd\\name");
}

// Zero stands for every text that is not a usable rate, so a caller cannot tell "0" from "abc".
// Blanks around the digits are ignored, but blanks between them, signs, fractions and trailing
// letters make the whole text invalid.
TEST(ReadRateTextTest, ReadsWholeNumbersUpTo65535) {
    struct Case {
        const char* text;
        std::uint16_t expected;
    };
    // 65536 cut to 16 bits would give 0 anyway, so that row alone does not rule out wrapping. The
    // twenty nines do: cut to 16 bits they would give 65535, and so would clamping to the maximum.
    const Case cases[] = {
        {"44100", 44100}, {"11025", 11025}, {"0", 0},
        {"65535", 65535}, {"65536", 0},     {"99999999999999999999", 0},
        {" 8363 ", 8363}, {"007", 7},       {"", 0},
        {"   ", 0},       {"abc", 0},       {"-100", 0},
        {"+100", 0},      {"12abc", 0},     {"1 2", 0},
        {"22050.5", 0},
    };
    // The quotes make empty and blank texts visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(ReadRateText(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
