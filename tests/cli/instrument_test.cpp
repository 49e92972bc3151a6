// The instrument round trips through the real program: .smp to WAV and back
// with --keep-format, and what -v says a .sam file drops.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "clirun.h"
#include "support/fixtures.h"
#include "support/instrumentcases.h"
#include "support/testsupport.h"

namespace {

class CliInstrumentTest : public ::testing::TestWithParam<InstrumentCase> {};

TEST_P(CliInstrumentTest, SmpToWavAndBackKeepsTheInstrument) {
    const InstrumentCase& c = GetParam();
    TempDir dir;
    const Bytes original = fixture::Smp(c.header, c.data);
    WriteBytes(dir.File("lead.smp"), original);
    ASSERT_EQ(RunCli(dir, "convert lead.smp -o lead.wav"), 0);
    EXPECT_EQ(ReadBytes(dir.File("lead.wav")), c.Wav());
    ASSERT_EQ(RunCli(dir, "convert --keep-format lead.wav -o back.smp"), 0);
    Bytes expected = original;
    fixture::PutText(expected, 1, std::string("back.smp\0\0\0\0", 12));
    // An unnamed sample is named after its source file, as ever.
    if (c.header.sampleName.empty()) fixture::PutText(expected, 48, "lead.wav");
    // A 16-bit .smp written here says the sign of its data.
    if (c.header.flags & fixture::kSmp16Bit)
        fixture::PutText(expected, 36, fixture::kSmpUnsignedTag);
    EXPECT_EQ(ReadBytes(dir.File("back.smp")), expected);
}

INSTANTIATE_TEST_SUITE_P(Instruments, CliInstrumentTest, ::testing::ValuesIn(InstrumentCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CliInstrument, VerboseSaysWhatASamFileDropsAndAPlainSmpIsNarrowed) {
    TempDir dir;
    for (const InstrumentCase& c : InstrumentCases()) {
        if (c.name != "Stereo16LoopedAt40") continue;
        WriteBytes(dir.File("lead.smp"), fixture::Smp(c.header, c.data));
    }
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v lead.smp -o lead.sam", &said), 0);
    EXPECT_EQ(said,
              "lead.smp -> lead.sam (narrowed 16-bit stereo to 8-bit mono; dropped the rate 22050 "
              "Hz: give --rate 22050 to read it back; dropped the loop (1000 to 2000), the volume "
              "40 and the name \"Lead guitar\": a .sam file holds no loop, volume or name)\n");
    // Without --keep-format a .smp holds 8-bit mono, with the loop, volume and name.
    ASSERT_EQ(RunCli(dir, "convert lead.smp -o lead.wav"), 0);
    ASSERT_EQ(RunCli(dir, "convert lead.wav -o plain.smp"), 0);
    const Bytes plain = ReadBytes(dir.File("plain.smp"));
    ASSERT_EQ(plain.size(), 80u + 3000u);
    EXPECT_EQ(plain[31], fixture::kSmpLoop);
    EXPECT_EQ(plain[28], 40);
    EXPECT_EQ(fixture::GetLE(plain, 20, 4), 1000u);
    EXPECT_EQ(fixture::GetLE(plain, 24, 4), 2000u);
}

TEST(CliInstrument, InfoShowsLoopVolumeAndNameOfBothKinds) {
    TempDir dir;
    for (const InstrumentCase& c : InstrumentCases()) {
        if (c.name == "Mono16LoopedAt40")
            WriteBytes(dir.File("looped.smp"), fixture::Smp(c.header, c.data));
        if (c.name == "Mono8Plain")
            WriteBytes(dir.File("plain.smp"), fixture::Smp(c.header, c.data));
    }
    ASSERT_EQ(RunCli(dir, "convert looped.smp -o looped.wav"), 0);
    std::string json;
    ASSERT_EQ(RunCli(dir, "info --json looped.smp looped.wav plain.smp", &json), 0);
    const std::string looped =
        "\"loop_begin\": 1000, \"loop_end\": 2000, \"volume\": 40, \"name\": \"Lead guitar\"";
    // Once for the .smp, once for the WAV made of it.
    const std::size_t first = json.find(looped);
    ASSERT_NE(first, std::string::npos) << json;
    EXPECT_NE(json.find(looped, first + 1), std::string::npos) << json;
    EXPECT_NE(json.find("\"sample_sign\": \"unsigned (as the data read best)\""),
              std::string::npos);
    EXPECT_NE(json.find("\"loop_begin\": null, \"loop_end\": null, \"volume\": 64, \"name\": "
                        "\"Lead guitar\""),
              std::string::npos)
        << json;

    // A WAV made of raw data has no name: JSON says "", the text says none.
    WriteBytes(dir.File("raw.sam"), Bytes(100, 0x10));
    ASSERT_EQ(RunCli(dir, "convert raw.sam -o raw.wav"), 0);
    std::string text;
    ASSERT_EQ(RunCli(dir, "info raw.wav", &text), 0);
    EXPECT_NE(text.find("\n  name:              none\n"), std::string::npos) << text;
    ASSERT_EQ(RunCli(dir, "info --json raw.wav", &json), 0);
    EXPECT_NE(json.find("\"name\": \"\""), std::string::npos) << json;
}

// What info says a conversion does with each kind of sample, and that the
// conversion does it: "--keep-format" keeps the bits and channels it names.
TEST(CliInstrument, InfoSaysHowEachKindConvertsAndItDoes) {
    using fixture::Pcm;
    const Bytes eight = PatternBytes(64, 3);
    const Bytes sixteen = PatternBytes(128, 4);  // 64 mono or 32 stereo 16-bit frames
    // From a WAV: kept in the other formats that keep 16-bit stereo,
    // narrowed in those of the trackers that play 8-bit mono.
    const auto wavConvertsAs = [](const std::string& kept) {
        return kept +
               " in a .aiff, a .flac or a .its; narrowed to 8-bit mono in a .sam, a .smp or a "
               ".8svx; " +
               kept + " in a .smp or a .8svx with --keep-format";
    };
    fixture::SmpHeader header16;
    header16.flags = fixture::kSmp16Bit;
    const struct {
        const char* name;
        Bytes file;
        std::string convertsAs;
        unsigned keptBits, keptChannels;  // in the other kind's file; 0 for none
    } cases[] = {
        {"mono8.wav", fixture::Wav(Pcm(8000, 8, 1), eight), "8-bit mono, byte for byte", 0, 0},
        {"extensible8.wav", fixture::Wav(Pcm(8000, 8, 1, fixture::kTagExtensible), eight),
         "8-bit mono, the same samples", 0, 0},
        {"stereo8.wav", fixture::Wav(Pcm(8000, 8, 2), eight), wavConvertsAs("8-bit stereo"), 8, 2},
        {"stereo16.wav", fixture::Wav(Pcm(8000, 16, 2), sixteen), wavConvertsAs("16-bit stereo"),
         16, 2},
        {"mono24.wav", fixture::Wav(Pcm(8000, 24, 1), PatternBytes(96, 5)),
         wavConvertsAs("16-bit mono"), 16, 1},
        {"float.wav", fixture::Wav(fixture::Float(8000, 32, 2), Bytes(256, 0)),
         wavConvertsAs("16-bit stereo"), 16, 2},
        {"mono16.smp", fixture::Smp(header16, sixteen),
         "16-bit mono in a WAV, a .aiff, a .flac or a .its; narrowed to 8-bit mono in a .sam or a "
         ".8svx; 16-bit mono in a .8svx with --keep-format",
         16, 1},
        {"mono8.smp", fixture::Smp({}, eight), "8-bit mono, byte for byte", 0, 0},
        {"raw.smp", eight, "8-bit mono, byte for byte", 0, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File(c.name), c.file);
        std::string text;
        ASSERT_EQ(RunCli(dir, std::string("info ") + c.name, &text), 0);
        const std::string label = "\n  converts as:       ";
        const std::size_t at = text.find(label);
        ASSERT_NE(at, std::string::npos) << text;
        const std::size_t from = at + label.size();
        EXPECT_EQ(text.substr(from, text.find('\n', from) - from), c.convertsAs);
        if (c.keptBits == 0) continue;
        const bool fromWav = std::string(c.name).ends_with(".wav");
        ASSERT_EQ(RunCli(dir, std::string("convert --keep-format ") + c.name +
                                  (fromWav ? " -o kept.smp" : " -o kept.wav")),
                  0);
        const Bytes kept = ReadBytes(dir.File(fromWav ? "kept.smp" : "kept.wav"));
        ASSERT_GE(kept.size(), 44u);
        if (fromWav) {
            EXPECT_EQ((kept[31] & fixture::kSmp16Bit) != 0, c.keptBits == 16);
            EXPECT_EQ((kept[31] & fixture::kSmpStereo) != 0, c.keptChannels == 2);
        } else {
            EXPECT_EQ(fixture::GetLE(kept, 34, 2), c.keptBits);
            EXPECT_EQ(fixture::GetLE(kept, 22, 2), c.keptChannels);
        }
    }
}

}  // namespace
