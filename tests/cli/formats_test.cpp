// The formats beside WAV, .sam and .smp through the real kestrelle-cli: each
// written format to every other and back, sample for sample with its loop,
// volume and name; files known by what they hold; the formats that are
// only read; SampleVision .smp files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "clirun.h"
#include "sound/formats/formattable.h"
#include "sound/formats/sampleload.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// 16-bit stereo with a loop, a volume that every format keeps exactly (-6 dB
// in an AIFF's INST) and a short name.
std::vector<int> Samples() {
    std::vector<int> values;
    for (int i = 0; i < 2 * 3000; ++i) values.push_back((i * 7919) % 60001 - 30000);
    return values;
}

Bytes LeadWav() {
    WrittenInstrument lead;
    lead.loopBegin = 500;
    lead.loopEnd = 2500;
    lead.volume = 32;
    lead.name = "Lead";
    return WrittenWav(Pcm(22050, 16, 2), Pcm16(Samples()), lead);
}

// What the file holds as a conversion that keeps 16-bit stereo loads it.
struct Loaded {
    Bytes data;
    TSampleDescription description;
};

Loaded Load(const std::string& path) {
    TLoadPurpose purpose;
    purpose.widest = kNarrowStereo16;
    const auto file = LoadSample(path, *TypeByContent(path, TypeFromExtension(path)), purpose);
    EXPECT_TRUE(file->valid) << path << ": "
                             << (file->outcome.failure ? file->outcome.failure->reason : "");
    if (!file->valid) return {};
    return {BufferBytes(*file->buffer), file->description};
}

const char* const kWritten[] = {"wav", "aiff", "flac", "8svx", "its", "smp"};

TEST(CliFormats, EachWrittenFormatToEveryOtherAndBackKeepsTheSampleAndItsInstrument) {
    TempDir dir;
    WriteBytes(dir.File("lead.wav"), LeadWav());
    for (const char* from : kWritten) {
        // The source in its format, made from the WAV by the program.
        const std::string source = std::string("lead.") + from;
        if (std::string(from) != "wav") {
            ASSERT_EQ(RunCli(dir, std::string("convert --keep-format lead.wav -o ") + source), 0);
        }
        const Loaded original = Load(dir.File(source));
        ASSERT_EQ(original.data, Pcm16(Samples())) << from;
        for (const char* to : kWritten) {
            if (std::string(to) == from) continue;
            SCOPED_TRACE(std::string(from) + " -> " + to + " -> " + from);
            const std::string there = std::string("there.") + to;
            const std::string back = std::string("back.") + from;
            std::string said;
            ASSERT_EQ(RunCli(dir, "convert --keep-format " + source + " -o " + there, &said), 0)
                << said;
            ASSERT_EQ(RunCli(dir, "convert --keep-format " + there + " -o " + back, &said), 0)
                << said;
            const Loaded again = Load(dir.File(back));
            EXPECT_EQ(again.data, original.data);
            EXPECT_EQ(again.description.rate, original.description.rate);
            EXPECT_EQ(again.description.loop, original.description.loop);
            EXPECT_EQ(again.description.volume, 32);
            EXPECT_EQ(again.description.name, "Lead");
        }
    }
}

TEST(CliFormats, AFileIsReadAsWhatItHoldsWithANote) {
    TempDir dir;
    WriteBytes(dir.File("kick.wav"), Aiff(1, 16, 22050, Pcm16BE({100, -100, 200, -200})));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert kick.wav -o kick.smp", &said), 0) << said;
    EXPECT_NE(said.find("kick.wav is read as a .aiff file, by its content"), std::string::npos)
        << said;
    ASSERT_EQ(RunCli(dir, "info kick.wav", &said), 0) << said;
    EXPECT_NE(said.find("type:              aiff"), std::string::npos) << said;

    // Raw data stay raw, whatever their first bytes look like.
    WriteBytes(dir.File("loud.sam"), Cat({Bytes{0xFF, 0xFB, 0x90, 0x64}, Bytes(60, 0x7F)}));
    ASSERT_EQ(RunCli(dir, "convert --rate 8000 loud.sam -o loud.wav", &said), 0) << said;
    EXPECT_EQ(said.find("by its content"), std::string::npos) << said;

    // A WAV without an extension is a WAV, not a module.
    WriteBytes(dir.File("snare"), Mono8Wav(8000, Bytes(100, 128)));
    ASSERT_EQ(RunCli(dir, "info snare", &said), 0) << said;
    EXPECT_NE(said.find("type:              wav"), std::string::npos) << said;
    ASSERT_EQ(RunCli(dir, "convert snare -o snare.smp", &said), 0) << said;
    EXPECT_TRUE(FileExists(dir.File("snare.smp")));

    // --from is the user's word, what the file holds notwithstanding.
    EXPECT_EQ(RunCli(dir, "convert --from wav kick.wav -o other.smp", &said), 1);
    EXPECT_NE(said.find("is not a .WAV file"), std::string::npos) << said;
}

