// extract through the real program: every sample of a module into a folder,
// each file holding what its type keeps, the names, the checks before the
// run and a damaged module.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clirun.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> SortedEntries(const std::string& directory) {
    std::vector<std::string> names = DirectoryEntries(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> Tone(std::size_t frames, unsigned channels, int amplitude) {
    std::vector<int> values;
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            values.push_back(static_cast<int>(((i * (c + 3)) % 40) * amplitude / 40) -
                             amplitude / 2);
    return values;
}

// A song of three slots: a looped 16-bit stereo lead at volume 40, an empty
// slot, and a plain 8-bit mono kick.
fixture::S3mModule Song() {
    fixture::S3mModule song;
    song.title = "Song";
    fixture::S3mSample lead;
    lead.name = "Lead: 2/3";
    lead.flags = fixture::kSmpLoop | fixture::kSmpStereo | fixture::kSmp16Bit;
    lead.values = Tone(600, 2, 40000);
    lead.loopBegin = 100;
    lead.loopEnd = 500;
    lead.volume = 40;
    lead.c2Speed = 16574;
    fixture::S3mSample empty;
    empty.type = 0;
    fixture::S3mSample kick;
    kick.name = "kick";
    kick.values = Tone(300, 1, 200);
    kick.c2Speed = 8363;
    song.samples = {lead, empty, kick};
    return song;
}

// The same samples as the .smp files that keep them whole hold them.
Bytes LeadSmp(const std::string& dosName) {
    const fixture::S3mSample lead = Song().samples[0];
    fixture::SmpHeader header;
    header.dosName = dosName;
    header.flags = lead.flags;
    header.loopBegin = lead.loopBegin;
    header.loopEnd = lead.loopEnd;
    header.volume = lead.volume;
    header.c2Speed = lead.c2Speed;
    header.sampleName = lead.name;
    header.signTag = fixture::kSmpUnsignedTag;
    std::vector<int> planar;  // unsigned 16-bit, left run then right run
    for (unsigned c = 0; c < 2; ++c)
        for (std::size_t i = c; i < lead.values.size(); i += 2)
            planar.push_back(lead.values[i] + 32768);
    return fixture::Smp(header, fixture::Pcm16(planar));
}

Bytes KickSmp(const std::string& dosName) {
    const fixture::S3mSample kick = Song().samples[2];
    fixture::SmpHeader header;
    header.dosName = dosName;
    header.c2Speed = kick.c2Speed;
    header.sampleName = kick.name;
    return fixture::Smp(header, fixture::Pcm8(kick.values));
}

TEST(CliExtract, WritesEverySampleWithWhatItsTypeKeeps) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    ASSERT_EQ(RunCli(dir, "extract --keep-format song.s3m -o smp/"), 0);
    EXPECT_EQ(SortedEntries(dir.File("smp")),
              (std::vector<std::string>{"song-01.smp", "song-03.smp"}));
    EXPECT_EQ(ReadBytes(dir.File("smp/song-01.smp")), LeadSmp("song-01.smp"));
    EXPECT_EQ(ReadBytes(dir.File("smp/song-03.smp")), KickSmp("song-03.smp"));

    // A WAV keeps 16 bits, stereo, the loop, the volume and the name.
    ASSERT_EQ(RunCli(dir, "extract --to wav song.s3m -o wav/"), 0);
    const fixture::S3mSample lead = Song().samples[0];
    EXPECT_EQ(
        ReadBytes(dir.File("wav/song-01.wav")),
        fixture::WrittenWav(fixture::Pcm(lead.c2Speed, 16, 2), fixture::Pcm16(lead.values),
                            {.loopBegin = 100, .loopEnd = 500, .volume = 40, .name = lead.name}));

    // A plain .smp is 8-bit mono, with the same loop, volume, name and rate.
    ASSERT_EQ(RunCli(dir, "extract song.s3m -o plain/"), 0);
    const Bytes plain = ReadBytes(dir.File("plain/song-01.smp"));
    ASSERT_EQ(plain.size(), 80u + 600u);
    EXPECT_EQ(plain[31], fixture::kSmpLoop);
    EXPECT_EQ(fixture::GetLE(plain, 20, 4), 100u);
    EXPECT_EQ(fixture::GetLE(plain, 24, 4), 500u);
    EXPECT_EQ(plain[28], 40);
    EXPECT_EQ(fixture::GetLE(plain, 32, 4), 16574u);
}

