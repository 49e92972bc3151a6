#include "sound/modules/xmpmodule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "sound/modules/mod.h"
#include "sound/modules/modulereaders.h"
#include "sound/modules/s3m.h"
#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::Pcm16;
using fixture::Pcm8;

std::vector<int> Ramp8(std::size_t count, int seed) {
    std::vector<int> values;
    for (std::size_t j = 0; j < count; ++j)
        values.push_back(static_cast<int>((seed * 13 + j * 7) % 256) - 128);
    return values;
}

std::vector<int> Ramp16(std::size_t count, int seed) {
    std::vector<int> values;
    for (std::size_t j = 0; j < count; ++j)
        values.push_back(static_cast<int>((seed * 4099 + j * 1237) % 65536) - 32768);
    return values;
}

double Cents(double rate, double reference) { return 1200 * std::log2(rate / reference); }

// A libxmp before 4.6 overwrites what follows a loop end, so the reader
// leaves it out; later ones keep it.
bool LibxmpKeepsLoopTails() { return XmpLibraryVersion() >= 0x040600; }

std::uint64_t KeptFrames(std::size_t frames, const std::optional<TSampleLoop>& loop) {
    return loop && !LibxmpKeepsLoopTails() ? std::min<std::uint64_t>(frames, loop->end) : frames;
}

// FastTracker 2's instruments hold their samples; libxmp numbers them one
// after the other, and an instrument without samples takes no number. The
// rate of each is FastTracker's for C-4: 8363 Hz moved by the relative note
// and the finetune (128ths of a semitone).
TEST(XmpModules, ReadAnXMWithItsLoopsVolumesAndRates) {
    const fixture::XmSample lead8{.name = "lead 8-bit",
                                  .values = Ramp8(40, 1),
                                  .loopStart = 4,
                                  .loopLength = 20,
                                  .loopType = 1,
                                  .volume = 50};
    const fixture::XmSample lead16{.name = "lead 16-bit",
                                   .sixteenBit = true,
                                   .values = Ramp16(30, 2),
                                   .loopStart = 10,
                                   .loopLength = 20,
                                   .loopType = 2,
                                   .finetune = -50,
                                   .relativeNote = 12};
    const fixture::XmSample pad{
        .values = Ramp8(25, 3), .volume = 32, .finetune = 100, .relativeNote = -7};
    const fixture::XmSample tail{.name = "tail",
                                 .sixteenBit = true,
                                 .values = Ramp16(40, 4),
                                 .loopStart = 5,
                                 .loopLength = 20,
                                 .loopType = 2,
                                 .volume = 10,
                                 .finetune = 127,
                                 .relativeNote = -30};
    // Of an instrument that holds two samples, neither lends one its name.
    const fixture::XmSample unnamed{.values = Ramp8(12, 5)};
    const fixture::XmSample oneOver{
        .name = "one over", .values = Ramp8(21, 6), .loopLength = 20, .loopType = 1};
    fixture::XmModule source;
    source.title = "xm song";
    source.instruments = {{"lead", {lead8, lead16}}, {"silence", {}},           {"pad", {pad}},
                          {"bell", {tail}},          {"duo", {unnamed, lead8}}, {"end", {oneOver}}};

    TempDir dir;
    WriteBytes(dir.File("song.xm"), fixture::Xm(source).bytes);
    auto module = ReadXmpModule(dir.File("song.xm"));
    const TModuleListing& listing = module->Listing();
    EXPECT_NE(listing.format.find("XM"), std::string::npos) << listing.format;
    EXPECT_EQ(listing.title, "xm song");
    EXPECT_FALSE(listing.IsDamaged());
    ASSERT_EQ(listing.samples.size(), 7u);

    const struct {
        const fixture::XmSample& source;
        std::string name;  // the sample's, or its instrument's where it has none
        std::optional<TSampleLoop> loop;
    } expected[] = {
        {lead8, "lead 8-bit", Loop(4, 24)},
        {lead16, "lead 16-bit", Loop(10, 30, TLoopKind::kPingPong)},
        {pad, "pad", std::nullopt},
        {tail, "tail", Loop(5, 25, TLoopKind::kPingPong)},
        {unnamed, "", std::nullopt},
        {lead8, "lead 8-bit", Loop(4, 24)},
        {oneOver, "one over", Loop(0, 20)},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const TModuleSample& sample = listing.samples[i];
        const fixture::XmSample& from = expected[i].source;
        EXPECT_EQ(sample.number, i + 1);
        EXPECT_EQ(sample.description.name, expected[i].name);
        EXPECT_EQ(sample.description.bits, from.sixteenBit ? 16 : 8);
        EXPECT_EQ(sample.description.channels, 1);
        EXPECT_EQ(sample.description.volume, from.volume);
        EXPECT_EQ(sample.description.loop, expected[i].loop);
        const double rate = 8363 * std::exp2((from.relativeNote + from.finetune / 128.0) / 12);
        EXPECT_LE(std::abs(Cents(sample.description.rate, rate)), 1.0) << sample.description.rate;
        ASSERT_EQ(sample.frames, KeptFrames(from.values.size(), expected[i].loop));
        const std::uint64_t lost = from.values.size() - sample.frames;
        EXPECT_EQ(sample.remarks,
                  lost == 0 ? std::vector<std::string>{}
                            : std::vector<std::string>{
                                  "sample " + std::to_string(i + 1) + " loses the " +
                                  std::to_string(lost) +
                                  " frames after its loop end: libxmp before 4.6 overwrites them"});
        const std::vector<int> kept(from.values.begin(), from.values.begin() + sample.frames);
        EXPECT_EQ(SampleData(*module, i), from.sixteenBit ? Pcm16(kept) : Pcm8(kept));
    }
}

