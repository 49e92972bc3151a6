// The prepare step's edits: they act on the sample on its way, before the
// destination decides what it keeps, so what it drops of an edit is said
// like anything else it drops.
#include "sound/conversion/preparation.h"

#include <gtest/gtest.h>

#include "sound/formats/smp.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// The same loop, frames 10 to 20, goes to two kinds of file. The .smp header has room for it, so
// it is stored and no note is made. The .sam file has no header, so the loop is lost and one note
// says so.
TEST(Preparation, EditsReachTheDestinationOrAreSaidToBeDropped) {
    TempDir dir;
    const Bytes data = PatternBytes(100, 4);
    TPreparation preparation;
    // Both passes use this one preparation and change just its type, so the second pass needs the
    // edit to be still there after the first.
    preparation.edits.ReplaceLoop(TSampleLoop{10, 20});
    for (const FileType type : {kTypeSmp, kTypeSam}) {
        SCOPED_TRACE(TypeName(type));
        preparation.type = type;
        const std::string path = dir.File(std::string("out.") + TypeName(type));
        const TSoundOutcome outcome = PrepareAndSave(
            {NewBuffer(data), TSampleDescription::Mono8(8000), {}, "src.wav", {}, {}}, preparation,
            path, "src.wav");
        ASSERT_TRUE(outcome.Ok());
        const Bytes file = ReadBytes(path);
        if (type == kTypeSmp) {
            // Asserted, not expected: the checks below slice and index the file at header offsets,
            // which a shorter file would not have.
            ASSERT_EQ(file.size(), kSMPHeaderSize + data.size());
            EXPECT_EQ(Bytes(file.begin() + kSMPHeaderSize, file.end()), data);
            EXPECT_EQ(fixture::GetLE(file, smp_header::kLoopBeginAt, 4), 10u);
            EXPECT_EQ(fixture::GetLE(file, smp_header::kLoopEndAt, 4), 20u);
            // The whole byte is compared, so for this mono 8-bit sample no other flag may be set
            // beside the loop's.
            EXPECT_EQ(file[smp_header::kFlagsAt], smp_header::kFlagLoop);
            // A sample without a name takes its source file's.
            EXPECT_EQ(std::string(file.begin() + smp_header::kSampleNameAt,
                                  file.begin() + smp_header::kSampleNameAt + 7),
                      "src.wav");
            EXPECT_TRUE(outcome.notes.empty()) << ::testing::PrintToString(outcome.notes);
        } else {
            // The file is the data alone with bit 7 of each byte inverted, 100 bytes in all.
            EXPECT_EQ(file, Inverted(data));
            EXPECT_EQ(
                outcome.notes,
                std::vector<std::string>{
                    "dropped the loop (10 to 20): a .sam file holds no loop, volume or name"});
        }
    }
}

TEST(Preparation, AFailedSaveIsTheOutcomesFailure) {
    TempDir dir;
    TPreparation preparation;
    // The folder is never created, so the destination cannot be opened for writing.
    const std::string path = dir.File("no such folder/out.smp");
    const TSoundOutcome outcome = PrepareAndSave(
        {NewBuffer(PatternBytes(10)), TSampleDescription::Mono8(8000), {}, "", {}, {}}, preparation,
        path);
    EXPECT_EQ(outcome.Code(), kErrWrite);
    EXPECT_EQ(outcome.failure->fileName, path);
}

}  // namespace
