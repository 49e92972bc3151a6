// kestrelle-cli as a user runs it: the real program in a fresh directory of
// small sample files. Each row of the table is one command line with the exit
// status, the files that must appear (decoded here by hand, byte for byte) and
// what the two streams must say. Every row also proves that no other file was
// written and that no source was touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/testsupport.h"
#include "support/tones.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The in-memory (unsigned) sample bytes of each fixture. Sizes are even, so
// that no WAV holds a pad byte.
const Bytes kDrum = PatternBytes(300, 1);  // drum.sam
const Bytes kBass = PatternBytes(212, 2);  // bass.sam, and take.raw
const Bytes kTone = PatternBytes(334, 3);  // tone.wav at 22050
const Bytes kLead = PatternBytes(250, 4);  // lead.smp with header, C2 speed 16000
const Bytes kLoop = PatternBytes(78, 5);   // loop.smp without header
const Bytes kRaw = PatternBytes(120, 6);   // raw.smp without header
const Bytes kTwin = PatternBytes(64, 7);   // the case twins and odd names of some rows
const Bytes kOther = PatternBytes(66, 8);

Bytes LeadSmp() {
    fixture::SmpHeader header;
    header.dosName = "LEAD.SMP";
    header.c2Speed = 16000;
    header.sampleName = "Lead guitar";
    return fixture::Smp(header, kLead);
}

// lead.smp's data under a header that declares 150 bytes more than follow.
Bytes OverlongSmpFile() {
    Bytes file = LeadSmp();
    fixture::PutLE(file, 16, static_cast<std::uint32_t>(kLead.size() + 150), 4);
    return file;
}

const std::map<std::string, Bytes>& Fixtures() {
    static const std::map<std::string, Bytes> fixtures = {
        {"drum.sam", fixture::Sam(kDrum)},
        {"bass.sam", fixture::Sam(kBass)},
        {"take.raw", fixture::Sam(kBass)},
        {"tone.wav", fixture::Mono8Wav(22050, kTone)},
        {"lead.smp", LeadSmp()},
        {"loop.smp", kLoop},
        {"raw.smp", kRaw},
        {"long.bin", OverlongSmpFile()},  // no .smp extension: kept out of the batches
        {"bad.wav", fixture::Text("not a wav")},
        {"notes.txt", fixture::Text("hi")},
    };
    return fixtures;
}

enum class TKind { kWav, kSam, kSmp };

// "-" as the path: what standard output must hold.
struct TWritten {
    std::string path;  // relative to the run's directory
    TKind kind;
    const Bytes* data;
    std::uint32_t rate = 0;       // of a .wav or .smp
    std::string sampleName = {};  // of a .smp, or the name a .wav holds
};

// Files and links that one row needs beside the common fixtures, made in
// the run's directory before it starts.
using TPrepare = void (*)(const fs::path& work);

struct TCliRun {
    std::string name;
    std::vector<std::string> args;
    int exitStatus;
    std::vector<TWritten> written = {};  // exactly the files that must appear or change
    std::vector<std::string> stdoutHas = {};
    std::vector<std::string> stderrHas = {};
    std::vector<std::string> stderrLacks = {};
    std::string input = {};  // standard input: never a terminal
    TPrepare prepare = nullptr;
    // A shell command that reads standard output through a pipe; what it
    // prints stands in for standard output.
    std::string reader = {};
};

void PrintTo(const TCliRun& run, std::ostream* out) { *out << run.name; }

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every file under `root` with its bytes; a link is listed by its name and
// read through.
std::map<std::string, Bytes> Snapshot(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) continue;
        const std::string name = fs::relative(entry.path(), root).string();
        files[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : Bytes{};
    }
    return files;
}

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void ExpectHolds(const Bytes& file, const TWritten& expected) {
    switch (expected.kind) {
        case TKind::kSam: EXPECT_EQ(file, fixture::Sam(*expected.data)); break;
        case TKind::kWav:
            EXPECT_EQ(file, fixture::WrittenWav(fixture::Mono8(expected.rate), *expected.data,
                                                {.name = expected.sampleName}));
            break;
        case TKind::kSmp: {
            // The DOS name field follows its own rules; everything else is
            // compared whole.
            ASSERT_GE(file.size(), 80u);
            Bytes header =
                fixture::WrittenSmp("", expected.sampleName, expected.rate, *expected.data);
            std::copy(file.begin() + 1, file.begin() + 13, header.begin() + 1);
            EXPECT_EQ(file, header);
            break;
        }
    }
}

class CliRunTest : public ::testing::TestWithParam<TCliRun> {};

TEST_P(CliRunTest, ExitStatusFilesAndMessages) {
    const TCliRun& run = GetParam();
    TempDir work;
    TempDir streams;  // outside the work directory, so the listing stays clean
    for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
    fs::create_directory(work.Path() / "out");
    if (run.prepare) run.prepare(work.Path());
    WriteBytes(streams.File("in"), Bytes(run.input.begin(), run.input.end()));
    const std::map<std::string, Bytes> before = Snapshot(work.Path());

    // Playback goes to a file sink, so no sound card is needed. Through a
    // pipe, the status comes back in a file, as sh has no pipefail.
    std::string command = "cd " + Quoted(work.Path().string()) +
                          " && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null"
                          " SDL_DISKAUDIODELAY=1 " KESTRELLE_CLI;
    for (const std::string& arg : run.args) command += " " + Quoted(arg);
    command += " <" + Quoted(streams.File("in")) + " 2>" + Quoted(streams.File("err"));
    if (!run.reader.empty())
        command = "{ " + command + "; echo $? >" + Quoted(streams.File("status")) + "; } | " +
                  run.reader + " >" + Quoted(streams.File("out"));
    else
        command += " >" + Quoted(streams.File("out"));
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    const int exitStatus =
        run.reader.empty() ? WEXITSTATUS(status) : std::stoi(ReadText(streams.File("status")));
    const std::string out = ReadText(streams.File("out"));
    const std::string err = ReadText(streams.File("err"));
    SCOPED_TRACE("stdout:\n" + out + "stderr:\n" + err);

    EXPECT_EQ(exitStatus, run.exitStatus);
    for (const auto& text : run.stdoutHas) EXPECT_NE(out.find(text), std::string::npos) << text;
    for (const auto& text : run.stderrHas) EXPECT_NE(err.find(text), std::string::npos) << text;
    for (const auto& text : run.stderrLacks) EXPECT_EQ(err.find(text), std::string::npos) << text;
    // Escape sequences from file names must not reach a terminal (unless
    // standard output carries a sample).
    const bool sampleOnOutput = std::any_of(run.written.begin(), run.written.end(),
                                            [](const TWritten& file) { return file.path == "-"; });
    for (const std::string& stream : {sampleOnOutput ? std::string() : out, err})
        EXPECT_EQ(stream.find_first_of(std::string("\x1b\x07\x9b", 3)), std::string::npos);
    if (run.exitStatus == 2) {
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Try 'kestrelle-cli --help'"), std::string::npos);
    }

    // The written files hold what they must; every other file is as it was,
    // byte for byte, and nothing else appeared (no temporary file either).
    std::map<std::string, Bytes> after = Snapshot(work.Path());
    for (const TWritten& file : run.written) {
        SCOPED_TRACE(file.path);
        if (file.path == "-") {
            ExpectHolds(Bytes(out.begin(), out.end()), file);
            continue;
        }
        const auto found = after.find(file.path);
        EXPECT_NE(found, after.end()) << "not written";
        if (found == after.end()) continue;
        ExpectHolds(found->second, file);
        after.erase(found);
    }
    std::map<std::string, Bytes> untouched = before;
    for (const TWritten& file : run.written) untouched.erase(file.path);
    EXPECT_EQ(after, untouched);
}

// Rows that need more than the common fixtures.
void MakeCaseTwins(const fs::path& work) {
    WriteBytes((work / "A.sam").string(), fixture::Sam(kTwin));
    WriteBytes((work / "a.sam").string(), fixture::Sam(kOther));
    WriteBytes((work / "a.wav").string(), fixture::Mono8Wav(8000, kOther));
}

void MakeOddNames(const fs::path& work) {
    fs::create_directory(work / "odd");
    for (const char* name : {"a:kick.sam", " lead.sam", "x\\y.sam"})
        WriteBytes((work / "odd" / name).string(), fixture::Sam(kTwin));
    for (const char* name : {"kick.wav", "lead.wav", "y.wav", " lead.wav"})
        WriteBytes((work / "out" / name).string(), fixture::Mono8Wav(8000, kOther));
}

void MakeLinksToDrum(const fs::path& work) {
    fs::create_symlink("drum.sam", work / "soft.wav");
    fs::create_hard_link(work / "drum.sam", work / "hard.wav");
}

void MakeDrumsInTwoFolders(const fs::path& work) {
    fs::create_directories(work / "kit1");
    fs::create_directories(work / "kit2");
    WriteBytes((work / "kit1/snare.sam").string(), fixture::Sam(kTwin));
    WriteBytes((work / "kit2/snare.sam").string(), fixture::Sam(kOther));
    WriteBytes((work / "kit2/tom.sam").string(), fixture::Sam(kOther));
}