// Impulse Tracker's samples carry their own C5 speed, which comes back
// within a cent; stored and compressed data (8 and 16 bits, over more than
// one block), signed and unsigned, come out byte for byte.
TEST(XmpModules, ReadAnITWithCompressedSamplesAndItsC5Speeds) {
    using fixture::ItLoop;
    using fixture::ItStorage;
    const fixture::ItSample looped{.name = "it8 looped",
                                   .values = Ramp8(30, 1),
                                   .loop = ItLoop{3, 17},
                                   .volume = 40,
                                   .c5Speed = 22050};
    const fixture::ItSample unsignedWide{.name = "it16 unsigned",
                                         .sixteenBit = true,
                                         .isSigned = false,
                                         .values = Ramp16(50, 2),
                                         .c5Speed = 44100};
    const fixture::ItSample packed8{.name = "it8 compressed",
                                    .storage = ItStorage::kIt214,
                                    .values = Ramp8(40000, 3),
                                    .loop = ItLoop{100, 39000},
                                    .volume = 20,
                                    .c5Speed = 11025};
    const fixture::ItSample packed16{.name = "it16 compressed",
                                     .sixteenBit = true,
                                     .storage = ItStorage::kIt214,
                                     .values = Ramp16(20000, 4),
                                     .loop = ItLoop{0, 20000, true},
                                     .c5Speed = 8000};
    const fixture::ItSample odd{
        .name = "odd speed", .values = Ramp8(9, 5), .volume = 1, .c5Speed = 33452};
    const fixture::ItSample empty{};
    fixture::ItModule source;
    source.title = "it song";
    source.samples = {looped, unsignedWide, packed8, packed16, odd, empty};

    TempDir dir;
    WriteBytes(dir.File("song.it"), fixture::It(source).bytes);
    auto module = ReadXmpModule(dir.File("song.it"));
    const TModuleListing& listing = module->Listing();
    EXPECT_NE(listing.format.find("IT"), std::string::npos) << listing.format;
    EXPECT_EQ(listing.title, "it song");
    EXPECT_FALSE(listing.IsDamaged());
    ASSERT_EQ(listing.samples.size(), source.samples.size());
    const std::optional<TSampleLoop> loops[] = {
        Loop(3, 17),  std::nullopt, Loop(100, 39000), Loop(0, 20000, TLoopKind::kPingPong),
        std::nullopt, std::nullopt};
    for (std::size_t i = 0; i < source.samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const TModuleSample& sample = listing.samples[i];
        const fixture::ItSample& from = source.samples[i];
        EXPECT_EQ(sample.number, i + 1);
        EXPECT_EQ(sample.description.name, from.name);
        EXPECT_EQ(sample.description.bits, from.sixteenBit ? 16 : 8);
        EXPECT_EQ(sample.description.volume, from.volume);
        EXPECT_EQ(sample.description.loop, loops[i]);
        EXPECT_LE(std::abs(Cents(sample.description.rate, from.c5Speed)), 1.0)
            << sample.description.rate;
        ASSERT_EQ(sample.frames, KeptFrames(from.values.size(), loops[i]));
        const std::vector<int> kept(from.values.begin(), from.values.begin() + sample.frames);
        EXPECT_EQ(SampleData(*module, i), from.sixteenBit ? Pcm16(kept) : Pcm8(kept));
    }
}