TEST(CliFormats, OggAndMp3AreReadAndNeverWritten) {
    TempDir dir;
    std::string said;
    WriteBytes(dir.File("a.raw"), Pcm16(Samples()));
    ASSERT_EQ(std::system(("sox -t raw -r 22050 -e signed -b 16 -c 2 -L '" + dir.File("a.raw") +
                           "' '" + dir.File("a.ogg") + "'")
                              .c_str()),
              0)
        << "scripts/install-deps installs sox";
    ASSERT_EQ(RunCli(dir, "info a.ogg", &said), 0) << said;
    EXPECT_NE(said.find("codec:             Vorbis"), std::string::npos) << said;
    EXPECT_NE(said.find("the format holds no loop, volume or name"), std::string::npos) << said;
    ASSERT_EQ(RunCli(dir, "convert a.ogg -o a.wav", &said), 0) << said;
    EXPECT_EQ(Load(dir.File("a.wav")).data.size(), 4u * 3000);

    // Never a destination.
    WriteBytes(dir.File("a.wav"), Mono8Wav(8000, Bytes(100, 128)));
    EXPECT_EQ(RunCli(dir, "convert a.wav -o a.ogg", &said), 2);
    EXPECT_NE(said.find("only reads"), std::string::npos) << said;
    EXPECT_EQ(RunCli(dir, "convert a.wav -o a.mp3", &said), 2);
    EXPECT_NE(said.find("only reads"), std::string::npos) << said;
}

TEST(CliFormats, ASampleVisionSmpIsReadAndAnSmpWrittenIsScreamTrackers) {
    TempDir dir;
    WriteBytes(dir.File("choir.smp"),
               SampleVision("Choir", {1000, -1000, 2000, -2000, 0, 5}, 16000, {{1, 5, 1}}));
    std::string said;
    ASSERT_EQ(RunCli(dir, "info choir.smp", &said), 0) << said;
    EXPECT_NE(said.find("SampleVision"), std::string::npos) << said;
    EXPECT_EQ(said.find("header:            none"), std::string::npos) << said;
    ASSERT_EQ(RunCli(dir, "convert --headerless never choir.smp -o choir.wav", &said), 0) << said;
    const Loaded wav = Load(dir.File("choir.wav"));
    EXPECT_EQ(wav.data, Pcm16({1000, -1000, 2000, -2000, 0, 5}));
    EXPECT_EQ(wav.description.rate, 16000u);
    EXPECT_EQ(wav.description.loop, (TSampleLoop{1, 5, TLoopKind::kForward}));
    EXPECT_EQ(wav.description.name, "Choir");
    ASSERT_EQ(RunCli(dir, "convert choir.wav -o st3.smp", &said), 0) << said;
    EXPECT_EQ(Slice(ReadBytes(dir.File("st3.smp")), 76, 4), Text("SCRS"));
}

}  // namespace

namespace {

// info --pitch hears the sound of every format from its own reader: an A4
// in an AIFF, an .its and a FLAC made from it.
TEST(CliFormats, InfoHearsThePitchOfEachFormat) {
    TempDir dir;
    std::vector<int> tone;
    for (int i = 0; i < 44100; ++i)
        tone.push_back(static_cast<int>(12000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100)));
    WriteBytes(dir.File("a4.aiff"), Aiff(1, 16, 44100, Pcm16BE(tone)));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert a4.aiff -o a4.its", &said), 0) << said;
    ASSERT_EQ(RunCli(dir, "convert a4.aiff -o a4.flac", &said), 0) << said;
    for (const char* file : {"a4.aiff", "a4.its", "a4.flac"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(RunCli(dir, std::string("info --pitch ") + file, &said), 0) << said;
        EXPECT_NE(said.find("note:              A4"), std::string::npos) << said;
    }
}

}  // namespace

namespace {

// A WAV to a WAV: one that is not in the form the writer gives it becomes
// that form, one that is has nothing to convert; alone it is refused as
// ever, beside others it is passed over with a line that says so.
TEST(CliFormats, AWavToAWavIsConvertedWhereItsWrittenFormDiffers) {
    TempDir dir;
    WriteBytes(dir.File("wide.wav"), Wav(Pcm(22050, 24, 1), Pcm24({256, -256, 512, 1024})));
    WriteBytes(dir.File("plain.wav"), Mono8Wav(8000, Bytes(10, 128)));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert wide.wav -o out.wav", &said), 0) << said;
    EXPECT_EQ(ReadBytes(dir.File("out.wav")), Wav(Pcm(22050, 16, 1), Pcm16({1, -1, 2, 4})));

    EXPECT_EQ(RunCli(dir, "convert plain.wav -o copy.wav", &said), 2);
    EXPECT_NE(said.find("there is nothing to convert"), std::string::npos) << said;
    EXPECT_FALSE(FileExists(dir.File("copy.wav")));

    ASSERT_EQ(RunCli(dir, "convert '*.wav' --to wav -o conv/", &said), 0) << said;
    EXPECT_NE(said.find("passed over 2 files that are in the form a WAV file is written in"),
              std::string::npos)
        << said;
    EXPECT_TRUE(FileExists(dir.File("conv/wide.wav")));
    EXPECT_FALSE(FileExists(dir.File("conv/plain.wav")));

    // A file passed over is still a source: nothing may be written over it.
    const Bytes plain = ReadBytes(dir.File("plain.wav"));
    std::filesystem::create_directory(dir.File("sub"));
    WriteBytes(dir.File("sub/plain.wav"), Wav(Pcm(22050, 24, 1), Pcm24({256, -256})));
    EXPECT_EQ(RunCli(dir, "convert sub/plain.wav plain.wav --to wav -o ./", &said), 2) << said;
    EXPECT_NE(said.find("plain.wav"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(dir.File("plain.wav")), plain);
}

}  // namespace