TEST(CliExtract, NamesVerboseAndDroppedInstruments) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    std::string said;
    ASSERT_EQ(RunCli(dir, "extract -v --names --to sam song.s3m -o raw/", &said), 0);
    EXPECT_EQ(SortedEntries(dir.File("raw")),
              (std::vector<std::string>{"song-01-Lead_ 2_3.sam", "song-03-kick.sam"}));
    EXPECT_NE(said.find("song.s3m 1 -> raw/song-01-Lead_ 2_3.sam (narrowed 16-bit stereo to 8-bit "
                        "mono; dropped the rate 16574 Hz: give --rate 16574 to read it back; "
                        "dropped the loop (100 to 500), the volume 40 and the name \"Lead: 2/3\": "
                        "a .sam file holds no loop, volume or name)"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadBytes(dir.File("raw/song-03-kick.sam")),
              fixture::Sam(fixture::Pcm8(Song().samples[2].values)));
}

TEST(CliExtract, IsCheckedBeforeAnythingIsWritten) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    fs::create_directory(dir.Path() / "a");
    fs::copy_file(dir.File("song.s3m"), dir.File("a/song.s3m"));
    fixture::S3mModule other = Song();
    other.samples[0].name = "Pad";
    other.samples[2].name = "snare";
    fs::create_directory(dir.Path() / "b");
    WriteBytes(dir.File("b/song.s3m"), fixture::S3m(other).bytes);
    std::string said;
    // Two modules of one name would write the same files; the refusal
    // suggests what keeps them apart and nothing else: --names for samples
    // of other names (not when it is given), neither for two copies.
    const struct {
        const char* args;
        const char* advice;
    } clashes[] = {
        {"song.s3m b/song.s3m", "would both be written to out/song-01.smp; give --names\n"},
        {"song.s3m a/song.s3m",
         "would both be written to out/song-01.smp; extract these modules into folders of their "
         "own, one run each\n"},
        {"--names --folders song.s3m a/song.s3m",
         "; extract these modules into folders of their own, one run each\n"},
    };
    for (const auto& clash : clashes) {
        SCOPED_TRACE(clash.args);
        EXPECT_EQ(RunCli(dir, std::string("extract ") + clash.args + " -o out/", &said), 2);
        EXPECT_NE(said.find(clash.advice), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(dir.File("out")));
    // A folder is needed: one named without a `/` is made all the same, a
    // file or a pattern is refused; one module named twice is one module.
    EXPECT_EQ(RunCli(dir, "extract song.s3m -o song.s3m", &said), 2);
    EXPECT_NE(said.find("song.s3m is not a folder"), std::string::npos) << said;
    EXPECT_EQ(RunCli(dir, "extract song.s3m -o 'out/*.smp'", &said), 2);
    EXPECT_NE(said.find("not a pattern"), std::string::npos) << said;
    EXPECT_EQ(RunCli(dir, "extract song.s3m ./song.s3m -o out", &said), 0) << said;
    EXPECT_EQ(SortedEntries(dir.File("out")),
              (std::vector<std::string>{"song-01.smp", "song-03.smp"}));
}

// A second run into the same folder replaces the files of the first as any
// save replaces a file: its mode kept, a file with another link rewritten.
TEST(CliExtract, ExtractingAgainReplacesTheFilesItWroteBefore) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    ASSERT_EQ(RunCli(dir, "extract --keep-format song.s3m -o out/"), 0);
    ASSERT_EQ(::chmod(dir.File("out/song-01.smp").c_str(), 0600), 0);
    WriteBytes(dir.File("out/song-03.smp"), Bytes(7, 0));
    ASSERT_EQ(::link(dir.File("out/song-03.smp").c_str(), dir.File("kick.smp").c_str()), 0);
    ASSERT_EQ(RunCli(dir, "extract --keep-format song.s3m -o out/"), 0);
    EXPECT_EQ(ReadBytes(dir.File("out/song-01.smp")), LeadSmp("song-01.smp"));
    EXPECT_EQ(fs::status(dir.File("out/song-01.smp")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(dir.File("kick.smp")), KickSmp("song-03.smp"));
    EXPECT_EQ(SortedEntries(dir.File("out")),
              (std::vector<std::string>{"song-01.smp", "song-03.smp"}));
}