// Formats whose volumes libxmp keeps on a scale other than 0-64 (0-255 for
// Ultra Tracker) come out on ours, rounded to the nearest; the name of each
// sample is its instrument's, which holds it alone.
TEST(XmpModules, VolumesOfAnotherScaleAreRoundedToOurs) {
    const struct {
        std::uint8_t stored;
        std::uint8_t volume;
    } cases[] = {{255, 64}, {130, 33}, {129, 32}, {2, 1}, {1, 0}, {0, 0}};
    std::vector<fixture::UltSample> samples;
    for (const auto& c : cases)
        samples.push_back({"volume " + std::to_string(c.stored), Ramp8(10, c.stored), c.stored});
    TempDir dir;
    auto module = OpenWritten(dir, "song.ult", fixture::Ult("ult song", samples));
    ASSERT_NE(module, nullptr);
    const TModuleListing& listing = module->Listing();
    EXPECT_EQ(listing.title, "ult song");
    ASSERT_EQ(listing.samples.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(samples[i].name);
        EXPECT_EQ(listing.samples[i].description.volume, cases[i].volume);
        EXPECT_EQ(listing.samples[i].description.name, samples[i].name);
        EXPECT_EQ(SampleData(*module, i), Pcm8(samples[i].values));
    }
}

// The rate of libxmp's tuning: whole semitones and 128ths of one from 8363.
TEST(XmpModules, RateOfATuningIsFrom8363Hz) {
    EXPECT_EQ(XmpRate(0, 0), 8363u);
    EXPECT_EQ(XmpRate(12, 0), 16726u);
    EXPECT_EQ(XmpRate(-12, 0), 4182u);  // 4181.5, rounded
    EXPECT_EQ(XmpRate(0, 128), XmpRate(1, 0));
    EXPECT_EQ(XmpRate(-1, 64), XmpRate(0, -64));
}

// A file that libxmp does not know is no module: code 6, with libxmp's word.
TEST(XmpModules, AFileOfNoModuleFormatIsCode6) {
    TempDir dir;
    WriteBytes(dir.File("notes.txt"), fixture::Text(std::string(2000, 'x')));
    TSoundOutcome opened;
    EXPECT_EQ(OpenModule(dir.File("notes.txt"), opened), nullptr);
    EXPECT_EQ(opened.Code(), kErrNotModule);
    EXPECT_EQ(opened.failure->fileName, dir.File("notes.txt"));
    EXPECT_THROW(
        {
            try {
                ReadXmpModule(dir.File("notes.txt"));
            } catch (const TXFile& failure) {
                EXPECT_EQ(failure.reason, "libxmp does not know its format");
                EXPECT_EQ(ErrorLine(failure), dir.File("notes.txt") +
                                                  " is not a module that can be read: libxmp "
                                                  "does not know its format");
                throw;
            }
        },
        TXFile);
}

// libxmp's test of a Composer 669 header passes a short script that begins
// "if" (a game's level patch): a module file is one whose headers load, and
// a 669 still is.
TEST(XmpModules, TextThatPassesATestOfItsHeaderIsNoModuleFile) {
    TempDir dir;
    WriteBytes(dir.File("patch.lua"),
               fixture::Text("if enigma.SingleComputerGame then\n    kill_item (9,4)\n"
                             "    kill_item (9, 15)\n\n    set_stone (\"st-grate1\", 9, 4)\n"
                             "    set_stone (\"st-grate1\", 9, 15)\nend\n"));
    WriteBytes(dir.File("song.669"), fixture::C669({{"lead", Ramp8(8, 1)}}));
    EXPECT_FALSE(IsModuleFile(dir.File("patch.lua")));
    EXPECT_TRUE(IsModuleFile(dir.File("song.669")));
}