void MakeKicks(const fs::path& work) {
    WriteBytes((work / "kick.sam").string(), fixture::Sam(kTwin));
    WriteBytes((work / "kick01.sam").string(), fixture::Sam(kOther));
}

void MakeLinkedDestinations(const fs::path& work) {
    WriteBytes((work / "out/bass.wav").string(), fixture::Mono8Wav(8000, kOther));
    fs::create_symlink("bass.wav", work / "out/drum.wav");
}

// tone.wav under a name of another type and under one of none.
void MakeMislabeledWavs(const fs::path& work) {
    WriteBytes((work / "wave.smp").string(), fixture::Mono8Wav(22050, kTone));
    WriteBytes((work / "take.dat").string(), fixture::Mono8Wav(22050, kTone));
}

// The bytes of tone.wav read as a .sam's, as they are held: bit 7 flipped.
const Bytes kToneWavAsSam = [] {
    Bytes bytes = fixture::Mono8Wav(22050, kTone);
    for (std::uint8_t& byte : bytes) byte ^= 0x80;
    return bytes;
}();

void MakeHardLinkOfDrum(const fs::path& work) {
    fs::create_hard_link(work / "drum.sam", work / "hl.sam");
}

void MakeNamesThatLookLikePatterns(const fs::path& work) {
    fs::create_directory(work / "kit");
    WriteBytes((work / "kit/kick.sam").string(), fixture::Sam(kOther));
    WriteBytes((work / "kit\\kick.sam").string(), fixture::Sam(kTwin));
    WriteBytes((work / "what?.sam").string(), fixture::Sam(kTwin));
    WriteBytes((work / "st*r.sam").string(), fixture::Sam(kOther));
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads info --json with Python's parser and prints, per file, its name (as
// JSON again), type, rate, bytes and the parsed types of two numbers.
constexpr const char* kJsonReader =
    "python3 -c 'import json, sys\n"
    "for f in json.load(sys.stdin):\n"
    "    print(json.dumps(f[\"file\"]), f[\"type\"], f.get(\"sample_rate\"), f[\"sample_bytes\"],\n"
    "          type(f[\"sample_bytes\"]).__name__, type(f[\"duration\"]).__name__)'";

void MakeJsonNames(const fs::path& work) {
    fs::create_directory(work / "odd");
    WriteBytes((work / "odd" / "q\"\tx\\.sam").string(), fixture::Sam(kTwin));
    // No UTF-8 (0xFF) and a C1 control (U+0085): still a string any parser reads.
    WriteBytes((work / "odd" / "b\xff\xc2\x85.sam").string(), fixture::Sam(kTwin));
}

// A tone with a clear pitch and a noise without one, half a second each.
void MakePitches(const fs::path& work) {
    WriteBytes((work / "a440.sam").string(),
               fixture::Sam(tones::Pcm8(tones::Tone(tones::Wave::kSine, 440, 22050, 0.5))));
    WriteBytes((work / "noise.sam").string(),
               fixture::Sam(tones::Pcm8(tones::WhiteNoise(11025, 0.3))));
}

// One row per line where it fits: the table reads better than the layout the
// formatter would give it.
// clang-format off
std::vector<TCliRun> Runs() {
    using K = TKind;
    const std::string kMissing = "Error opening file nothere.wav: No such file or directory\n";
    std::vector<TCliRun> runs = {
        // Every type pair, types from the extensions.
        {"SamToWavAtGivenRate", {"convert", "drum.sam", "-o", "drum.wav", "--rate", "44100"}, 0,
         {{"drum.wav", K::kWav, &kDrum, 44100}}},
        {"SamToSmpAtDefaultRate", {"convert", "drum.sam", "-o", "drum.smp"}, 0,
         {{"drum.smp", K::kSmp, &kDrum, 11025, "drum.sam"}}},
        {"WavToSam", {"convert", "tone.wav", "-o", "tone.sam"}, 0, {{"tone.sam", K::kSam, &kTone}}},
        {"WavToSmpKeepsRate", {"convert", "tone.wav", "-o", "tone.smp"}, 0,
         {{"tone.smp", K::kSmp, &kTone, 22050, "tone.wav"}}},
        {"SmpToWavKeepsC2SpeedAndName", {"convert", "lead.smp", "-o", "lead.wav"}, 0,
         {{"lead.wav", K::kWav, &kLead, 16000, "Lead guitar"}}},
        {"SmpToSam", {"convert", "lead.smp", "-o", "lead.sam"}, 0, {{"lead.sam", K::kSam, &kLead}}},

        // Batches, extensions in any case, -v, options after the operands.
        {"UpperCaseExtensionsBatchVerbose",
         {"convert", "-v", "*.SAM", "-o", "out/*.WAV", "--rate", "8000"}, 0,
         {{"out/bass.WAV", K::kWav, &kBass, 8000}, {"out/drum.WAV", K::kWav, &kDrum, 8000}},
         {"bass.sam -> out/bass.WAV\n", "drum.sam -> out/drum.WAV\n"}},
        {"QuietWithoutVerbose", {"convert", "*.sam", "-o", "out/*.wav"}, 0,
         {{"out/bass.wav", K::kWav, &kBass, 11025}, {"out/drum.wav", K::kWav, &kDrum, 11025}}},
        {"TypeOptionsOverrideExtensions",
         {"convert", "--from", "sam", "--to=smp", "take.raw", "--output", "take.bin"}, 0,
         {{"take.bin", K::kSmp, &kBass, 11025, "take.raw"}}},
        {"BatchGoesOnAfterFailedSource", {"convert", "*.wav", "-o", "out/*.sam"}, 1,
         {{"out/tone.sam", K::kSam, &kTone}}, {}, {"kestrelle-cli: bad.wav is not a .WAV file: no RIFF header\n"}},
        {"UnwritableDestinationGivesTheReason", {"convert", "drum.sam", "-o", "/dev/full", "--to", "wav"}, 1,
         {}, {}, {"Error writing file /dev/full: No space left on device\n"}},
        {"PatternMatchingNothingSaysSo", {"convert", "nothere*.sam", "-o", "x.wav"}, 1, {}, {},
         {"no file matches nothere*.sam"}},
        {"StarWhereTheFoundNameEndsTakesNothing",
         {"convert", "--from", "sam", "kick*", "-o", "out/kick*.wav", "--rate", "8000"}, 0,
         {{"out/kick.wav", K::kWav, &kTwin, 8000}, {"out/kick01.wav", K::kWav, &kOther, 8000}},
         {}, {}, {}, {}, MakeKicks},

        // Names: a plain name is that one file; found names are never
        // parsed again as paths.
        {"PlainNameConvertsNotItsCaseTwin", {"convert", "-v", "A.sam", "-o", "*.wav", "--rate", "8000"},
         0, {{"A.wav", K::kWav, &kTwin, 8000}}, {"A.sam -> A.wav\n"}, {}, {}, {}, MakeCaseTwins},
        {"OddNamesKeepEveryCharacter", {"convert", "odd/*.sam", "-o", "out/*.wav", "--rate", "8000"}, 0,
         {{"out/a:kick.wav", K::kWav, &kTwin, 8000}, {"out/ lead.wav", K::kWav, &kTwin, 8000},
          {"out/x\\y.wav", K::kWav, &kTwin, 8000}},
         {}, {}, {}, {}, MakeOddNames},
        {"OddNamesAsSampleNames", {"convert", "odd/*.sam", "-o", "out/*.smp", "--rate", "8000"}, 0,
         {{"out/a:kick.smp", K::kSmp, &kTwin, 8000, "a:kick.sam"},
          {"out/ lead.smp", K::kSmp, &kTwin, 8000, " lead.sam"},
          {"out/x\\y.smp", K::kSmp, &kTwin, 8000, "x\\y.sam"}},
         {}, {}, {}, {}, MakeOddNames},

        // A destination that would replace a source: nothing is written.
        {"DestinationIsTheSourceRefused", {"convert", "drum.sam", "--to", "wav", "-o", "drum.sam"}, 2,
         {}, {}, {"drum.sam would replace the source drum.sam"}},
        {"DestinationLinksToTheSourceRefused", {"convert", "drum.sam", "-o", "soft.wav"}, 2, {}, {},
         {"soft.wav would replace the source drum.sam"}, {}, {}, MakeLinksToDrum},
        {"DestinationIsAHardLinkOfTheSourceRefused", {"convert", "drum.sam", "-o", "hard.wav"}, 2,
         {}, {}, {"hard.wav would replace the source drum.sam"}, {}, {}, MakeLinksToDrum},
        {"DestinationIsAnotherSourceRefused",
         {"convert", "--from", "sam", "--to", "wav", "drum.sam", "take.raw", "-o", "*.raw"}, 2, {}, {},
         {"would replace the source"}},

        {"DestinationsThatAreOneFileThroughALinkRefused",
         {"convert", "drum.sam", "bass.sam", "-o", "out/*.wav"}, 2, {}, {},
         {"drum.sam would be written to out/drum.wav and bass.sam to out/bass.wav, which are one file"},
         {}, {}, MakeLinkedDestinations},
        {"OneFileNamedTwiceIsConvertedOnceAndSaysSo",
         {"convert", "drum.sam", "hl.sam", "./hl.sam", "-o", "out/*.wav"}, 0,
         {{"out/drum.wav", K::kWav, &kDrum, 11025}, {"out/hl.wav", K::kWav, &kDrum, 11025}}, {},
         {"./hl.sam names the same file as hl.sam: it is converted once\n"}, {}, {},
         MakeHardLinkOfDrum},

        // Several sources, planned together.
        {"SeveralSourcesIntoADirectory",
         {"convert", "kit2/*.sam", "drum.sam", "-o", "out", "--to", "wav", "--rate", "8000"}, 0,
         {{"out/snare.wav", K::kWav, &kOther, 8000}, {"out/tom.wav", K::kWav, &kOther, 8000},
          {"out/drum.wav", K::kWav, &kDrum, 8000}},
         {}, {}, {}, {}, MakeDrumsInTwoFolders},
        {"SeveralSourcesCollidingRefused", {"convert", "kit1/*.sam", "kit2/*.sam", "-o", "out/*.wav"},
         2, {}, {}, {"kit1/snare.sam and kit2/snare.sam would both be written to out/snare.wav; "
                     "they have the same name: convert them into folders of their own"}, {},
         {}, MakeDrumsInTwoFolders},
        {"SameFileNamedTwiceConvertedOnce", {"convert", "drum.sam", "*.sam", "-o", "out/*.wav"}, 0,
         {{"out/drum.wav", K::kWav, &kDrum, 11025}, {"out/bass.wav", K::kWav, &kBass, 11025}}},
        {"MissingOneOfSeveralSourcesGoesOn",
         {"convert", "drum.sam", "nothere.sam", "-o", "out/*.wav"}, 1,
         {{"out/drum.wav", K::kWav, &kDrum, 11025}}, {},
         {"Error opening file nothere.sam: No such file or directory\n"}},
        {"SourcesOfDifferentTypesRefused", {"convert", "drum.sam", "tone.wav", "-o", "out/", "--to", "smp"},
         2, {}, {}, {"--from"}},
        {"NewDirectoryNameEndingInSlashIsMade", {"convert", "drum.sam", "-o", "new/", "--to", "smp"}, 0,
         {{"new/drum.smp", K::kSmp, &kDrum, 11025, "drum.sam"}}},
        {"DirectoryAsDestinationNeedsTo", {"convert", "drum.sam", "-o", "out"}, 2, {}, {}, {"--to"}},

        // Names: an existing file named exactly is that file; a pattern's
        // wildcard left over is refused for its file alone.
        {"ExactNameWithABackslashIsThatFile",
         {"convert", "-v", "kit\\kick.sam", "-o", "k.wav", "--rate", "8000"}, 0,
         {{"k.wav", K::kWav, &kTwin, 8000}}, {"kit\\kick.sam -> k.wav\n"}, {}, {}, {},
         MakeNamesThatLookLikePatterns},
        {"WildcardCharactersOfFoundNamesConvert",
         {"convert", "what?.sam", "st*r.sam", "-o", "out/*.wav", "--rate", "8000"}, 0,
         {{"out/what?.wav", K::kWav, &kTwin, 8000}, {"out/st*r.wav", K::kWav, &kOther, 8000}}, {},
         {}, {}, {}, MakeNamesThatLookLikePatterns},
        {"WildcardLeftOverIsRefusedForItsFile", {"convert", "drum.sam", "-o", "out/drum_*.wav"}, 1,
         {}, {}, {"Error writing file out/drum_*.wav: A file name cannot hold * or ?\n"}},

        // Standard input: one sample, its type from --from.
        {"StandardInputAsSource", {"convert", "-", "--from", "sam", "--rate", "8000", "-o", "x.wav"},
         0, {{"x.wav", K::kWav, &kDrum, 8000}}, {}, {}, {}, AsText(fixture::Sam(kDrum))},
        {"StandardInputToStandardOutput",
         {"convert", "-v", "-", "--from", "wav", "--to", "sam", "-o", "-"}, 0,
         {{"-", K::kSam, &kTone}}, {},
         {"- -> - (dropped the rate 22050 Hz: give --rate 22050 to read it back)\n"}, {},
         AsText(fixture::Mono8Wav(22050, kTone)),
         nullptr, "cat"},
        {"StandardInputHeaderlessSmpAlways",
         {"convert", "-", "--from", "smp", "--headerless", "always", "--rate", "8000", "-o", "x.wav"},
         0, {{"x.wav", K::kWav, &kRaw, 8000}}, {}, {}, {}, AsText(kRaw)},
        {"StandardInputHeaderlessSmpNever", {"convert", "-", "--from", "smp", "-o", "x.wav"}, 1, {},
         {}, {"has no .SMP header"}, {}, AsText(kRaw)},
        {"StandardInputNotASampleSaysSo", {"convert", "-", "--from", "wav", "-o", "x.sam"}, 1, {}, {},
         {"/dev/stdin is not a .WAV file: no RIFF header"}, {}, "not a wav"},
        {"StandardInputNeedsFrom", {"convert", "-", "-o", "x.wav"}, 2, {}, {}, {"--from"}},
        {"StandardInputTakesNoOtherSource", {"convert", "-", "drum.sam", "--from", "sam", "-o", "out/", "--to", "wav"},
         2, {}, {}, {"takes no other SOURCE"}},
        {"StandardInputHasNoNameForAPattern", {"convert", "-", "--from", "sam", "-o", "out/*.wav"}, 2,
         {}, {}, {"no name for a folder or a wildcard"}},
        {"StandardInputCannotAlsoHoldTheAnswers",
         {"convert", "-", "--from", "smp", "--headerless", "ask", "-o", "x.wav"}, 2, {}, {},
         {"--headerless ask"}},

        // Standard output and pipes.
        {"StandardOutputIntoAReader", {"convert", "drum.sam", "-o", "-", "--to", "wav"}, 0,
         {{"-", K::kWav, &kDrum, 11025}}, {}, {}, {}, {}, nullptr, "cat"},
        {"StandardOutputVerboseGoesToError", {"convert", "-v", "tone.wav", "-o", "-", "--to", "sam"}, 0,
         {{"-", K::kSam, &kTone}}, {},
         {"tone.wav -> - (dropped the rate 22050 Hz: give --rate 22050 to read it back)\n"}, {},
         {}, nullptr, "cat"},
        {"StandardOutputRedirectedToAFile", {"convert", "drum.sam", "-o", "-", "--to", "wav"}, 0,
         {{"-", K::kWav, &kDrum, 11025}}},
        {"DevStdoutIntoAPipe", {"convert", "-v", "drum.sam", "-o", "/dev/stdout", "--to", "wav"}, 0,
         {{"-", K::kWav, &kDrum, 11025}}, {}, {"drum.sam -> /dev/stdout\n"}, {}, {}, nullptr, "cat"},
        {"StandardOutputTakesOneFile", {"convert", "*.sam", "-o", "-", "--to", "wav"}, 2, {}, {},
         {"exactly one file"}},
        {"StandardOutputNeedsTo", {"convert", "drum.sam", "-o", "-"}, 2, {}, {}, {"--to"}},

        // A .smp without header.
        {"HeaderlessAlwaysLoadsRawAtRate",
         {"convert", "--headerless", "always", "raw.smp", "-o", "raw.wav", "--rate", "8000"}, 0,
         {{"raw.wav", K::kWav, &kRaw, 8000}}},
        {"HeaderlessNeverNamesEverySkippedFile",
         {"convert", "--headerless=never", "*.smp", "-o", "out/*.wav"}, 1,
         {{"out/lead.wav", K::kWav, &kLead, 16000, "Lead guitar"}}, {},
         {"skipped loop.smp", "skipped raw.smp"}},
        {"HeaderlessDefaultsToNeverWithoutTerminal", {"convert", "raw.smp", "-o", "raw.wav"}, 1, {},
         {}, {"skipped raw.smp"}, {"Load it as raw data"}},
        {"HeaderlessAskAlwaysIsAskedOnce",
         {"convert", "--headerless", "ask", "*.smp", "-o", "out/*.sam"}, 0,
         {{"out/lead.sam", K::kSam, &kLead},
          {"out/loop.sam", K::kSam, &kLoop},
          {"out/raw.sam", K::kSam, &kRaw}},
         {}, {"loop.smp has no .SMP header. Load it as raw data at 11025 Hz? [Y]es, [a]lways, "
              "[n]o, n[e]ver: "}, {"raw.smp has no .SMP header"},
         "always\n"},
        {"HeaderlessAskTakesEachAnswerAndRepeatsOnNonsense",
         {"convert", "--headerless", "ask", "*.smp", "-o", "out/*.sam"}, 1,
         {{"out/lead.sam", K::kSam, &kLead}, {"out/loop.sam", K::kSam, &kLoop}},
         {}, {"skipped raw.smp"}, {"skipped loop.smp"}, "maybe\nY\nn\n"},
        {"HeaderlessAskEnterIsYesAtTheRateGiven",
         {"convert", "--headerless", "ask", "--rate", "8000", "raw.smp", "-o", "raw.wav"}, 0,
         {{"raw.wav", K::kWav, &kRaw, 8000}}, {}, {"Load it as raw data at 8000 Hz?"}, {}, "\n"},
        {"HeaderlessAskWithoutAnswerLoadsNothing",
         {"convert", "--headerless", "ask", "raw.smp", "-o", "raw.sam"}, 1, {}, {},
         {"Load it as raw data at 11025 Hz?", "skipped raw.smp"}},

        // Slips refused before anything is written.
        {"ManySourcesIntoOneFileRefused", {"convert", "*.sam", "-o", "all.wav"}, 2, {}, {},
         {"matches 2 files", "; give a pattern such as 'out/*.wav' or a directory"}},
        {"WildcardOnlyInDestinationDirectoryRefused", {"convert", "*.sam", "-o", "ou?/all.wav"}, 2},
        {"WildcardDestinationSharedBySourcesRefused", {"convert", "*.smp", "-o", "out/?.wav"}, 2, {},
         {}, {"lead.smp and loop.smp would both be written to out/l.wav; give a pattern that "
              "keeps the whole name, such as 'out/*.wav'"}},
        {"TwoSourcesIntoOneFileRefused", {"convert", "drum.sam", "bass.sam", "-o", "x.wav"}, 2, {}, {},
         {"drum.sam and bass.sam would both be written to x.wav"}},
        {"LeftOverWildcardSharedBySourcesRefused",
         {"convert", "drum.sam", "bass.sam", "-o", "LONGER*.wav"}, 2, {}, {},
         {"LONGER*.wav is no name for drum.sam and bass.sam: its wildcards are left over"}},
        {"FolderAsSourceSaysWhatToGive", {"convert", "out", "-o", "x.wav"}, 2, {}, {},
         {"out is a folder: give a pattern such as 'out/*.wav'"}},
        {"FolderAsSourceOfAGivenType", {"convert", "--from", "sam", "out/", "-o", "x.wav"}, 2, {},
         {}, {"out/ is a folder: give a pattern such as 'out/*.sam'"}},
        {"FolderToInfoSaysWhatToGive", {"info", "out", "tone.wav"}, 1, {}, {"tone.wav\n"},
         {"out is a folder: give a pattern such as 'out/*.wav'"}},
        {"FolderToPlayTakesOneFile", {"play", "out"}, 2, {}, {}, {"out is a folder: give one file"}},
        {"NoCommand", {}, 2},
        {"UnknownCommand", {"transmogrify", "drum.sam"}, 2, {}, {}, {"unknown command"}},
        {"UnknownLongOption", {"convert", "--bogus", "drum.sam", "-o", "x.wav"}, 2, {}, {},
         {"--bogus"}},
        {"UnknownShortOption", {"convert", "-x", "drum.sam", "-o", "x.wav"}, 2, {}, {}, {"-x"}},
        {"OptionOfAnotherCommand", {"info", "--from", "sam", "drum.sam"}, 2},
        {"MissingDestination", {"convert", "drum.sam"}, 2, {}, {}, {"-o DEST"}},
        {"MissingSource", {"convert", "-o", "x.wav"}, 2},
        {"OptionWithoutValue", {"convert", "drum.sam", "-o", "x.wav", "--rate"}, 2, {}, {},
         {"needs a value"}},
        {"UnknownDestinationExtension", {"convert", "drum.sam", "-o", "drum.mp3"}, 2, {}, {},
         {"--to"}},
        {"SourceWithoutExtension", {"convert", "*", "-o", "out/*.wav"}, 2, {}, {}, {"--from"}},
        {"UnknownTypeName", {"convert", "--from", "wma", "drum.sam", "-o", "x.wav"}, 2},
        {"UnknownHeaderlessMode", {"convert", "--headerless", "maybe", "raw.smp", "-o", "x.wav"},
         2},
        {"SameTypeOnBothSides", {"convert", "drum.sam", "-o", "copy.sam"}, 2},
        {"PlayWithoutFile", {"play"}, 2},
        {"PlayTwoFiles", {"play", "drum.sam", "bass.sam"}, 2},
        {"InfoWithoutFile", {"info"}, 2},
        // Any other extension is taken for a module's.
        {"InfoOtherExtensionIsReadAsAModule", {"info", "tone.wav", "notes.txt"}, 1, {},
         {"tone.wav", "type:              wav"}, {"notes.txt is not a module that can be read"}},

        // Help: the list of commands, and each command's own.
        {"Help", {"--help"}, 0, {}, {"convert SOURCE... -o DEST", "play FILE", "info FILE...", "COMMAND --help"}},
        {"ConvertHelp", {"convert", "--help"}, 0, {}, {"Usage: kestrelle-cli convert", "--headerless", "standard output"}},
        {"PlayHelp", {"play", "-h"}, 0, {}, {"Usage: kestrelle-cli play", "--type"}},
        {"InfoHelp", {"info", "--help"}, 0, {}, {"Usage: kestrelle-cli info", "--json"}},
        {"HelpWord", {"help", "info"}, 0, {}, {"Usage: kestrelle-cli info"}},
        {"Version", {"--version"}, 0, {}, {"kestrelle-cli " KESTRELLE_VERSION "\n"}},

        // info
        {"InfoShowsEachFormatsFields",
         {"info", "tone.wav", "lead.smp", "drum.sam", "loop.smp", "--rate", "6000"}, 0, {},
         {"tone.wav\n", "22050 Hz", "334\n", "(PCM)", "lead.smp\n", "16000 Hz", "250\n",
          "Lead guitar\n", "LEAD.SMP\n", "drum.sam\n", "6000 Hz", "300\n", "0.050 s",
          "loop.smp\n", "78\n", "none"},
         {}, {"Load it as raw data"}},
        {"InfoExpandsPatterns", {"info", "*.SAM", "lead.smp"}, 0, {},
         {"bass.sam\n  type:", "drum.sam\n  type:", "lead.smp\n  type:"}},
        {"InfoTypeOptionOverridesExtension", {"info", "--type", "sam", "take.raw"}, 0, {},
         {"take.raw\n", "212\n"}},
        {"InfoShowsHeaderLengthBeyondFileEnd", {"info", "--type", "smp", "long.bin"}, 0, {},
         {"sample bytes:      250\n", "header length:     400 (more than the file holds)\n"}},
        {"InfoReportsLoadErrorsAndGoesOn", {"info", "nothere.wav", "bad.wav", "tone.wav"}, 1, {},
         {"tone.wav\n"}, {kMissing, "bad.wav is not a .WAV file: no RIFF header"}},
        {"InfoJsonReadsBack",
         {"info", "--json", "tone.wav", "drum.sam", "lead.smp", "loop.smp", "odd/*.sam"}, 0, {},
         {"\"tone.wav\" wav 22050 334 int float\n", "\"drum.sam\" sam 11025 300 int float\n",
          "\"lead.smp\" smp 16000 250 int float\n", "\"loop.smp\" smp 11025 78 int float\n",
          "\"odd/b\\ufffd\\u0085.sam\" sam 11025 64 int float\n",
          "\"odd/q\\\"\\tx\\\\.sam\" sam 11025 64 int float\n"},
         {}, {}, {}, MakeJsonNames, kJsonReader},
        {"InfoJsonOfAMissingFileIsItsError", {"info", "--json", "nothere.wav"}, 1, {},
         {"[\n  {\"file\": \"nothere.wav\", \"error\": \"Error opening file nothere.wav: No such "
          "file or directory\"}\n]\n"},
         {kMissing}},
        {"InfoOfAHeaderlessSmpGivesTheNumbersItLoadsWith", {"info", "--rate", "8000", "loop.smp"}, 0,
         {}, {"header:            none", "sample rate:       8000 Hz", "sample bytes:      78\n",
              "frames:            78\n"}},

        // The pitch, heard from the sound with --pitch; 440 Hz at 22050 Hz is a
        // C at 26222 Hz. Without --pitch no sound is read, and the JSON keeps
        // the keys, null.
        {"InfoWithoutPitchHasNullsForIt", {"info", "--json", "--rate", "22050", "a440.sam"}, 0, {},
         {"[\n  {\"file\": \"a440.sam\", \"type\": \"sam\", \"sample_rate\": 22050, "
          "\"sample_bytes\": 11025, \"duration\": 0.5, \"pitch_hz\": null, \"note\": null, "
          "\"cents\": null, \"tuned_rate\": null}\n]\n"},
         {}, {}, {}, MakePitches},
        {"InfoJsonOfAToneGivesItsPitch",
         {"info", "--json", "--pitch", "--rate", "22050", "a440.sam"}, 0, {},
         {"[\n  {\"file\": \"a440.sam\", \"type\": \"sam\", \"sample_rate\": 22050, "
          "\"sample_bytes\": 11025, \"duration\": 0.5, \"pitch_hz\": 440, \"note\": \"A4\", "
          "\"cents\": 0, \"tuned_rate\": 26222}\n]\n"},
         {}, {}, {}, MakePitches},
        {"InfoOfAToneGivesItsPitch", {"info", "--pitch", "--rate", "22050", "a440.sam"}, 0, {},
         {"  pitch:             440.00 Hz\n  note:              A4\n  cents:             +0.0\n"
          "  tuned rate:        26222 Hz (plays it as a C)\n"},
         {}, {}, {}, MakePitches},
        {"InfoOfNoiseHasNoClearPitch", {"info", "--pitch", "--rate", "22050", "noise.sam"}, 0, {},
         {"noise.sam\n  type:              sam\n"
          "  sample rate:       22050 Hz (not stored in the file; --rate)\n"
          "  sample bytes:      11025\n  duration:          0.500 s\n"
          "  pitch:             no clear pitch\n"},
         {}, {}, {}, MakePitches},
        {"InfoJsonOfNoiseHasNullsForThePitch", {"info", "--json", "--pitch", "noise.sam"}, 0, {},
         {"\"pitch_hz\": null, \"note\": null, \"cents\": null, \"tuned_rate\": null}\n]\n"},
         {}, {}, {}, MakePitches},

        // A missing file is reported alike by every command.
        {"ConvertMissingFile", {"convert", "nothere.wav", "-o", "x.sam"}, 1, {}, {}, {kMissing}},
        {"InfoMissingFile", {"info", "nothere.wav"}, 1, {}, {}, {kMissing}},
        {"PlayMissingFile", {"play", "nothere.wav"}, 1, {}, {}, {kMissing}},

        // play: the file as it stands, no wildcard expanded.
        {"PlayOneFile", {"play", "--type", "sam", "--rate", "8000", "take.raw"}, 0},

        // A file is read by its content where its name tells another type
        // or none, with a note; --from and --type still say what it is.
        {"WavNamedSmpIsReadByItsContent", {"convert", "-v", "wave.smp", "-o", "wave.sam"}, 0,
         {{"wave.sam", K::kSam, &kTone}}, {},
         {"kestrelle-cli: wave.smp is read as a WAV file, by its content\n"}, {"SMP header"}, {},
         MakeMislabeledWavs},
        {"WavOfNoTypeIsReadByItsContent", {"convert", "take.dat", "-o", "take.sam"}, 0,
         {{"take.sam", K::kSam, &kTone}}, {}, {"take.dat is read as a WAV file, by its content"},
         {}, {}, MakeMislabeledWavs},
        {"FromSaysWhatAFileIs", {"convert", "--from", "sam", "wave.smp", "-o", "raw.wav"}, 0,
         {{"raw.wav", K::kWav, &kToneWavAsSam, 11025}}, {}, {}, {"by its content"}, {},
         MakeMislabeledWavs},
        {"InfoReadsAFileByItsContent", {"info", "take.dat", "wave.smp"}, 0, {},
         {"take.dat\n  type:              wav", "wave.smp\n  type:              wav"},
         {"take.dat is read as a WAV file, by its content"}, {"module"}, {}, MakeMislabeledWavs},
        {"PlayReadsAFileByItsContent", {"play", "wave.smp"}, 0, {}, {},
         {"wave.smp is read as a WAV file, by its content"}, {"SMP header"}, {},
         MakeMislabeledWavs},
        {"PlayTakesNoPattern", {"play", "*.wav"}, 1, {}, {}, {"Error opening file *.wav: No such file"}},
        {"PlayHeaderlessNeverSkips", {"play", "raw.smp"}, 1, {}, {}, {"skipped raw.smp"}},

        // Control characters in names are shown as '?' on every line that
        // carries a name: -v lines, our notes, library errors, usage errors.
        {"ControlCharactersHiddenInVerboseLine", {"convert", "-v", "drum.sam", "-o", "\x1b[2J.wav"},
         0, {{"\x1b[2J.wav", K::kWav, &kDrum, 11025}}, {"drum.sam -> ?[2J.wav\n"}},
        {"ControlCharactersHiddenInNote", {"convert", "\x1b[31mgone*.sam", "-o", "x.wav"}, 1, {}, {},
         {"no file matches ?[31mgone*.sam"}},
        {"ControlCharactersHiddenInLibraryError", {"info", "\x1b]0;title\x07.wav"}, 1, {}, {},
         {"Error opening file ?]0;title?.wav: No such file or directory"}},
        {"ControlCharactersHiddenInUsageError", {"convert", "*.sam", "-o", "\xc2\x9b" "1m.wav"}, 2,
         {}, {}, {"would both be written to ?1m.wav"}},
    };

    // --rate takes 1 to 65535 and nothing else.
    const char* badRates[] = {"0", "65536", "abc", "-100", "22050.5", "", " 8000",
                              "99999999999999999999"};
    int i = 0;
    for (const char* rate : badRates)
        runs.push_back({"RateRefused" + std::to_string(i++),
                        {"convert", "drum.sam", "-o", "drum.wav", "--rate", rate}, 2, {}, {},
                        {"--rate takes a whole number from 1 to 65535"}});
    return runs;
}

// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLine, CliRunTest, ::testing::ValuesIn(Runs()),
                         [](const auto& info) { return info.param.name; });

