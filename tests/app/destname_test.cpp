#include "app/destname.h"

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
        {"P?", "A", "P"},     // `?` at the source's end ends the part
        {"AB*", "X", "AB*"},  // no source left at the `*`: it stays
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

TEST(SplitPathTest, SplitsDriveDirectoryNameAndExtension) {
    struct Case {
        const char* path;
        TPathParts expected;
    };
    const Case cases[] = {
        {"C:\\SND\\DRUM.SAM", {"C:", "\\SND\\", "DRUM", ".SAM"}},
        {"snd/sub\\a.b.wav", {"", "snd/sub\\", "a.b", ".wav"}},
        {"/drum", {"", "/", "drum", ""}},
        {"  out/x.smp", {"", "out/", "x", ".smp"}},
        {"d:x", {"d:", "", "x", ""}},
        {"1:x", {"", "", "1:x", ""}},  // only a letter makes a drive
        {"out/", {"", "out/", "", ""}},
        {"out/..", {"", "out/..", "", ""}},
        {".", {"", ".", "", ""}},
        {"dir.d/file", {"", "dir.d/", "file", ""}},
        {"*.*", {"", "", "*", ".*"}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        const TPathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.drive, c.expected.drive) << c.path;
        EXPECT_EQ(parts.directory, c.expected.directory) << c.path;
        EXPECT_EQ(parts.name, c.expected.name) << c.path;
        EXPECT_EQ(parts.extension, c.expected.extension) << c.path;
    }
}

TEST(MergePathTest, AddsSeparatorAndDotOnlyWhereMissing) {
    EXPECT_EQ(MergePath({"C:", "\\OUT\\", "DRUM", ".WAV"}), "C:/OUT/DRUM.WAV");
    EXPECT_EQ(MergePath({"c", "out", "drum", "wav"}), "c:out/drum.wav");
    EXPECT_EQ(MergePath({"", "out/", "drum", ""}), "out/drum");
    EXPECT_EQ(MergePath({"", "", "", ""}), "");
}

TEST(DestinationPathTest, DerivesTheNameFromPatternAndSource) {
    struct Case {
        const char* pattern;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\OUT\\*.WAV", "C:\\SND\\DRUM.SAM", "C:/OUT/DRUM.WAV"},
        {"out/*.wav", "snd/drum.sam", "out/drum.wav"},
        {"out\\sub/*.smp", "a.wav", "out/sub/a.smp"},
        // `*.*` keeps the source's name and extension whatever the type.
        {"*.*", "snd/drum.sam", "drum.sam"},
        // A source without extension leaves `.*` standing.
        {"*.*", "snd/README", "README.*"},
        {"out/*", "drum.sam", "out/drum"},
        // Only a directory: the destination is that directory itself.
        {"out/", "drum.sam", "out/"},
        {"..", "drum.sam", "../"},
        {"fixed.wav", "snd/drum.sam", "fixed.wav"},
        {"AB*.wav", "x.sam", "AB*.wav"},
        {"AB?.wav", "x.sam", "AB.wav"},
        {"??X*.smp", "PIANO.wav", "PIXNO.smp"},
        {"*.S?P", "x.WAV", "x.SAP"},
        {"D:*.wav", "d.sam", "D:d.wav"},
        {"  out/*.wav", "d.sam", "out/d.wav"},
        {"*.wav", "dir.d/file", "file.wav"},
        {"*.wav", "a.b.sam", "a.b.wav"},
        // Long names stay whole: no part is cut to a DOS length.
        {"*.wav", "kick_drum_01.sam", "kick_drum_01.wav"},
        {"*.wav", "abcdefgh.sam", "abcdefgh.wav"},
        {"*.sample", "x.sam", "x.sample"},
        {"a_very_long_destination_name.wav", "x.sam", "a_very_long_destination_name.wav"},
        {"out/*_8bit.*", "kick_drum_01.sam", "out/kick_drum_01.sam"},
        {"out/x?????????????????z.wav", "kick_drum_01_long.sam", "out/xick_drum_01_long.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DestinationPath(c.pattern, c.source), c.expected)
            << c.pattern << " / " << c.source;
}

}  // namespace