// Without libxmp a module that needs it fails with a message that says so,
// and an S3M, an IT and an XM, which do not, still open. In a process of its
// own, since the library is looked for once per run.
TEST(XmpModulesDeathTest, WithoutLibxmpOnlyTheModulesThatNeedItFail) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    WriteBytes(dir.File("song.669"), fixture::C669({{"lead", Ramp8(8, 1)}}));
    fixture::S3mModule s3m;
    fixture::S3mSample sample;
    sample.values = {1, 2, 3};
    s3m.samples = {sample};
    WriteBytes(dir.File("song.s3m"), fixture::S3m(s3m).bytes);
    fixture::ItModule it;
    it.samples = {{.values = {1, 2, 3}}};
    WriteBytes(dir.File("song.it"), fixture::It(it).bytes);
    fixture::XmModule xm;
    xm.instruments = {{"lead", {{.values = {1, 2, 3}}}}};
    WriteBytes(dir.File("song.xm"), fixture::Xm(xm).bytes);
    EXPECT_EXIT(
        {
            UseXmpLibrary("libkestrelle-test-no-such-library.so.4");
            TSoundOutcome refused;
            const bool failed = OpenModule(dir.File("song.669"), refused) == nullptr;
            bool othersOpened = true;
            for (const char* name : {"song.s3m", "song.it", "song.xm"}) {
                TSoundOutcome opened;
                othersOpened = othersOpened && OpenModule(dir.File(name), opened) != nullptr;
            }
            const bool saidSo =
                refused.Code() == kErrNoModuleLibrary &&
                ErrorMessage(TXFile(kErrNoModuleLibrary, dir.File("song.669"))) ==
                    "libxmp is not installed: cannot read " + dir.File("song.669") + ".";
            std::exit(failed && othersOpened && saidSo ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Our own readers and libxmp agree on S3M, MOD, IT and XM modules, shipped
// ones and ours: the same frames (libxmp 4.5 takes the first channel of a
// stereo sample), loops, volumes, names where libxmp has them, data, and for
// S3M and IT the rate within a cent. (libxmp tunes a MOD's and an XM's
// finetune by its own rule, not by the trackers' tables, so those rates are
// not compared.) Of an IT, libxmp 4.5 reads neither deltas, big-endian words
// nor ADPCM (it takes that for plain data), and of an XM no stereo samples,
// so those are left out.
TEST(XmpModules, AgreeWithOurOwnReaders) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"format_s3m_schism.s3m", "s3m_sample_porta.s3m", "stereo.s3m"})
        paths.push_back(std::string(KESTRELLE_TEST_DATA) + "/modules/" + name);
    fixture::S3mModule s3m;
    s3m.sampleFormat = fixture::kS3mSigned;
    fixture::S3mSample eight;
    eight.name = "eight";
    eight.flags = fixture::kSmpLoop;
    eight.values = Ramp8(100, 1);
    eight.loopBegin = 10;
    eight.loopEnd = 90;
    eight.volume = 33;
    eight.c2Speed = 16000;
    fixture::S3mSample sixteen;
    sixteen.name = "sixteen";
    sixteen.flags = fixture::kSmp16Bit;
    sixteen.values = Ramp16(60, 2);
    sixteen.c2Speed = 44100;
    s3m.samples = {eight, sixteen};
    WriteBytes(dir.File("ours.s3m"), fixture::S3m(s3m).bytes);
    fixture::ModModule mod;
    mod.orders = {0, 1};
    fixture::ModSample bass;
    bass.name = "bass";
    bass.values = Ramp8(64, 3);
    bass.volume = 20;
    bass.loopStart = 4;
    bass.loopLength = 10;
    fixture::ModSample lead;
    lead.name = "lead";
    lead.values = Ramp8(30, 4);
    lead.finetune = -3;
    mod.samples = {bass, lead};
    WriteBytes(dir.File("ours.mod"), fixture::Mod(mod).bytes);
    using fixture::ItLoop;
    using fixture::ItStorage;
    fixture::ItModule it;
    it.samples = {
        {.name = "plain", .values = Ramp8(300, 1), .loop = ItLoop{10, 200}, .c5Speed = 22050},
        {.name = "unsigned",
         .sixteenBit = true,
         .isSigned = false,
         .values = Ramp16(200, 2),
         .sustain = ItLoop{5, 50},
         .volume = 12,
         .c5Speed = 88024},
        {.name = "2.14", .storage = ItStorage::kIt214, .values = Ramp8(40000, 3)},
        {.name = "2.15",
         .sixteenBit = true,
         .storage = ItStorage::kIt215,
         .values = Ramp16(20000, 4),
         .loop = ItLoop{0, 19000, true},
         .c5Speed = 11025},
        {.name = "stereo", .stereo = true, .values = Ramp8(600, 5), .c5Speed = 44100},
    };
    WriteBytes(dir.File("ours.it"), fixture::It(it).bytes);
    fixture::XmModule xm;
    xm.instruments = {
        {"one",
         {{.name = "eight",
           .values = Ramp8(100, 7),
           .loopStart = 10,
           .loopLength = 50,
           .loopType = 1,
           .volume = 20},
          {.name = "sixteen", .sixteenBit = true, .values = Ramp16(80, 8)}}},
        {"two",
         {{.values = fixture::Adpcm4Walk(77, 9),
           .loopStart = 7,
           .loopLength = 30,
           .loopType = 2,
           .adpcm = true}}},
    };
    WriteBytes(dir.File("ours.xm"), fixture::Xm(xm).bytes);
    for (const char* name : {"ours.s3m", "ours.mod", "ours.it", "ours.xm"})
        paths.push_back(dir.File(name));

    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TSoundOutcome opened;
        auto ours = OpenModule(path, opened);
        auto theirs = ReadXmpModule(path);
        ASSERT_NE(ours, nullptr);
        const bool comparesRates = path.ends_with(".s3m") || path.ends_with(".it");
        const auto& mine = ours->Listing().samples;
        const auto& libxmps = theirs->Listing().samples;
        EXPECT_EQ(ours->Listing().title, theirs->Listing().title);
        ASSERT_EQ(mine.size(), libxmps.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            const TSampleDescription& a = mine[i].description;
            const TSampleDescription& b = libxmps[i].description;
            EXPECT_EQ(libxmps[i].frames, KeptFrames(mine[i].frames, mine[i].description.loop));
            if (mine[i].IsEmpty()) continue;
            EXPECT_EQ(a.bits, b.bits);
            EXPECT_EQ(a.loop, b.loop);
            EXPECT_EQ(a.volume, b.volume);
            if (!b.name.empty()) {
                EXPECT_EQ(a.name, b.name);
            }
            if (comparesRates) {
                EXPECT_LE(std::abs(Cents(b.rate, a.rate)), 1.0) << a.rate << " " << b.rate;
            }
            Bytes data = SampleData(*ours, i);
            if (a.channels == 2 && b.channels == 1) {
                // Our frames interleaved; libxmp's first channel alone.
                const std::size_t width = a.bits / 8;
                Bytes left;
                for (std::size_t at = 0; at < data.size(); at += 2 * width)
                    left.insert(left.end(), data.begin() + at, data.begin() + at + width);
                data = left;
            }
            data.resize(libxmps[i].DataBytes());
            EXPECT_EQ(data, SampleData(*theirs, i));
        }
    }
}