// A module given where a sample file is wanted, and a folder where files
// are, say what to do instead; nothing is read as raw data.
TEST(CliExtract, ModulesAndFoldersElsewherePointTheWay) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    WriteBytes(dir.File("tune.mod"),
               fixture::Mod({.title = "Tune",
                             .samples = {{.name = "bass", .values = std::vector<int>(64, 20)}}})
                   .bytes);
    fs::create_directory(dir.Path() / "lib");
    const struct {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"convert song.s3m -o song.wav", 2,
         "song.s3m is a module: kestrelle-cli extract takes its samples"},
        {"convert '*.mod' -o out/ --to wav", 2,
         "tune.mod is a module: kestrelle-cli extract takes its samples"},
        {"play tune.mod", 2, "tune.mod is a module: kestrelle-cli extract takes its samples"},
        {"extract lib song.s3m -o out/", 1, "lib is a folder: give a pattern such as 'lib/*.mod'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string said;
        EXPECT_EQ(RunCli(dir, c.args, &said), c.status);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(dir.File("song.wav")));
}

TEST(CliExtract, DamagedModuleGivesWhatItHoldsAndFails) {
    TempDir dir;
    const fixture::S3mFile song = fixture::S3m(Song());
    // The file ends inside the kick's data: 100 of its 300 frames are there.
    Bytes cut = song.bytes;
    cut.resize(song.dataAt[2] + 100);
    WriteBytes(dir.File("cut.s3m"), cut);
    WriteBytes(dir.File("junk.s3m"), PatternBytes(500));
    std::string said;
    EXPECT_EQ(RunCli(dir, "extract cut.s3m junk.s3m -o out/", &said), 1);
    EXPECT_NE(said.find("cut.s3m: sample 3 cut to 100 of 300 frames"), std::string::npos) << said;
    EXPECT_NE(said.find("junk.s3m"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(dir.File("out/cut-01.smp")).size(), 80u + 600u);
    EXPECT_EQ(ReadBytes(dir.File("out/cut-03.smp")).size(), 80u + 100u);
}

// The options of convert act on extracted samples too.
TEST(CliExtract, TakesTheQualityOptions) {
    TempDir dir;
    fixture::S3mModule song = Song();
    song.samples[2].values = Tone(70000, 1, 50);  // a quiet kick too long for ScreamTracker 3
    WriteBytes(dir.File("song.s3m"), fixture::S3m(song).bytes);
    std::string said;
    ASSERT_EQ(RunCli(dir, "extract -v --normalize --fit st3 song.s3m -o out/", &said), 0) << said;
    const Bytes kick = ReadBytes(dir.File("out/song-03.smp"));
    ASSERT_GE(kick.size(), 80u);
    EXPECT_LE(fixture::GetLE(kick, 16, 4), 64000u);
    EXPECT_LT(kick[28], 64);  // the level the normalising added, given back
    EXPECT_NE(said.find("to fit 64,000 bytes"), std::string::npos) << said;
    EXPECT_EQ(RunCli(dir, "extract --fit st3 --to wav song.s3m -o wav/"), 2);
}

// The edits act on every sample on its way out, as on a converted file.
TEST(CliExtract, TakesTheEdits) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    std::string said;
    ASSERT_EQ(RunCli(dir,
                     "extract -v --to wav --trim 50:150 --channel left --volume 20 song.s3m "
                     "-o out",
                     &said),
              0)
        << said;
    EXPECT_NE(said.find("song.s3m 1 -> out/song-01.wav (the loop 100 to 500 moved to 50 to 100 "
                        "by --trim)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("song.s3m 3 -> out/song-03.wav (--channel: the sample has one channel)"),
              std::string::npos)
        << said;
    const fixture::S3mSample lead = Song().samples[0];
    std::vector<int> left;
    for (std::size_t i = 50; i < 150; ++i) left.push_back(lead.values[2 * i]);
    EXPECT_EQ(
        ReadBytes(dir.File("out/song-01.wav")),
        fixture::WrittenWav(fixture::Pcm(lead.c2Speed, 16, 1), fixture::Pcm16(left),
                            {.loopBegin = 50, .loopEnd = 100, .volume = 20, .name = lead.name}));
}

TEST(CliExtract, InfoListsAModuleAndItsSamples) {
    TempDir dir;
    WriteBytes(dir.File("song.s3m"), fixture::S3m(Song()).bytes);
    std::string json;
    ASSERT_EQ(RunCli(dir, "info --json song.s3m", &json), 0);
    EXPECT_EQ(
        json,
        "[\n  {\"file\": \"song.s3m\", \"type\": \"module\", \"format\": \"S3M "
        "(ScreamTracker 3)\", \"title\": \"Song\", \"sample_slots\": 3, \"samples\": "
        "[{\"number\": 1, \"name\": \"Lead: 2/3\", \"frames\": 600, \"bits\": 16, "
        "\"channels\": 2, \"sample_rate\": 16574, \"loop_begin\": 100, \"loop_end\": 500, "
        "\"volume\": 40}, {\"number\": 2, \"name\": \"\", \"frames\": 0}, {\"number\": 3, "
        "\"name\": \"kick\", \"frames\": 300, \"bits\": 8, \"channels\": 1, "
        "\"sample_rate\": 8363, \"loop_begin\": null, \"loop_end\": null, \"volume\": 64}]}\n]\n");
    std::string text;
    ASSERT_EQ(RunCli(dir, "info song.s3m", &text), 0);
    EXPECT_NE(text.find("  sample 1:          \"Lead: 2/3\", 600 frames, 16-bit stereo, 16574 Hz, "
                        "loop 100 to 500, volume 40\n"),
              std::string::npos)
        << text;

    // A MOD's unused slots share a line; one whose name carries a message
    // keeps its own, and a single blank slot is listed as it is.
    fixture::ModModule mod;
    mod.title = "Tail";
    mod.samples.resize(5);
    mod.samples[0].name = "Bass";
    mod.samples[0].values.assign(64, 20);
    mod.samples[2].name = "by someone";
    WriteBytes(dir.File("tail.mod"), fixture::Mod(mod).bytes);
    ASSERT_EQ(RunCli(dir, "info tail.mod", &text), 0);
    EXPECT_NE(text.find("  sample 2:          \"\", 0 frames (empty)\n"
                        "  sample 3:          \"by someone\", 0 frames (empty)\n"
                        "  samples 4 to 31:   empty\n"),
              std::string::npos)
        << text;
}

struct SndfileLoop {
    int mode;
    unsigned start, end;  // the end is the frame after, as ours
    friend bool operator==(const SndfileLoop&, const SndfileLoop&) = default;
};

// The loops libsndfile reads from a WAV, and its frames.
std::vector<SndfileLoop> SndfileLoops(const std::string& path, sf_count_t* frames = nullptr) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    std::vector<SndfileLoop> loops;
    if (file == nullptr) return loops;
    if (frames) *frames = info.frames;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        for (int i = 0; i < instrument.loop_count; ++i)
            loops.push_back(
                {instrument.loops[i].mode, instrument.loops[i].start, instrument.loops[i].end});
    sf_close(file);
    return loops;
}

