#include "commands/destname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SubstituteWildcardsTest, FillsWildcardsFromTheSourcePart) {
    struct Case {
        const char* destination;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"*", "PIANO", "PIANO"},
        {"??X*", "PIANO", "PIXNO"},  // `*` takes the rest from its own position
        {"NEW", "PIANO", "NEW"},
        {"P?", "A", "P"},           // `?` at the source's end ends the part
        {"AB*", "X", "AB*"},        // no source left at the `*`: it stays
        {"kick*", "kick", "kick"},  // the source ends at the `*`: it takes nothing
        {".*", ".WAV", ".WAV"},
        {".S?P", ".WAV", ".SAP"},
        {".SMP", ".WAV", ".SMP"},
        {".*", "", ".*"},
        {"*", "kick_drum_01", "kick_drum_01"},
        {"A*B", "XYZ", "AYZ"},  // what follows the `*` is dropped
        // A `?` past the source's end ends the part as one at its end does.
        {"AB?", "X", "AB"},
        {"AB?CD", "X", "AB"},
        {"", "PIANO", ""},
    };
    for (const Case& c : cases) {
        std::string destination = c.destination;
        SubstituteWildcards(destination, c.source);
        EXPECT_EQ(destination, c.expected) << c.destination << " / " << c.source;
    }
}

TEST(SplitPathTest, SplitsDirectoryNameAndExtension) {
    struct Case {
        const char* path;
        TPathParts expected;
    };
    const Case cases[] = {
        {"\\SND\\DRUM.SAM", {"\\SND\\", "DRUM", ".SAM"}},
        {"snd/sub\\a.b.wav", {"snd/sub\\", "a.b", ".wav"}},
        {"/drum", {"/", "drum", ""}},
        // Linux has no drives, and blanks are part of a name.
        {"C:\\SND\\DRUM.SAM", {"C:\\SND\\", "DRUM", ".SAM"}},
        {"d:x", {"", "d:x", ""}},
        {"  out/x.smp", {"  out/", "x", ".smp"}},
        {"out/", {"out/", "", ""}},
        {"out/..", {"out/..", "", ""}},
        {".", {".", "", ""}},
        {"dir.d/file", {"dir.d/", "file", ""}},
        {"*.*", {"", "*", ".*"}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const TPathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.directory, c.expected.directory) << c.path;
        EXPECT_EQ(parts.name, c.expected.name) << c.path;
        EXPECT_EQ(parts.extension, c.expected.extension) << c.path;
    }
}

TEST(MergePathTest, AddsSeparatorAndDotOnlyWhereMissing) {
    EXPECT_EQ(MergePath({"\\OUT\\", "DRUM", ".WAV"}), "/OUT/DRUM.WAV");
    EXPECT_EQ(MergePath({"out", "drum", "wav"}), "out/drum.wav");
    EXPECT_EQ(MergePath({"out/", "drum", ""}), "out/drum");
    EXPECT_EQ(MergePath({"", "", ""}), "");
}

TEST(DestinationPathTest, DerivesTheNameFromPatternAndFoundName) {
    struct Case {
        const char* pattern;
        const char* found;
        const char* expected;
    };
    const Case cases[] = {
        {"\\OUT\\*.WAV", "DRUM.SAM", "/OUT/DRUM.WAV"},
        {"out/*.wav", "drum.sam", "out/drum.wav"},
        {"out\\sub/*.smp", "a.wav", "out/sub/a.smp"},
        // `*.*` keeps the source's name and extension whatever the type.
        {"*.*", "drum.sam", "drum.sam"},
        // A source without extension leaves `.*` standing.
        {"*.*", "README", "README.*"},
        {"out/*", "drum.sam", "out/drum"},
        // Only a directory: the destination is that directory itself.
        {"out/", "drum.sam", "out/"},
        {"..", "drum.sam", "../"},
        {"fixed.wav", "drum.sam", "fixed.wav"},
        {"AB*.wav", "x.sam", "AB*.wav"},
        {"AB?.wav", "x.sam", "AB.wav"},
        {"??X*.smp", "PIANO.wav", "PIXNO.smp"},
        {"*.S?P", "x.WAV", "x.SAP"},
        // A `*` where the source name ends takes nothing and goes.
        {"kick*.wav", "kick.sam", "kick.wav"},
        {"kick*.wav", "kick01.sam", "kick01.wav"},
        {"*.wav", "a.b.sam", "a.b.wav"},
        // The found name is a name, never a path: no drive, no separator,
        // no blank dropped.
        {"*.wav", "a:kick.sam", "a:kick.wav"},
        {"out/*.wav", " lead.sam", "out/ lead.wav"},
        {"out/*.wav", "x\\y.sam", "out/x\\y.wav"},
        {"D:*.wav", "d.sam", "D:*.wav"},
        // Long names stay whole: no part is cut to a DOS length.
        {"*.wav", "kick_drum_01.sam", "kick_drum_01.wav"},
        {"*.sample", "x.sam", "x.sample"},
        {"a_very_long_destination_name.wav", "x.sam", "a_very_long_destination_name.wav"},
        {"out/*_8bit.*", "kick_drum_01.sam", "out/kick_drum_01.sam"},
        {"out/x?????????????????z.wav", "kick_drum_01_long.sam", "out/xick_drum_01_long.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DestinationPath(c.pattern, c.found), c.expected) << c.pattern << " / " << c.found;
}

// Only a wildcard of the pattern that found nothing to take makes a name
// that is refused; `*` and `?` taken from a found name are characters.
TEST(DestinationPathTest, TellsAWildcardLeftOverFromCharactersOfTheFoundName) {
    struct Case {
        const char* pattern;
        const char* found;
        const char* expected;
        bool complete;
    };
    const Case cases[] = {
        {"AB*.wav", "x.sam", "AB*.wav", false},
        {"*.*", "README", "README.*", false},
        {"out/*.wav", "st*r.sam", "out/st*r.wav", true},
        {"out/*.wav", "what?.sam", "out/what?.wav", true},
        {"????.wav", "st*r.sam", "st*r.wav", true},
        {"ou?/*.wav", "a.sam", "ou?/a.wav", true},  // the folder is taken as typed
    };
    for (const Case& c : cases) {
        const TDestinationName name = DeriveDestination(c.pattern, c.found);
        EXPECT_EQ(name.path, c.expected) << c.pattern << " / " << c.found;
        EXPECT_EQ(name.complete, c.complete) << c.pattern << " / " << c.found;
    }
}

}  // namespace

namespace {

// The folders a search went through go between the destination's folder and
// its name, as found on disk (a `\` there is a character), wherever the name
// comes from the found one; a fixed name stays one file.
TEST(DestinationPathTest, KeepsTheFoldersASearchWentThrough) {
    const struct {
        const char* pattern;
        const char* under;
        const char* expected;
    } cases[] = {
        {"out/*.smp", "drums/808/", "out/drums/808/kick.smp"},
        {"out\\*.smp", "a\\b/", "out/a\\b/kick.smp"},
        {"*.smp", "drums/", "drums/kick.smp"},
        {"out/k?ck.smp", "drums/", "out/drums/kick.smp"},
        {"out/all.smp", "drums/", "out/all.smp"},
        {"out/*.smp", "", "out/kick.smp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveDestination(c.pattern, "kick.wav", c.under).path, c.expected) << c.pattern;
}

}  // namespace
