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
              "lead.smp -> lead.sam (dropped the loop (1000 to 2000), the volume 40 and the name "
              "\"Lead guitar\": a .sam file holds no loop, volume or name)\n");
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

}  // namespace