// On a terminal a long batch shows a progress line on standard error. The
// pseudo-terminal comes from script(1); without one there is nothing to test.
TEST(CliTerminalTest, LongBatchShowsProgressLine) {
    if (std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script(1) cannot give a pseudo-terminal here";
    TempDir work;
    TempDir streams;
    for (int i = 0; i < 7; ++i) WriteBytes(work.File("s" + std::to_string(i) + ".sam"), kDrum);
    const std::string inner = std::string(KESTRELLE_CLI) + " convert '*.sam' -o '*.wav'";
    const std::string command = "cd " + Quoted(work.Path().string()) + " && script -qec " +
                                Quoted(inner) + " /dev/null </dev/null >" +
                                Quoted(streams.File("tty"));
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string tty = ReadText(streams.File("tty"));
    EXPECT_NE(tty.find("7 of 7 files done"), std::string::npos) << tty;
    EXPECT_TRUE(FileExists(work.File("s6.wav")));
}

// A sample is never written onto a terminal: -o - there is a usage error
// and nothing is written.
TEST(CliTerminalTest, StandardOutputOnATerminalIsRefused) {
    if (std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script(1) cannot give a pseudo-terminal here";
    TempDir work;
    TempDir streams;
    WriteBytes(work.File("drum.sam"), fixture::Sam(kDrum));
    const std::string inner = std::string(KESTRELLE_CLI) + " convert drum.sam -o - --to wav";
    const std::string command = "cd " + Quoted(work.Path().string()) + " && script -qec " +
                                Quoted(inner) + " /dev/null </dev/null >" +
                                Quoted(streams.File("tty"));
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string tty = ReadText(streams.File("tty"));
    EXPECT_NE(tty.find("would write a sample to the terminal"), std::string::npos) << tty;
    EXPECT_EQ(tty.find("RIFF"), std::string::npos);
    EXPECT_EQ(DirectoryEntries(work.Path().string()), std::vector<std::string>{"drum.sam"});
}

bool HoldsTemporaryFile(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".kestrelle-", 0) == 0) return true;
    return false;
}

