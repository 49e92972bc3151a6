#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sound/modules/modulereaders.h"
#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

// The reader is chosen by content alone: the S3M, IT and XM markers, then a
// MOD tag, then the Soundtracker checks; libxmp for everything else.
TEST(ModuleReaderChoice, GoesByTheContentOfTheFile) {
    fixture::S3mModule s3m;
    s3m.samples.resize(1);
    fixture::ModModule mod;
    mod.samples.resize(1);
    mod.samples[0].values.assign(64, 1);
    fixture::ModModule fifteen = mod;
    fifteen.tag = "";
    fixture::XmModule xm;
    Bytes lowerCaseXm = fixture::Xm(xm).bytes;
    fixture::PutText(lowerCaseXm, 0, "extended module: ");
    fixture::ItModule it;
    Bytes s3mAtMod = fixture::Mod(mod).bytes;
    fixture::PutText(s3mAtMod, 44, "SCRM");  // a title that says SCRM at 44
    const struct {
        const char* name;
        Bytes bytes;
        std::string reader;
    } cases[] = {
        {"S3M", fixture::S3m(s3m).bytes, "S3M"},
        {"S3M marker alone", fixture::Slice(fixture::S3m(s3m).bytes, 0, 48), "S3M"},
        {"MOD", fixture::Mod(mod).bytes, "MOD"},
        {"15-sample MOD", fixture::Mod(fifteen).bytes, "MOD (15 samples)"},
        {"the S3M marker wins", s3mAtMod, "S3M"},
        {"XM", fixture::Xm(xm).bytes, "XM"},
        {"XM in lower case", lowerCaseXm, "XM"},
        {"IT", fixture::It(it).bytes, "IT"},
        {"an MTM", fixture::Text("MTM\x10"), "libxmp"},
        {"empty", {}, "libxmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t head = std::min<std::size_t>(c.bytes.size(), kModuleHeadBytes);
        EXPECT_EQ(ChooseModuleReader(c.bytes.data(), head, c.bytes.size()).name, c.reader);
    }
}

// What cannot be opened is reported with code 1 and the path, like a sample
// file: a missing file, a directory, a FIFO (never opened, so never waited on).
TEST(ModuleOpening, AFileThatCannotBeOpenedIsCode1) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.mod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.File("missing.s3m"), dir.Path().string(), fifo}) {
        SCOPED_TRACE(path);
        TSoundOutcome opened, listed;
        EXPECT_EQ(OpenModule(path, opened), nullptr);
        EXPECT_EQ(ListModule(path, listed), std::nullopt);
        EXPECT_EQ(opened.Code(), kErrOpen);
        EXPECT_EQ(listed.Code(), kErrOpen);
        EXPECT_EQ(opened.failure->fileName, path);
    }
}

TEST(ModuleOpening, ListingIsWhatTheOpenModuleSays) {
    fixture::S3mModule s3m;
    s3m.title = "listed";
    s3m.samples.resize(2);
    s3m.samples[0].values = {1, 2, 3};
    s3m.samples[0].name = "one";
    TempDir dir;
    auto module = OpenWritten(dir, "listed.s3m", fixture::S3m(s3m).bytes);
    ASSERT_NE(module, nullptr);
    TSoundOutcome outcome;
    const std::optional<TModuleListing> listing = ListModule(dir.File("listed.s3m"), outcome);
    EXPECT_TRUE(outcome.Ok());
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->title, "listed");
    ASSERT_EQ(listing->samples.size(), 2u);
    EXPECT_EQ(listing->samples[0].description, module->Listing().samples[0].description);
    EXPECT_EQ(listing->samples[0].frames, 3u);
    EXPECT_TRUE(listing->samples[1].IsEmpty());
}

}  // namespace