// A plan lists a libxmp module from its headers: libxmp passes over the
// data, so the module is loaded whole once, when its samples are written.
// The listing is the same; only its data cannot be read.
TEST(XmpModules, AListingFromTheHeadersAloneIsTheSameWithoutTheData) {
    TempDir dir;
    WriteBytes(dir.File("song.669"),
               fixture::C669({{"lead", Ramp8(300, 1)}, {"", {}}, {"bass", Ramp8(120, 2)}}));
    const auto whole = ReadXmpModule(dir.File("song.669"));
    const auto headers = ReadXmpModule(dir.File("song.669"), true);
    TSoundOutcome opened;
    const std::optional<TModuleListing> listed = ListModuleHeaders(dir.File("song.669"), opened);
    ASSERT_TRUE(listed.has_value());
    for (const TModuleListing* listing : {&headers->Listing(), &*listed}) {
        ASSERT_EQ(listing->samples.size(), whole->Listing().samples.size());
        for (std::size_t i = 0; i < listing->samples.size(); ++i) {
            EXPECT_EQ(listing->samples[i].frames, whole->Listing().samples[i].frames) << i;
            EXPECT_EQ(listing->samples[i].description, whole->Listing().samples[i].description);
        }
    }
    TSoundOutcome read;
    EXPECT_TRUE(SampleData(*headers, 0, &read).empty());
    EXPECT_EQ(read.Code(), kErrOpen);
    EXPECT_EQ(SampleData(*whole, 0), Pcm8(Ramp8(300, 1)));
}

// A load skips libxmp's digest of the file, a read from the start in
// blocks of 16 KiB: in a module longer than that, every block of the
// samples is still read, in a full load and after a listing alike.
TEST(XmpModules, ModulesLongerThanTheDigestsBlockAreReadWhole) {
    TempDir dir;
    const std::vector<int> lead = Ramp8(20000, 3), bass = Ramp8(17000, 4);
    WriteBytes(dir.File("long.669"), fixture::C669({{"lead", lead}, {"bass", bass}}));
    TSoundOutcome opened;
    const std::optional<TModuleListing> listed = ListModuleHeaders(dir.File("long.669"), opened);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->samples.size(), 2u);
    EXPECT_EQ(listed->samples[1].frames, bass.size());
    const auto whole = ReadXmpModule(dir.File("long.669"));
    EXPECT_EQ(SampleData(*whole, 0), Pcm8(lead));
    EXPECT_EQ(SampleData(*whole, 1), Pcm8(bass));
}

}  // namespace
