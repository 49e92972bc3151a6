/*
 * Checks how names are made for samples taken out of a module, from fixed tables of inputs and
 * expected strings. The module's path gives the first part, the sample's number is padded to a
 * width that depends on the slot count, and a cleaned sample name follows when asked for. The
 * remaining tests cover the choice between a sample's and an instrument's name and the short name
 * field of a .smp. Nothing here touches the disk, and no test depends on another.
 */
#include "commands/extractname.h"

#include <gtest/gtest.h>

namespace {

// The width is the digit count of the slot total, but at least two: 9 slots still give 07, 100
// slots give 005 and 2048 give 0012. Padding by the total rather than by the number keeps a
// module's files in order when sorted by name.
TEST(ExtractedNames, NumberTheSamplesInTwoDigitsOrAsManyAsTheSlotsNeed) {
    const struct {
        unsigned number;
        std::size_t slots;
        FileType type;
        const char* name;
    } cases[] = {
        {1, 31, kTypeSmp, "song-01.smp"},      {31, 31, kTypeWav, "song-31.wav"},
        {7, 9, kTypeSam, "song-07.sam"},       {99, 99, kTypeSmp, "song-99.smp"},
        {5, 100, kTypeSmp, "song-005.smp"},    {100, 100, kTypeSmp, "song-100.smp"},
        {12, 2048, kTypeWav, "song-0012.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "kick" is passed with the flag off, so it must not appear in the result, and neither
        // must the folder "music/".
        EXPECT_EQ(ExtractedSampleName("music/song.s3m", c.number, c.slots, "kick", false, c.type),
                  c.name);
    }
}

// A leading dot starts no extension, so ".hidden" stays whole. The Amiga form needs something
// after "mod." and no second dot; otherwise the last dot cuts as usual, which turns "mod." into
// "mod".
TEST(ExtractedNames, TakeTheModulesFileNameWithoutItsExtension) {
    const struct {
        const char* path;
        const char* part;
    } cases[] = {
        {"song.s3m", "song"},
        {"/home/me/mods/Song.Final.XM", "Song.Final"},
        {"noextension", "noextension"},
        {"dir.d/tune", "tune"},
        {".hidden", ".hidden"},
        {"mod.axel f", "axel f"},  // the Amiga form
        {"MOD.Cream", "Cream"},
        {"mod.two.parts", "mod.two"},  // not the Amiga form: a further dot
        {"mod.", "mod"},
        {"module.mod", "module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ModuleNamePart(c.path), c.part);
    }
}

// Only outer blanks are trimmed, while an unsuitable byte becomes an underscore and is kept: " _ "
// gives "_", but five blanks give nothing.
TEST(ExtractedNames, AddTheSampleNameMadeSafeWhenAsked) {
    const struct {
        const char* sampleName;
        const char* part;
    } cases[] = {
        {"Bass Drum", "Bass Drum"},
        {"  padded name  ", "padded name"},
        {"st-01:kick/snare*", "st-01_kick_snare_"},
        {"v1.2_final-mix", "v1.2_final-mix"},
        {"caf\xc3\xa9", "caf__"},  // each byte of a character beyond ASCII
        {"tab\there", "tab_here"},
        {"\x01\x02", "__"},
        {"", ""},
        {"     ", ""},
        {" _ ", "_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleName);
        EXPECT_EQ(SampleNamePart(c.sampleName), c.part);
        // An empty part takes its hyphen with it, so a name of blanks gives "song-03.wav" and not
        // "song-03-.wav".
        const std::string expected =
            std::string("song-03") + (*c.part != '\0' ? std::string("-") + c.part : "") + ".wav";
        EXPECT_EQ(ExtractedSampleName("song.it", 3, 12, c.sampleName, true, kTypeWav), expected);
        EXPECT_EQ(ExtractedSampleName("song.it", 3, 12, c.sampleName, false, kTypeWav),
                  "song-03.wav");
    }
}

// --names takes the instrument's name where the sample's is empty or reads
// as text (three words of letters or more), and only where the instrument
// has a name of its own.
TEST(ExtractedNames, TakeTheInstrumentsNameWhereTheSamplesReadsAsText) {
    const struct {
        const char* sample;
        const char* instrument;
        const char* taken;
    } cases[] = {
        {"kick drum 2", "Kick", "kick drum 2"},
        {"written and tracked by", "Piano", "Piano"},
        {"(c) 1997 by Someone", "Bass", "Bass"},
        {"", "Strings", "Strings"},
        {"   ", "Strings", "Strings"},
        {"ripped by me", "", "ripped by me"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        bool fromInstrument = false;
        EXPECT_EQ(NameForFile(c.sample, c.instrument, fromInstrument), c.taken);
        // The flag can be derived by comparing the two names because no row gives the instrument
        // the sample's own non-empty name.
        EXPECT_EQ(fromInstrument, std::string(c.taken) != c.sample);
    }
}

// The DOS name field of an extracted .smp keeps the sample's number, so that
// no two files of a module share it; only printable ASCII goes in.
TEST(ExtractedNames, GiveEachSmpADosNameOfItsOwnInEightThreeForm) {
    // The part is cut so that the digits fit in eight characters, and the hyphen goes in only
    // where there is room: "gd-cancn" with two digits keeps six characters, "gd-can01". Nine-digit
    // slot totals exceed the field, so the number is padded to eight and the part vanishes.
    const struct {
        const char* part;
        unsigned number;
        std::size_t slots;
        const char* field;
    } cases[] = {
        {"song", 1, 31, "song-01.smp"},       {"gd-cancn", 1, 31, "gd-can01.smp"},
        {"gd-cancn", 12, 31, "gd-can12.smp"}, {"long-name", 7, 200, "long-007.smp"},
        {"caf\xE9", 3, 9, "caf_-03.smp"},     {"x", 12, 123456789, "00000012.smp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ExtractedDosName(c.part, c.number, c.slots, kTypeSmp), c.field);
    }
    // Here the extension stays, joined by a hyphen, so that song.it and song.xm would give
    // different parts.
    EXPECT_EQ(DistinctModuleNamePart("dir/song.it"), "song-it");
    EXPECT_EQ(DistinctModuleNamePart("mod.axel"), "mod-axel");
}

}  // namespace
