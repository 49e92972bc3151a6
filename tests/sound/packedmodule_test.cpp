// Modules that come packed whole (a .s3m.gz, an .xm.xz, a zip of a MOD) are
// read by the reader of what they hold, ours or libxmp's, and libxmp unpacks
// nothing itself; packers that are not unpacked are refused by name.
#include <gtest/gtest.h>

#include "sound/modules/modulereaders.h"
#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/packing.h"

namespace {

// A ramp in steps of 5 that wraps inside the signed 8-bit range: seed 1 gives -97, -92 and so on,
// reaching 127 - 4 = 123 at i = 44 and -128 at i = 45. The seed only shifts the start, so each
// song below gets samples of its own and cannot pass with another's. The cast comes before the
// subtraction because i makes the sum unsigned, and taking 128 from it there would wrap instead of
// going negative.
std::vector<int> Values(std::size_t count, int seed) {
    std::vector<int> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<int>((seed * 31 + i * 5) % 256) - 128);
    return values;
}

TEST(PackedModules, AreReadByTheReaderOfWhatTheyHold) {
    fixture::S3mModule s3m;
    fixture::S3mSample kick;
    kick.values = Values(500, 1);
    s3m.samples = {kick};
    fixture::XmModule xm;
    fixture::XmSample lead;
    lead.name = "lead";
    lead.values = Values(300, 2);
    xm.instruments = {{"lead", {lead}}};
    fixture::ModModule mod;
    fixture::ModSample bass;
    bass.values = Values(400, 3);
    mod.samples = {bass};
    const std::vector<fixture::UltSample> ult = {{"pad", Values(200, 4), 255}};

    const struct {
        const char* name;
        Bytes file;
        std::string format;  // as ModuleFormatByContent gives it
        // Both this and the format above are compared as prefixes, so a longer description that
        // begins this way also passes.
        std::string listed;  // the start of the listing's format
        std::vector<int> values;
    } cases[] = {
        {"song.s3m.gz", fixture::Gzip(fixture::S3m(s3m).bytes), "S3M", "S3M", kick.values},
        {"song.xm.xz", fixture::Xz(fixture::Xm(xm).bytes), "XM", "XM", Values(300, 2)},
        {"song.zip",
         fixture::Zip(
             {{"readme.txt", fixture::Text("by me")}, {"song.mod", fixture::Mod(mod).bytes}}),
         "MOD", "MOD", bass.values},
        {"song.ult.bz2", fixture::Bzip2(fixture::Ult("ult", ult)), "Ultra Tracker", "Ultra Tracker",
         ult[0].values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingReporters reporters;
        TempDir dir;
        auto module = OpenWritten(dir, c.name, c.file);
        // Stops the whole test, later cases included, since the checks below dereference the
        // module.
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(module->Listing().format.starts_with(c.listed)) << module->Listing().format;
        EXPECT_FALSE(module->Listing().IsDamaged());
        EXPECT_EQ(SampleData(*module, 0), fixture::Pcm8(c.values));
        EXPECT_TRUE(IsModuleFile(dir.File(c.name)));
        // An unrecognised file becomes "none", so it fails the comparison instead of reading an
        // empty optional.
        EXPECT_EQ(
            ModuleFormatByContent(dir.File(c.name)).value_or("none").substr(0, c.format.size()),
            c.format);
        EXPECT_TRUE(reporters.errors.empty());
    }
}

TEST(PackedModules, WhatCannotBeUnpackedIsRefusedWithTheReason) {
    Bytes damaged = fixture::Gzip(PatternBytes(200000));
    // The gzip header survives the cut, so the packer is still recognised, but the stream ends
    // early and unpacking must fail.
    damaged.resize(damaged.size() / 2);
    const struct {
        const char* name;
        Bytes file;
        // Matched as a prefix: the gzip reason ends at its colon, which leaves the detail of the
        // failure free. In the zip case an archive with nothing but a README counts as holding no
        // file.
        std::string reason;
    } cases[] = {
        {"song.pp", fixture::Cat({fixture::Text("PP20"), PatternBytes(2000)}),
         "it is packed with PowerPacker, which is not unpacked here"},
        {"song.it", fixture::Cat({fixture::Text("ziRCONia"), PatternBytes(2000)}),
         "it is packed with MMCMP, which is not unpacked here"},
        {"cut.gz", damaged, "it is packed with gzip and cannot be unpacked: "},
        {"notes.zip", fixture::Zip({{"README", fixture::Text("nothing here")}}),
         "it is packed with zip and cannot be unpacked: it holds no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File(c.name), c.file);
        TSoundOutcome opened;
        EXPECT_EQ(OpenModule(dir.File(c.name), opened), nullptr);
        const std::vector<ReportedFailure> errors = FailuresOf(opened);
        // Exactly one failure is expected, and errors[0] below is only valid once this has held.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kErrNotModule);
        EXPECT_TRUE(errors[0].reason.starts_with(c.reason)) << errors[0].reason;
        // The quick check must agree with OpenModule, which has just refused the same file.
        EXPECT_FALSE(IsModuleFile(dir.File(c.name)));
    }
}

}  // namespace