// An IT sample's loop and sustain loop, both ping-pong, go into a WAV as two
// loops (the sustain loop first); a .smp made of that WAV holds the loop
// unrolled (the sustain loop dropped, -v says both), and the WAV made of the
// .smp one forward loop over the unrolled frames. A sample with a sustain
// loop alone gets it as the .smp's loop. libsndfile reads every WAV.
TEST(CliExtract, SustainAndPingPongLoopsSurviveItToWavToSmpToWav) {
    TempDir dir;
    fixture::ItModule it;
    it.title = "loops";
    it.samples = {
        {.name = "both",
         .values = Tone(1000, 1, 200),
         .loop = fixture::ItLoop{200, 800, true},
         .sustain = fixture::ItLoop{10, 100, true}},
        {.name = "sustained", .values = Tone(500, 1, 200), .sustain = fixture::ItLoop{50, 450}}};
    WriteBytes(dir.File("song.it"), fixture::It(it).bytes);
    ASSERT_EQ(RunCli(dir, "extract --to wav song.it -o wav/"), 0);
    EXPECT_EQ(SndfileLoops(dir.File("wav/song-01.wav")),
              (std::vector<SndfileLoop>{{SF_LOOP_ALTERNATING, 10, 100},
                                        {SF_LOOP_ALTERNATING, 200, 800}}));
    EXPECT_EQ(SndfileLoops(dir.File("wav/song-02.wav")),
              (std::vector<SndfileLoop>{{SF_LOOP_FORWARD, 50, 450}}));

    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v wav/song-01.wav wav/song-02.wav -o smp/ --to smp", &said), 0)
        << said;
    EXPECT_NE(said.find("dropped the sustain loop (10 to 100): a .smp holds one loop"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the ping-pong loop (200 to 800) was unrolled into a forward loop (200 "
                        "to 1400)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the sustain loop (50 to 450) became the loop"), std::string::npos) << said;

    ASSERT_EQ(RunCli(dir, "convert smp/song-01.smp smp/song-02.smp -o back/ --to wav"), 0);
    sf_count_t frames = 0;
    EXPECT_EQ(SndfileLoops(dir.File("back/song-01.wav"), &frames),
              (std::vector<SndfileLoop>{{SF_LOOP_FORWARD, 200, 1400}}));
    EXPECT_EQ(frames, 1600);
    EXPECT_EQ(SndfileLoops(dir.File("back/song-02.wav"), &frames),
              (std::vector<SndfileLoop>{{SF_LOOP_FORWARD, 50, 450}}));
    EXPECT_EQ(frames, 500);
}

// With --fit st3 the unrolled loop counts in the 64,000 bytes: a sample of
// 40,000 frames whose ping-pong loop of 30,000 unrolls to 70,000 is
// resampled to fit, its loop with it.
TEST(CliExtract, AFitToScreamTracker3FitsTheUnrolledLoop) {
    TempDir dir;
    fixture::ItModule it;
    it.samples = {{.values = Tone(40000, 1, 200),
                   .loop = fixture::ItLoop{10000, 40000, true},
                   .c5Speed = 22050}};
    WriteBytes(dir.File("long.it"), fixture::It(it).bytes);
    ASSERT_EQ(RunCli(dir, "extract --fit st3 long.it -o fit/"), 0);
    const Bytes smp = ReadBytes(dir.File("fit/long-01.smp"));
    ASSERT_GE(smp.size(), 80u);
    const std::uint32_t length = fixture::GetLE(smp, 16, 4);
    EXPECT_LE(smp.size() - 80, 64000u);
    EXPECT_GT(length, 40000u);  // more than the sample before unrolling
    EXPECT_EQ(length, smp.size() - 80);
    EXPECT_EQ(smp[31] & fixture::kSmpLoop, fixture::kSmpLoop);
    // The loop still runs to the end, over a little more than six sevenths.
    EXPECT_EQ(fixture::GetLE(smp, 24, 4), length);
    EXPECT_NEAR(fixture::GetLE(smp, 20, 4), length / 7.0, 2);
}

// A C2 speed that no WAV reader opens (0, or past what a signed 32-bit rate
// holds) is refused for a WAV with the reason, and nothing is written for
// it; the other samples go on, and a .smp keeps every speed as its header
// holds it.
TEST(CliExtract, RatesNoWavReaderOpensAreRefusedForWavsAndKeptInSmps) {
    fixture::S3mModule song;
    song.title = "Rates";
    for (const std::uint32_t speed : {0u, 2147483647u, 2147483648u, 3000000000u}) {
        fixture::S3mSample sample;
        sample.values = Tone(50, 1, 200);
        sample.c2Speed = speed;
        song.samples.push_back(sample);
    }
    TempDir dir;
    WriteBytes(dir.File("rates.s3m"), fixture::S3m(song).bytes);
    std::string said;
    EXPECT_EQ(RunCli(dir, "extract --to wav rates.s3m -o wav/", &said), 1);
    EXPECT_EQ(SortedEntries(dir.File("wav")), std::vector<std::string>{"rates-02.wav"});
    EXPECT_EQ(fixture::GetLE(ReadBytes(dir.File("wav/rates-02.wav")), 24, 4), 2147483647u);
    for (const char* refused :
         {"rates-01.wav: a WAV file of 0 Hz", "rates-03.wav: a WAV file of 2147483648 Hz",
          "rates-04.wav: a WAV file of 3000000000 Hz"})
        EXPECT_NE(said.find(std::string(refused) +
                            " would open nowhere: WAV readers take 1 to 2147483647 Hz"),
                  std::string::npos)
            << said;

    ASSERT_EQ(RunCli(dir, "extract rates.s3m -o smp/"), 0);
    const std::uint32_t speeds[] = {0u, 2147483647u, 2147483648u, 3000000000u};
    for (int i = 0; i < 4; ++i) {
        const Bytes smp = ReadBytes(dir.File("smp/rates-0" + std::to_string(i + 1) + ".smp"));
        ASSERT_GE(smp.size(), 80u);
        EXPECT_EQ(fixture::GetLE(smp, 32, 4), speeds[i]);
    }
}

// Modules of one name and different extensions are kept apart by their
// whole file names, in one folder and with --folders in one each; a module
// named twice is extracted once, with a note; each .smp has a DOS name of
// its own.
TEST(CliExtract, ModulesOfOneNameAreKeptApartAndFoldersHoldOneModuleEach) {
    TempDir dir;
    fixture::ItModule it;
    it.samples = {{.values = Tone(50, 1, 200)}, {.values = Tone(60, 1, 200)}};
    WriteBytes(dir.File("song.it"), fixture::It(it).bytes);
    fixture::XmModule xm;
    xm.instruments = {{"lead", {{.values = Tone(70, 1, 200)}}}};
    WriteBytes(dir.File("song.xm"), fixture::Xm(xm).bytes);
    std::string said;
    ASSERT_EQ(RunCli(dir, "extract song.it song.xm ./song.it -o out/", &said), 0) << said;
    EXPECT_NE(said.find("./song.it names the same file as song.it: it is extracted once"),
              std::string::npos)
        << said;
    EXPECT_EQ(SortedEntries(dir.File("out")),
              (std::vector<std::string>{"song-it-01.smp", "song-it-02.smp", "song-xm-01.smp"}));
    // 8.3: "song-it-" and the number would be ten characters.
    EXPECT_EQ(fixture::Slice(ReadBytes(dir.File("out/song-it-02.smp")), 1, 12),
              fixture::Cat({fixture::Text("song-i02.smp")}));

    ASSERT_EQ(RunCli(dir, "extract --folders --to wav song.it song.xm -o folders/"), 0);
    EXPECT_EQ(SortedEntries(dir.File("folders")), (std::vector<std::string>{"song-it", "song-xm"}));
    EXPECT_EQ(SortedEntries(dir.File("folders/song-it")),
              (std::vector<std::string>{"song-it-01.wav", "song-it-02.wav"}));
}

// Two samples of one module that a link already in the folder makes one
// file (a symbolic link from one's name to the other's, or a hard link) are
// refused as two modules' are, before anything is written.
TEST(CliExtract, TwoSamplesOntoOneFileThroughALinkAreRefused) {
    TempDir dir;
    fixture::ItModule it;
    it.samples = {{.values = Tone(50, 1, 200)}, {.values = Tone(60, 1, 200)}};
    WriteBytes(dir.File("mk.it"), fixture::It(it).bytes);
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const std::string out = hard ? "hard" : "soft";
        fs::create_directory(dir.File(out));
        WriteBytes(dir.File(out + "/mk-02.smp"), {1, 2, 3});
        if (hard)
            fs::create_hard_link(dir.File(out + "/mk-02.smp"), dir.File(out + "/mk-01.smp"));
        else
            fs::create_symlink("mk-02.smp", dir.File(out + "/mk-01.smp"));
        std::string said;
        EXPECT_EQ(RunCli(dir, "extract -v mk.it -o " + out + "/", &said), 2) << said;
        EXPECT_NE(said.find("which are one file"), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(dir.File(out + "/mk-02.smp")), (Bytes{1, 2, 3}));
    }
}

// --names on an IT whose sample names are credits takes the names of the
// instruments that play them, and -v says so.
TEST(CliExtract, NamesOfAnItComeFromItsInstrumentsWhereTheSamplesHoldText) {
    TempDir dir;
    fixture::ItModule it;
    it.samples = {{.name = "written and tracked by", .values = Tone(50, 1, 200)},
                  {.name = "snare", .values = Tone(50, 1, 200)}};
    it.instruments = {{"Grand Piano", {1}}, {"Drums", {2}}};
    WriteBytes(dir.File("credits.it"), fixture::It(it).bytes);
    std::string said;
    ASSERT_EQ(RunCli(dir, "extract -v --names credits.it -o out/", &said), 0) << said;
    EXPECT_EQ(SortedEntries(dir.File("out")),
              (std::vector<std::string>{"credits-01-Grand Piano.smp", "credits-02-snare.smp"}));
    EXPECT_NE(said.find("named for its instrument \"Grand Piano\": the sample's name \"written "
                        "and tracked by\" reads as text"),
              std::string::npos)
        << said;
}

}  // namespace