// What a child's standard output is: a file of the test's, /dev/full, a
// closed descriptor, or a pipe whose reader has already gone.
enum class TOutput { kFile, kFull, kClosed, kBrokenPipe };

struct TChild {
    std::vector<std::string> args;  // after the program's name
    TOutput output = TOutput::kFile;
    bool errorFull = false;             // standard error on /dev/full
    rlim_t addressSpace = 0;            // a limit on the child's memory, or none
    std::vector<std::string> env = {};  // set in the child's environment
    std::string outFile = {};           // where kFile output goes; /dev/null when empty
};

struct TChildResult {
    int status = -1;  // the exit status, or -1 after a signal
    int signal = 0;   // the signal that ended it
    std::string err;
};

// Runs kestrelle-cli in `directory` as `child` says, with nothing on
// standard input.
TChildResult RunChild(const fs::path& directory, const TChild& child) {
    TempDir streams;
    const std::string errPath = streams.File("err");
    int broken[2] = {-1, -1};
    if (child.output == TOutput::kBrokenPipe) {
        EXPECT_EQ(::pipe(broken), 0);
        ::close(broken[0]);  // nobody will read
    }
    std::vector<std::string> args = {KESTRELLE_CLI};
    args.insert(args.end(), child.args.begin(), child.args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> extra = child.env;
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    for (std::string& variable : extra) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded program.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        const int err = ::open(child.errorFull ? "/dev/full" : errPath.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        switch (child.output) {
            case TOutput::kFile:
                ::dup2(child.outFile.empty()
                           ? ::open("/dev/null", O_WRONLY)
                           : ::open(child.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                       STDOUT_FILENO);
                break;
            case TOutput::kFull: ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
            case TOutput::kClosed: ::close(STDOUT_FILENO); break;
            case TOutput::kBrokenPipe: ::dup2(broken[1], STDOUT_FILENO); break;
        }
        if (child.addressSpace != 0) {
            const rlimit limit{child.addressSpace, child.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(KESTRELLE_CLI, argv.data(), envp.data());
        ::_exit(127);
    }
    if (broken[1] >= 0) ::close(broken[1]);
    TChildResult result;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!child.errorFull) result.err = ReadText(errPath);
    return result;
}

// Output that did not arrive is a failure: exit status 1, a note on standard
// error where that still works, and a batch stopped between two files, so
// that no temporary file stays and the file after the failure is not begun.
TEST(CliOutputTest, FailedWritesEndWithStatusOne) {
    struct Case {
        const char* name;
        TChild child;
        std::string errHas;
        std::vector<std::string> outHolds = {};  // files in out/ afterwards
    };
    const std::vector<std::string> converted = {"bass.wav"};
    const Case cases[] = {
        {"InfoIntoFullDisk",
         {{"info", "tone.wav"}, TOutput::kFull},
         "error writing standard output: No space left on device"},
        {"InfoIntoClosedOutput",
         {{"info", "tone.wav"}, TOutput::kClosed},
         "error writing standard output: Bad file descriptor"},
        {"HelpIntoFullDisk", {{"--help"}, TOutput::kFull}, "No space left on device"},
        {"VersionIntoClosedOutput", {{"--version"}, TOutput::kClosed}, "Bad file descriptor"},
        {"VerboseBatchIntoClosedOutput",
         {{"convert", "-v", "bass.sam", "drum.sam", "-o", "out", "--to", "wav"}, TOutput::kClosed},
         "Bad file descriptor",
         converted},
        {"SampleIntoClosedOutput",
         {{"convert", "drum.sam", "-o", "-", "--to", "wav"}, TOutput::kClosed},
         "Error writing file /dev/stdout: Bad file descriptor"},
        {"ErrorIntoFullDisk", {{"info", "nothere.wav"}, TOutput::kFile, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
        fs::create_directory(work.Path() / "out");
        const TChildResult result = RunChild(work.Path(), c.child);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        std::vector<std::string> outHolds = DirectoryEntries((work.Path() / "out").string());
        std::sort(outHolds.begin(), outHolds.end());
        EXPECT_EQ(outHolds, c.outHolds);
    }
}

// A reader that went away (`| head -1`) ends the program as it ends shell
// tools: by SIGPIPE (status 141 in the shell), with nothing on standard
// error, and a batch stopped between two files so that nothing is left
// half-written.
TEST(CliOutputTest, ReaderThatWentAwayEndsItQuietlyBySigpipe) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> outHolds = {};  // files in out/ afterwards
    };
    const Case cases[] = {
        {"Info", {"info", "--json", "tone.wav"}},
        {"CommandHelp", {"info", "--help"}},
        {"VerboseBatch",
         {"convert", "-v", "bass.sam", "drum.sam", "-o", "out", "--to", "wav"},
         {"bass.wav"}},
        {"Sample", {"convert", "drum.sam", "-o", "-", "--to", "wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
        fs::create_directory(work.Path() / "out");
        const TChildResult result = RunChild(work.Path(), {c.args, TOutput::kBrokenPipe});
        EXPECT_EQ(result.signal, SIGPIPE) << result.status << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(DirectoryEntries((work.Path() / "out").string()), c.outHolds);
    }
}

// A file larger than the memory left converts in pieces beside the others,
// with an option that once needed the whole sample (--dither).
TEST(CliMemoryTest, FileLargerThanTheMemoryLeftConvertsInPieces) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    TempDir work;
    constexpr off_t kLarge = off_t{256} << 20;
    WriteBytes(work.File("a.sam"), fixture::Sam(kDrum));
    WriteBytes(work.File("b.sam"), {});
    ASSERT_EQ(::truncate(work.File("b.sam").c_str(), kLarge), 0);
    WriteBytes(work.File("c.sam"), fixture::Sam(kBass));
    fs::create_directory(work.Path() / "out");

    TChild child;
    child.args = {"convert", "--dither", "*.sam", "-o", "out", "--to", "wav", "--rate", "8000"};
    child.addressSpace = rlim_t{160} << 20;
    const TChildResult result = RunChild(work.Path(), child);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadBytes(work.File("out/a.wav")), fixture::Mono8Wav(8000, kDrum));
    EXPECT_EQ(ReadBytes(work.File("out/c.wav")), fixture::Mono8Wav(8000, kBass));
    std::vector<std::string> written = DirectoryEntries(work.File("out"));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(fs::file_size(work.File("out/b.wav")), 44u + kLarge);
#endif
}

// Beyond the 2 GiB a buffer counts, info says that a sample cannot be
// converted, and a conversion is refused with the limit as its reason.
TEST(CliHugeSampleTest, InfoAndTheRefusalNameTheLimit) {
    TempDir work;
    const off_t tooLarge = off_t{1} << 31;
    Bytes wav = fixture::Mono8Wav(8000, {});
    fixture::PutLE(wav, 40, static_cast<std::uint32_t>(tooLarge), 4);
    WriteBytes(work.File("huge.wav"), wav);
    ASSERT_EQ(::truncate(work.File("huge.wav").c_str(), 44 + tooLarge), 0);
    // A tone at its start: the pitch is heard from the start alone.
    WriteBytes(work.File("huge.sam"),
               fixture::Sam(tones::Pcm8(tones::Tone(tones::Wave::kSine, 440, 8000, 3))));
    ASSERT_EQ(::truncate(work.File("huge.sam").c_str(), tooLarge), 0);
    const std::string limit = "larger than the 2 GiB a sample can hold";
    for (const std::string name : {"huge.wav", "huge.sam"}) {
        SCOPED_TRACE(name);
        TChild info;
        info.args = {"info", "--pitch", name, "--rate", "8000"};
        info.outFile = work.File("info.txt");
        const TChildResult described = RunChild(work.Path(), info);
        EXPECT_EQ(described.status, 0) << described.err;
        const std::string shown = ReadText(info.outFile);
        EXPECT_NE(shown.find("cannot be converted: " + limit), std::string::npos) << shown;
        EXPECT_NE(shown.find(name == "huge.sam" ? "  note:              A4\n" : "no clear pitch"),
                  std::string::npos)
            << shown;
        TChild convert;
        convert.args = {"convert", name, "-o", "out.smp", "--rate", "8000"};
        const TChildResult refused = RunChild(work.Path(), convert);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("Error opening file " + name + ": " + limit), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(work.File("out.smp")));
    }
}

// PCM, float, A-law and ADPCM WAVs convert and describe without libsndfile
// and the codec libraries it maps; a kind it alone reads (A-law in the
// extensible form) loads it, which shows that the check sees it.
TEST(CliLibrariesTest, OnlyCompressedWavsLoadTheCodecLibrary) {
    TempDir work;
    WriteBytes(work.File("pcm16.wav"),
               fixture::Wav(fixture::Pcm(44100, 16, 1), fixture::Pcm16({0, 1000, -1000, 32767})));
    WriteBytes(work.File("float.wav"),
               fixture::Wav(fixture::Float(44100, 32, 2), fixture::Float32({0.5, -0.5, 1.0, 0.0})));
    fixture::WavFormat aLaw = fixture::Pcm(8000, 8, 1);
    aLaw.tag = fixture::kTagALaw;
    WriteBytes(work.File("alaw.wav"), fixture::Wav(aLaw, {0xD5, 0x55, 0x2A, 0xAA}));
    fixture::WavFormat wrapped = fixture::Pcm(8000, 8, 1, fixture::kTagExtensible);
    wrapped.subformat = fixture::kTagALaw;
    WriteBytes(work.File("wrapped.wav"), fixture::Wav(wrapped, {0xD5, 0x55, 0x2A, 0xAA}));
    const struct {
        std::vector<std::string> args;
        bool loadsLibsndfile;
    } cases[] = {
        {{"convert", "pcm16.wav", "-o", "pcm16.sam"}, false}, {{"info", "pcm16.wav"}, false},
        {{"convert", "float.wav", "-o", "float.smp"}, false}, {{"info", "float.wav"}, false},
        {{"convert", "alaw.wav", "-o", "alaw.sam"}, false},   {{"info", "alaw.wav"}, false},
        {{"convert", "wrapped.wav", "-o", "w.sam"}, true},    {{"info", "wrapped.wav"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TChild child;
        child.args = c.args;
        child.env = {"LD_DEBUG=libs"};
        const TChildResult result = RunChild(work.Path(), child);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("libsndfile") != std::string::npos, c.loadsLibsndfile);
    }
    EXPECT_EQ(ReadBytes(work.File("pcm16.sam")), fixture::Sam(Bytes{128, 132, 124, 255}));
}

// A FIFO named as a source is refused by its type, before it is opened:
// the writer waiting on the other side is neither released nor killed.
TEST(CliFifoTest, FifoSourceIsRefusedAndItsWriterSurvives) {
    const std::vector<std::vector<std::string>> commands = {
        {"info", "pipe.wav"},
        {"play", "pipe.wav"},
        {"convert", "pipe.wav", "-o", "out/x.sam"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        TempDir work;
        fs::create_directory(work.Path() / "out");
        const std::string fifo = work.File("pipe.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
            ::_exit(fd >= 0 && ::write(fd, "x", 1) == 1 ? 0 : 1);
        }

        TChild child;
        child.args = args;
        const TChildResult result = RunChild(work.Path(), child);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Error opening file pipe.wav: Not a regular file"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::is_empty(work.Path() / "out"));

        int status = 0;
        EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer was released";
        // Now read what it waited to write; it ends normally.
        const int reader = ::open(fifo.c_str(), O_RDONLY);
        char byte = 0;
        EXPECT_EQ(::read(reader, &byte, 1), 1);
        ::close(reader);
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// SIGTERM in the middle of a save over an existing file (a new one has no
// name until it is complete): the program still ends by the signal, and the
// destination directory holds the old destination and no hidden temporary
// file. A large sparse .sam loads quickly and takes a while to save; should
// the save still win the race, a bigger one is tried.
TEST(CliInterruptTest, TerminatedSaveLeavesNothingBehind) {
    for (const off_t size : {off_t{300} << 20, off_t{1} << 30}) {
        TempDir work;
        const std::string source = work.File("big.sam");
        const std::string destination = work.File("out/big.wav");
        fs::create_directory(work.Path() / "out");
        WriteBytes(destination, {1});
        WriteBytes(source, {});
        ASSERT_EQ(::truncate(source.c_str(), size), 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {KESTRELLE_CLI, "convert", source, "-o", destination};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // SIGTERM's default action and let through, whatever this program
        // was started with: an ignored signal would stay ignored in the child.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, KESTRELLE_CLI, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(spawned, 0);

        // Signal as soon as the save has begun; give up waiting after a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        bool signalled = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            if (HoldsTemporaryFile(work.Path() / "out")) {
                signalled = ::kill(child, SIGTERM) == 0;
                break;
            }
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended) ::usleep(1000);
        }
        if (!ended) {
            if (!signalled) ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(signalled || ended) << "no save began within a minute";

        EXPECT_FALSE(HoldsTemporaryFile(work.Path() / "out"));
        EXPECT_EQ(fs::file_size(source), static_cast<std::uintmax_t>(size));
        if (WIFEXITED(status)) {  // the save finished first
            EXPECT_EQ(WEXITSTATUS(status), 0);
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        if (fs::file_size(destination) != 1) continue;  // committed just before the signal
        EXPECT_EQ(ReadBytes(destination), Bytes{1});
        EXPECT_EQ(DirectoryEntries((work.Path() / "out").string()),
                  std::vector<std::string>{"big.wav"});
        return;
    }
    GTEST_SKIP() << "every save finished before SIGTERM could reach it";
}

// Standard output is written where it points, from its position: never
// replaced, never opened anew. Each case gives the child a descriptor as its
// standard output and reads back what arrived.
struct TOutputRun {
    std::vector<std::string> args;
    rlim_t fileSizeLimit = 0;  // RLIMIT_FSIZE, or none
    bool asNobody = false;     // drop root first, so that folder permissions count
};

// Runs kestrelle-cli in `directory` with `output` as its standard output;
// the exit status, or -1 after a signal.
int RunWithOutput(const fs::path& directory, int output, const TOutputRun& run,
                  std::string* err = nullptr) {
    TempDir streams;
    const std::string errPath = streams.File("err");
    ::chmod(streams.Path().c_str(), 0777);
    // Run as nobody, the program runs from a copy nobody can reach: the
    // build tree may lie in a folder only its owner enters (a 0700 home).
    std::string program = KESTRELLE_CLI;
    if (run.asNobody && ::geteuid() == 0) {
        program = streams.File("kestrelle-cli");
        fs::copy_file(KESTRELLE_CLI, program);
        ::chmod(program.c_str(), 0755);
    }
    std::vector<std::string> args = {program};
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), STDERR_FILENO);
        ::dup2(output, STDOUT_FILENO);
        if (run.fileSizeLimit != 0) {
            const rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (run.asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (err) *err = ReadText(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Concatenated(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

Bytes ReadAllFrom(int fd) {
    Bytes bytes;
    std::uint8_t block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    return bytes;
}

class CliStandardOutputTest : public ::testing::Test {
protected:
    CliStandardOutputTest() {
        for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
    }
    const TOutputRun drumToWav{{"convert", "drum.sam", "-o", "-", "--to", "wav"}};
    const TOutputRun bassToWav{{"convert", "bass.sam", "-o", "-", "--to", "wav"}};
    const Bytes drumWav = fixture::Mono8Wav(11025, kDrum);
    const Bytes bassWav = fixture::Mono8Wav(11025, kBass);
    const Bytes old = {'o', 'l', 'd'};
    TempDir work;
};

// `>> all.wav`: added at the end, what was there kept, twice over.
TEST_F(CliStandardOutputTest, AppendingOutputKeepsWhatWasThere) {
    WriteBytes(work.File("all.wav"), old);
    const int fd = ::open(work.File("all.wav").c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(RunWithOutput(work.Path(), fd, drumToWav), 0);
    EXPECT_EQ(RunWithOutput(work.Path(), fd, bassToWav), 0);
    ::close(fd);
    EXPECT_EQ(ReadBytes(work.File("all.wav")), Concatenated(Concatenated(old, drumWav), bassWav));
}

// A .smp written to standard output has no file name for its DOS name
// field: the field is left empty.
TEST_F(CliStandardOutputTest, ASmpOnStandardOutputHasAnEmptyDosName) {
    const int fd = ::open(work.File("out.smp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(RunWithOutput(work.Path(), fd,
                            TOutputRun{{"convert", "drum.sam", "-o", "-", "--to", "smp"}}),
              0);
    ::close(fd);
    const Bytes smp = ReadBytes(work.File("out.smp"));
    ASSERT_GE(smp.size(), 80u);
    EXPECT_EQ(fixture::Slice(smp, 1, 12), Bytes(12, 0));
    EXPECT_EQ(fixture::Slice(smp, 76, 4), fixture::Text("SCRS"));
}

// `for f in ...; do ... -o -; done > all.wav`: one open file, its position
// shared by every command of the loop.
TEST_F(CliStandardOutputTest, LoopIntoOneFileKeepsEverySample) {
    const int fd = ::open(work.File("all.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(RunWithOutput(work.Path(), fd, drumToWav), 0);
    EXPECT_EQ(RunWithOutput(work.Path(), fd, bassToWav), 0);
    ::close(fd);
    EXPECT_EQ(ReadBytes(work.File("all.wav")), Concatenated(drumWav, bassWav));
}

// A destination named as a file that is also standard output is written
// through it too: `-o all.wav >> all.wav` adds to all.wav.
TEST_F(CliStandardOutputTest, DestinationThatIsStandardOutputIsWrittenThroughIt) {
    WriteBytes(work.File("all.wav"), old);
    const int fd = ::open(work.File("all.wav").c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(RunWithOutput(work.Path(), fd, {{"convert", "drum.sam", "-o", "all.wav"}}), 0);
    ::close(fd);
    EXPECT_EQ(ReadBytes(work.File("all.wav")), Concatenated(old, drumWav));
}

TEST_F(CliStandardOutputTest, MemoryFileAndSocketReceiveTheSample) {
    const int memory = ::memfd_create("out", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    EXPECT_EQ(RunWithOutput(work.Path(), memory, drumToWav), 0);
    ::lseek(memory, 0, SEEK_SET);
    EXPECT_EQ(ReadAllFrom(memory), drumWav);
    ::close(memory);

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    EXPECT_EQ(RunWithOutput(work.Path(), ends[1], drumToWav), 0);
    ::close(ends[1]);
    EXPECT_EQ(ReadAllFrom(ends[0]), drumWav);
    ::close(ends[0]);
}

// `-o - > rodir/out.sam`: the file may be written though its folder may not.
TEST_F(CliStandardOutputTest, WritableFileInAReadOnlyFolderIsWritten) {
    if (const std::string why = WhyOthersCannotReach(work.Path()); !why.empty() && ::geteuid() == 0)
        GTEST_SKIP() << "the program runs as nobody here, and " << why;
    fs::create_directory(work.Path() / "rodir");
    WriteBytes(work.File("rodir/out.wav"), old);
    ::chmod(work.File("rodir/out.wav").c_str(), 0666);
    ::chmod(work.File("rodir").c_str(), 0555);
    ::chmod(work.Path().c_str(), 0755);
    const int fd = ::open(work.File("rodir/out.wav").c_str(), O_WRONLY | O_TRUNC);
    TOutputRun run = drumToWav;
    run.asNobody = true;
    std::string err;
    EXPECT_EQ(RunWithOutput(work.Path(), fd, run, &err), 0) << err;
    ::close(fd);
    EXPECT_EQ(ReadBytes(work.File("rodir/out.wav")), drumWav);
    EXPECT_EQ(DirectoryEntries(work.File("rodir")), std::vector<std::string>{"out.wav"});
    ::chmod(work.File("rodir").c_str(), 0755);
}

// A save that fails half-way into a file it was adding to takes back what
// it added: the file ends where the last whole sample ended. Written from
// its start (`1<> file`), what went past its old end goes again too, and the
// position is back where the save began.
TEST_F(CliStandardOutputTest, FailedSaveTakesBackWhatItAdded) {
    ASSERT_LT(old.size(), 100u);
    for (const bool fromStart : {false, true}) {
        SCOPED_TRACE(fromStart ? "1<> file" : ">> file");
        WriteBytes(work.File("all.wav"), old);
        const int fd =
            ::open(work.File("all.wav").c_str(), fromStart ? O_RDWR : O_WRONLY | O_APPEND);
        TOutputRun run = drumToWav;
        run.fileSizeLimit = 100;  // the header goes in, the data do not
        std::string err;
        EXPECT_EQ(RunWithOutput(work.Path(), fd, run, &err), 1);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), fromStart ? 0 : static_cast<off_t>(old.size()));
        ::close(fd);
        EXPECT_NE(err.find("Error writing file /dev/stdout: File too large"), std::string::npos)
            << err;
        // Over the old bytes from the start, the new ones stay where they went.
        EXPECT_EQ(ReadBytes(work.File("all.wav")),
                  fromStart ? fixture::Slice(drumWav, 0, old.size()) : old);
    }
}

// A folder as DEST: an existing one, one named with a trailing '/' that its
// parent can take, and the ones that cannot be used, refused with one
// message before anything is read or written (no folder made either).
TEST(CliFolderDestinationTest, FolderIsUsedOrMadeOrRefusedOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> written;  // files and folders that appear
        std::string errHas = {};
    };
    const Case cases[] = {
        {"Existing",
         {"convert", "*.sam", "-o", "out", "--to", "wav"},
         0,
         {"out/bass.wav", "out/drum.wav"}},
        {"ExistingWithSlash",
         {"convert", "*.sam", "-o", "out/", "--to", "wav"},
         0,
         {"out/bass.wav", "out/drum.wav"}},
        {"MissingWithParent",
         {"convert", "*.sam", "-o", "new/", "--to", "wav"},
         0,
         {"new/", "new/bass.wav", "new/drum.wav"}},
        {"MissingWithoutParent",
         {"convert", "*.sam", "-o", "no/new/", "--to", "wav"},
         2,
         {},
         "The folder no/new/ cannot be made: no does not exist\n"},
        {"PatternInMissingFolder",
         {"convert", "*.sam", "-o", "no/*.wav"},
         2,
         {},
         "The folder no/ does not exist\n"},
        {"FileNamedAsFolder",
         {"convert", "*.sam", "-o", "notes.txt/", "--to", "wav"},
         2,
         {},
         "notes.txt/ is not a folder\n"},
        {"Empty", {"convert", "*.sam", "-o", "", "--to", "wav"}, 2, {}, "needs -o DEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
        fs::create_directory(work.Path() / "out");
        std::set<std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
            before.insert(fs::relative(entry.path(), work.Path()).string() +
                          (entry.is_directory() ? "/" : ""));
        TChild child;
        child.args = c.args;
        const TChildResult result = RunChild(work.Path(), child);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        std::set<std::string> appeared;
        for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
            const std::string name = fs::relative(entry.path(), work.Path()).string() +
                                     (entry.is_directory() ? "/" : "");
            if (!before.count(name)) appeared.insert(name);
        }
        EXPECT_EQ(appeared, std::set<std::string>(c.written.begin(), c.written.end()));
        for (const std::string& name : c.written) {
            if (name.ends_with('/')) continue;
            EXPECT_EQ(ReadBytes(work.File(name)),
                      fixture::Mono8Wav(11025, name.ends_with("drum.wav") ? kDrum : kBass));
        }
    }
}

// The JSON as bytes: every control character, C1 included, escaped; bytes
// that are no UTF-8 (a lone byte, a surrogate's encoding) as U+FFFD; a file
// that cannot be shown an object with its message. Python's parser must
// read it too.
TEST(CliJsonTest, OutputIsExactlyTheExpectedEscapes) {
    TempDir work;
    TempDir streams;
    // Silence: its pitch fields are nulls, whatever the pitch finder makes of a sound.
    WriteBytes(work.File("drum.sam"), fixture::Sam(Bytes(300, 0x80)));
    const std::string odd = "q\"\\\x01\xc2\x85\xed\xa0\x80\xff\xc3\xa9.wav";
    const std::string command = "cd " + Quoted(work.Path().string()) +
                                " && " KESTRELLE_CLI " info --json drum.sam " + Quoted(odd) + " >" +
                                Quoted(streams.File("out")) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string escapes = "\\u0001\\u0085\\ufffd\\ufffd\\ufffd\\ufffd\xc3\xa9.wav";
    const std::string shown = "q\\\"\\\\" + escapes;
    // The file is not there, so its backslash is read as a separator, as typed.
    const std::string tried = "q\\\"/" + escapes;
    const std::string expected =
        "[\n"
        "  {\"file\": \"drum.sam\", \"type\": \"sam\", \"sample_rate\": 11025, \"sample_bytes\": "
        "300, \"duration\": 0.0272108843537415, \"pitch_hz\": null, \"note\": null, \"cents\": "
        "null, \"tuned_rate\": null},\n"
        "  {\"file\": \"" +
        shown + "\", \"error\": \"Error opening file " + tried +
        ": No such file or directory\"}\n"
        "]\n";
    EXPECT_EQ(ReadText(streams.File("out")), expected);

    const std::string parse =
        "python3 -c 'import json, sys\n"
        "a = json.load(sys.stdin)\n"
        "print(a[0][\"duration\"] > 0, a[1][\"error\"].endswith(\"directory\"),"
        " a[1][\"file\"] == \"q\\\"\\\\\\x01\\x85\\ufffd\\ufffd\\ufffd\\ufffd\\xe9.wav\")' <" +
        Quoted(streams.File("out")) + " >" + Quoted(streams.File("parsed"));
    ASSERT_EQ(std::system(parse.c_str()), 0);
    EXPECT_EQ(ReadText(streams.File("parsed")), "True True True\n");
}

// A headerless .smp is described with the numbers a load would use, and a
// rate of 0 gives a duration of null, never a sentence.
TEST(CliJsonTest, HeaderlessSmpAndUnknownDurationAreValues) {
    TempDir work;
    TempDir streams;
    WriteBytes(work.File("raw.smp"), kRaw);
    WriteBytes(work.File("zero.wav"), fixture::Mono8Wav(0, kDrum));
    const std::string command = "cd " + Quoted(work.Path().string()) +
                                " && " KESTRELLE_CLI " info --json --rate 8000 raw.smp zero.wav >" +
                                Quoted(streams.File("out")) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string out = ReadText(streams.File("out"));
    EXPECT_NE(out.find("{\"file\": \"raw.smp\", \"type\": \"smp\", \"header\": false, "
                       "\"sample_rate\": 8000, \"sample_bytes\": 120, \"duration\": 0.015, "
                       "\"channels\": 1, \"bits_per_sample\": 8, \"frames\": 120,"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"duration\": null"), std::string::npos) << out;
}

// A sample piped in, as `printf ... | kestrelle-cli convert - ...` gives it.
TEST(CliStandardInputTest, PipedSampleConverts) {
    TempDir work;
    const std::string command = "cd " + Quoted(work.Path().string()) +
                                " && printf '\\001\\002\\377\\200' | " KESTRELLE_CLI
                                " convert - --from sam --rate 8000 -o x.wav";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(work.File("x.wav")), fixture::Mono8Wav(8000, Inverted({1, 2, 0xFF, 0x80})));
    EXPECT_EQ(DirectoryEntries(work.Path().string()), std::vector<std::string>{"x.wav"});
}

// Standard input is taken up to the 2 GiB a sample can hold and no further:
// a longer input is refused without being read to its end, and a closed one,
// which is no empty sample, is refused too; either way nothing is written
// and nothing stays in the temporary folder.
TEST(CliStandardInputTest, ClosedOrTooLongInputIsRefused) {
    const struct {
        const char* name;
        std::string feed;  // what comes before the program in the shell's line
        std::string said;
        std::string feederStatus;  // of the command that feeds it, if any
    } cases[] = {
        {"closed", "exec 0<&-; ", "cannot read standard input: it is closed", ""},
        {"3 GiB", "head -c 3221225472 /dev/zero | ",
         "cannot read standard input: larger than the 2 GiB a sample can hold",
         // head was cut off: the program stopped reading at the limit.
         "141"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        TempDir temporary;
        const std::string script =
            "cd " + Quoted(work.Path().string()) +
            " && export TMPDIR=" + Quoted(temporary.Path().string()) + " && " + c.feed +
            KESTRELLE_CLI +
            " convert - --from sam -o x.wav 2>err; echo \"${PIPESTATUS[*]}\" >status";
        const int status = std::system(("bash -c " + Quoted(script)).c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string statuses = ReadText(work.File("status"));
        EXPECT_EQ(statuses, (c.feederStatus.empty() ? "" : c.feederStatus + " ") + "1\n");
        EXPECT_NE(ReadText(work.File("err")).find(c.said), std::string::npos)
            << ReadText(work.File("err"));
        EXPECT_FALSE(FileExists(work.File("x.wav")));
        EXPECT_TRUE(DirectoryEntries(temporary.Path().string()).empty());
    }
}

// Standard input on a terminal holds no sample: `-` is refused there.
TEST(CliTerminalTest, StandardInputOnATerminalIsRefused) {
    if (std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script(1) cannot give a pseudo-terminal here";
    TempDir work;
    TempDir streams;
    const std::string inner =
        std::string(KESTRELLE_CLI) + " convert - --from sam -o x.wav; echo status=$?";
    const std::string command = "cd " + Quoted(work.Path().string()) + " && script -qec " +
                                Quoted(inner) + " /dev/null </dev/null >" +
                                Quoted(streams.File("tty"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string tty = ReadText(streams.File("tty"));
    EXPECT_NE(tty.find("standard input, which is a terminal"), std::string::npos) << tty;
    EXPECT_NE(tty.find("status=2"), std::string::npos) << tty;
    EXPECT_TRUE(DirectoryEntries(work.Path().string()).empty());
}

}  // namespace
