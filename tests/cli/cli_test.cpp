// kestrelle-cli as a user runs it: the real program in a fresh directory of
// small sample files. Each row of the table is one command line with the exit
// status, the files that must appear (decoded here by hand, byte for byte) and
// what the two streams must say. Every row also proves that no other file was
// written and that no source was touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The in-memory (unsigned) sample bytes of each fixture.
const Bytes kDrum = PatternBytes(300, 1);  // drum.sam
const Bytes kBass = PatternBytes(211, 2);  // bass.sam, and take.raw
const Bytes kTone = PatternBytes(333, 3);  // tone.wav at 22050
const Bytes kLead = PatternBytes(250, 4);  // lead.smp with header, C2 speed 16000
const Bytes kLoop = PatternBytes(77, 5);   // loop.smp without header
const Bytes kRaw = PatternBytes(120, 6);   // raw.smp without header

void PutLE(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE(const Bytes& bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
}

void PutText(Bytes& bytes, std::size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes SamFile(const Bytes& data) {
    Bytes file = data;
    for (auto& b : file) b ^= 0x80;
    return file;
}

Bytes WavFile(const Bytes& data, std::uint32_t rate) {
    Bytes file(44);
    PutText(file, 0, "RIFF");
    PutLE(file, 4, static_cast<std::uint32_t>(36 + data.size()), 4);
    PutText(file, 8, "WAVEfmt ");
    PutLE(file, 16, 16, 4);
    PutLE(file, 20, 1, 2);  // PCM
    PutLE(file, 22, 1, 2);  // mono
    PutLE(file, 24, rate, 4);
    PutLE(file, 28, rate, 4);
    PutLE(file, 32, 1, 2);
    PutLE(file, 34, 8, 2);
    PutText(file, 36, "data");
    PutLE(file, 40, static_cast<std::uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes SmpFile(const Bytes& data, std::uint16_t c2Speed) {
    Bytes file(80);
    file[0] = 1;
    PutText(file, 1, "LEAD.SMP");
    PutLE(file, 16, static_cast<std::uint32_t>(data.size()), 4);
    file[28] = 64;
    PutLE(file, 32, c2Speed, 2);
    PutText(file, 48, "Lead guitar");
    PutText(file, 76, "SCRS");
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// lead.smp's data under a header that declares 150 bytes more than follow.
Bytes OverlongSmpFile() {
    Bytes file = SmpFile(kLead, 16000);
    PutLE(file, 16, static_cast<std::uint32_t>(kLead.size() + 150), 4);
    return file;
}

const std::map<std::string, Bytes>& Fixtures() {
    static const std::map<std::string, Bytes> fixtures = {
        {"drum.sam", SamFile(kDrum)},
        {"bass.sam", SamFile(kBass)},
        {"take.raw", SamFile(kBass)},
        {"tone.wav", WavFile(kTone, 22050)},
        {"lead.smp", SmpFile(kLead, 16000)},
        {"loop.smp", kLoop},
        {"raw.smp", kRaw},
        {"long.bin", OverlongSmpFile()},  // no .smp extension: kept out of the batches
        {"bad.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}},
        {"notes.txt", {'h', 'i'}},
    };
    return fixtures;
}

enum class TKind { kWav, kSam, kSmp };

struct TWritten {
    std::string path;  // relative to the run's directory
    TKind kind;
    const Bytes* data;
    std::uint16_t rate = 0;  // of a .wav or .smp
};

struct TCliRun {
    std::string name;
    std::vector<std::string> args;
    int exitStatus;
    std::vector<TWritten> written = {};  // exactly the files that must appear
    std::vector<std::string> stdoutHas = {};
    std::vector<std::string> stderrHas = {};
    std::vector<std::string> stderrLacks = {};
    std::string input = {};  // standard input: never a terminal
};

void PrintTo(const TCliRun& run, std::ostream* out) { *out << run.name; }

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void ExpectFileHolds(const std::string& path, const TWritten& expected) {
    const Bytes file = ReadBytes(path);
    switch (expected.kind) {
        case TKind::kSam:
            EXPECT_EQ(file, SamFile(*expected.data));
            break;
        case TKind::kWav:
            ASSERT_GE(file.size(), 44u);
            EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
            EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
            EXPECT_EQ(GetLE(file, 20, 2), 1u);  // PCM
            EXPECT_EQ(GetLE(file, 22, 2), 1u);  // mono
            EXPECT_EQ(GetLE(file, 24, 4), expected.rate);
            EXPECT_EQ(GetLE(file, 34, 2), 8u);
            EXPECT_EQ(GetLE(file, 40, 4), expected.data->size());
            EXPECT_EQ(Bytes(file.begin() + 44, file.end()), *expected.data);
            break;
        case TKind::kSmp:
            ASSERT_GE(file.size(), 80u);
            EXPECT_EQ(std::string(file.begin() + 76, file.begin() + 80), "SCRS");
            EXPECT_EQ(GetLE(file, 16, 4), expected.data->size());
            EXPECT_EQ(GetLE(file, 32, 2), expected.rate);
            EXPECT_EQ(Bytes(file.begin() + 80, file.end()), *expected.data);
            break;
    }
}

class CliRunTest : public ::testing::TestWithParam<TCliRun> {};

TEST_P(CliRunTest, ExitStatusFilesAndMessages) {
    const TCliRun& run = GetParam();
    TempDir work;
    TempDir streams;  // outside the work directory, so the listing stays clean
    for (const auto& [name, bytes] : Fixtures()) WriteBytes(work.File(name), bytes);
    fs::create_directory(work.Path() / "out");
    WriteBytes(streams.File("in"), Bytes(run.input.begin(), run.input.end()));
    const std::vector<std::string> before = ListFiles(work.Path());

    // Playback goes to a file sink, so no sound card is needed.
    std::string command = "cd " + Quoted(work.Path().string()) +
                          " && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null"
                          " SDL_DISKAUDIODELAY=1 " KESTRELLE_CLI;
    for (const std::string& arg : run.args) command += " " + Quoted(arg);
    command += " <" + Quoted(streams.File("in")) + " >" + Quoted(streams.File("out")) + " 2>" +
               Quoted(streams.File("err"));
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    const std::string out = ReadText(streams.File("out"));
    const std::string err = ReadText(streams.File("err"));
    SCOPED_TRACE("stdout:\n" + out + "stderr:\n" + err);

    EXPECT_EQ(WEXITSTATUS(status), run.exitStatus);
    for (const auto& text : run.stdoutHas) EXPECT_NE(out.find(text), std::string::npos) << text;
    for (const auto& text : run.stderrHas) EXPECT_NE(err.find(text), std::string::npos) << text;
    for (const auto& text : run.stderrLacks) EXPECT_EQ(err.find(text), std::string::npos) << text;
    // Escape sequences from file names must not reach a terminal.
    for (const std::string& stream : {out, err})
        EXPECT_EQ(stream.find_first_of(std::string("\x1b\x07\x9b", 3)), std::string::npos);
    if (run.exitStatus == 2) {
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Try 'kestrelle-cli --help'"), std::string::npos);
    }

    std::vector<std::string> expected = before;
    for (const TWritten& file : run.written) expected.push_back(file.path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFiles(work.Path()), expected);
    for (const TWritten& file : run.written) {
        SCOPED_TRACE(file.path);
        if (FileExists(work.File(file.path))) ExpectFileHolds(work.File(file.path), file);
    }
    for (const auto& [name, bytes] : Fixtures())
        EXPECT_EQ(ReadBytes(work.File(name)), bytes) << name;
}

// One row per line where it fits: the table reads better than the layout the
// formatter would give it.
// clang-format off
std::vector<TCliRun> Runs() {
    using K = TKind;
    std::vector<TCliRun> runs = {
        // Every type pair, types from the extensions.
        {"SamToWavAtGivenRate", {"convert", "drum.sam", "-o", "drum.wav", "--rate", "44100"}, 0,
         {{"drum.wav", K::kWav, &kDrum, 44100}}},
        {"SamToSmpAtDefaultRate", {"convert", "drum.sam", "-o", "drum.smp"}, 0,
         {{"drum.smp", K::kSmp, &kDrum, 11025}}},
        {"WavToSam", {"convert", "tone.wav", "-o", "tone.sam"}, 0, {{"tone.sam", K::kSam, &kTone}}},
        {"WavToSmpKeepsRate", {"convert", "tone.wav", "-o", "tone.smp"}, 0,
         {{"tone.smp", K::kSmp, &kTone, 22050}}},
        {"SmpToWavKeepsC2Speed", {"convert", "lead.smp", "-o", "lead.wav"}, 0,
         {{"lead.wav", K::kWav, &kLead, 16000}}},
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
         {{"take.bin", K::kSmp, &kBass, 11025}}},
        {"BatchGoesOnAfterFailedSource", {"convert", "*.wav", "-o", "out/*.sam"}, 1,
         {{"out/tone.sam", K::kSam, &kTone}}, {}, {"kestrelle-cli: bad.wav is not a .WAV file.\n"}},
        {"UnwritableDestinationFails", {"convert", "drum.sam", "-o", "nodir/drum.wav"}, 1, {}, {},
         {"Error writing file nodir/drum.wav."}},
        {"MissingSourceSaysSo", {"convert", "nothere.sam", "-o", "x.wav"}, 1, {}, {},
         {"no file matches nothere.sam"}},

        // A .smp without header.
        {"HeaderlessAlwaysLoadsRawAtRate",
         {"convert", "--headerless", "always", "raw.smp", "-o", "raw.wav", "--rate", "8000"}, 0,
         {{"raw.wav", K::kWav, &kRaw, 8000}}},
        {"HeaderlessNeverNamesEverySkippedFile",
         {"convert", "--headerless=never", "*.smp", "-o", "out/*.wav"}, 1,
         {{"out/lead.wav", K::kWav, &kLead, 16000}}, {},
         {"skipped loop.smp", "skipped raw.smp"}},
        {"HeaderlessDefaultsToNeverWithoutTerminal", {"convert", "raw.smp", "-o", "raw.wav"}, 1, {},
         {}, {"skipped raw.smp"}, {"Load anyway?"}},
        {"HeaderlessAskAlwaysIsAskedOnce",
         {"convert", "--headerless", "ask", "*.smp", "-o", "out/*.sam"}, 0,
         {{"out/lead.sam", K::kSam, &kLead},
          {"out/loop.sam", K::kSam, &kLoop},
          {"out/raw.sam", K::kSam, &kRaw}},
         {}, {"loop.smp has no .SMP header. Load anyway?"}, {"raw.smp has no .SMP header"},
         "always\n"},
        {"HeaderlessAskTakesEachAnswerAndRepeatsOnNonsense",
         {"convert", "--headerless", "ask", "*.smp", "-o", "out/*.sam"}, 1,
         {{"out/lead.sam", K::kSam, &kLead}, {"out/loop.sam", K::kSam, &kLoop}},
         {}, {"skipped raw.smp"}, {"skipped loop.smp"}, "maybe\nY\nn\n"},
        {"HeaderlessAskWithoutAnswerLoadsNothing",
         {"convert", "--headerless", "ask", "raw.smp", "-o", "raw.sam"}, 1, {}, {},
         {"Load anyway?", "skipped raw.smp"}},

        // Slips refused before anything is written.
        {"ManySourcesIntoOneFileRefused", {"convert", "*.sam", "-o", "all.wav"}, 2, {}, {},
         {"matches 2 files"}},
        {"WildcardOnlyInDestinationDirectoryRefused", {"convert", "*.sam", "-o", "ou?/all.wav"}, 2},
        {"WildcardDestinationSharedBySourcesRefused", {"convert", "*.smp", "-o", "out/?.wav"}, 2, {},
         {}, {"lead.smp and loop.smp would both be written to out/l.wav"}},
        {"NoCommand", {}, 2},
        {"UnknownCommand", {"transmogrify", "drum.sam"}, 2, {}, {}, {"unknown command"}},
        {"UnknownLongOption", {"convert", "--bogus", "drum.sam", "-o", "x.wav"}, 2, {}, {},
         {"--bogus"}},
        {"UnknownShortOption", {"convert", "-x", "drum.sam", "-o", "x.wav"}, 2, {}, {}, {"-x"}},
        {"OptionOfAnotherCommand", {"info", "--from", "sam", "drum.sam"}, 2},
        {"MissingDestination", {"convert", "drum.sam"}, 2, {}, {}, {"-o DEST"}},
        {"MissingSource", {"convert", "-o", "x.wav"}, 2},
        {"TwoSources", {"convert", "drum.sam", "bass.sam", "-o", "x.wav"}, 2},
        {"OptionWithoutValue", {"convert", "drum.sam", "-o", "x.wav", "--rate"}, 2, {}, {},
         {"needs a value"}},
        {"UnknownDestinationExtension", {"convert", "drum.sam", "-o", "drum.mp3"}, 2, {}, {},
         {"--to"}},
        {"SourceWithoutExtension", {"convert", "*", "-o", "out/*.wav"}, 2, {}, {}, {"--from"}},
        {"UnknownTypeName", {"convert", "--from", "flac", "drum.sam", "-o", "x.wav"}, 2},
        {"UnknownHeaderlessMode", {"convert", "--headerless", "maybe", "raw.smp", "-o", "x.wav"},
         2},
        {"SameTypeOnBothSides", {"convert", "drum.sam", "-o", "copy.sam"}, 2},
        {"PlayWithoutFile", {"play"}, 2},
        {"PlayTwoFiles", {"play", "drum.sam", "bass.sam"}, 2},
        {"InfoWithoutFile", {"info"}, 2},
        {"InfoUnknownTypeBeforeAnyOutput", {"info", "tone.wav", "notes.txt"}, 2},

        {"Help", {"--help"}, 0, {}, {"Usage: kestrelle-cli convert", "--headerless"}},
        {"CommandHelp", {"convert", "--help"}, 0, {}, {"Usage: kestrelle-cli convert"}},
        {"Version", {"--version"}, 0, {}, {"kestrelle-cli " KESTRELLE_VERSION "\n"}},

        // info
        {"InfoShowsEachFormatsFields",
         {"info", "tone.wav", "lead.smp", "drum.sam", "loop.smp", "--rate", "6000"}, 0, {},
         {"tone.wav\n", "22050 Hz", "333\n", "(PCM)", "lead.smp\n", "16000 Hz", "250\n",
          "Lead guitar\n", "LEAD.SMP\n", "drum.sam\n", "6000 Hz", "300\n", "0.050 s",
          "loop.smp\n", "77\n", "none"},
         {}, {"Load anyway?"}},
        {"InfoTypeOptionOverridesExtension", {"info", "--type", "sam", "take.raw"}, 0, {},
         {"take.raw\n", "211\n"}},
        {"InfoShowsHeaderLengthBeyondFileEnd", {"info", "--type", "smp", "long.bin"}, 0, {},
         {"400 (by the header; the file holds only 250)\n"}},
        {"InfoReportsLoadErrorsAndGoesOn", {"info", "nothere.wav", "bad.wav", "tone.wav"}, 1, {},
         {"tone.wav\n"}, {"Error opening file nothere.wav.", "bad.wav is not a .WAV file."}},

        // play: the file as it stands, no wildcard expanded.
        {"PlayOneFile", {"play", "--type", "sam", "--rate", "8000", "take.raw"}, 0},
        {"PlayMissingFileFails", {"play", "*.wav"}, 1, {}, {}, {"Error opening file *.wav."}},
        {"PlayHeaderlessNeverSkips", {"play", "raw.smp"}, 1, {}, {}, {"skipped raw.smp"}},

        // Control characters in names are shown as '?' on every line that
        // carries a name: -v lines, our notes, library errors, usage errors.
        {"ControlCharactersHiddenInVerboseLine", {"convert", "-v", "drum.sam", "-o", "\x1b[2J.wav"},
         0, {{"\x1b[2J.wav", K::kWav, &kDrum, 11025}}, {"drum.sam -> ?[2J.wav\n"}},
        {"ControlCharactersHiddenInNote", {"convert", "\x1b[31mgone.sam", "-o", "x.wav"}, 1, {}, {},
         {"no file matches ?[31mgone.sam"}},
        {"ControlCharactersHiddenInLibraryError", {"info", "\x1b]0;title\x07.wav"}, 1, {}, {},
         {"Error opening file ?]0;title?.wav."}},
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

bool HoldsTemporaryFile(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".kestrelle-", 0) == 0) return true;
    return false;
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
        pid_t child = 0;
        const int spawned =
            ::posix_spawn(&child, KESTRELLE_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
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

}  // namespace
