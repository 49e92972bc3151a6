// The names of the files that extracting a module's samples writes:
// MODULENAME-NN.EXT, and with the sample's name MODULENAME-NN-NAME.EXT; the
// folder of a module's own (MODULENAME/), and the DOS name field of a .smp.
// Pure text handling; no file is touched.
#pragma once

#include <cstddef>
#include <string>

#include "sound/formats/filetype.h"

// The module's part: its file name (the last component of a path, where only
// `/` separates) without its extension. A name in the Amiga form mod.NAME,
// in any case and without a further dot, stands for NAME, so that the
// modules of one Amiga folder do not all give "mod".
std::string ModuleNamePart(const std::string& modulePath);

// The sample's part: its name with every byte other than an ASCII letter or
// digit, a blank, `.`, `_` or `-` made `_`, and the blanks at both ends
// dropped; empty when nothing is left.
std::string SampleNamePart(const std::string& sampleName);

// The file name for sample `number` of a module with `slots` sample slots:
// the number in two digits, or as many as `slots` has when that is more;
// `-NAME` only when `withName` and SampleNamePart gives something.
std::string ExtractedSampleName(const std::string& modulePath, unsigned number, std::size_t slots,
                                const std::string& sampleName, bool withName, FileType type);

// The same for a module part already chosen (ModuleNamePart, or
// DistinctModuleNamePart where two modules would share it).
std::string ExtractedSampleNameFor(const std::string& modulePart, unsigned number,
                                   std::size_t slots, const std::string& sampleName, bool withName,
                                   FileType type);

// The module part for a module whose ModuleNamePart another module of
// another file name in the same folder shares (song.it and song.xm): its
// whole file name, each dot made a `-` (song-it, song-xm).
std::string DistinctModuleNamePart(const std::string& modulePath);

// True when a sample's name reads as text rather than as a name: three
// words or more, a word being a run of letters (credits such as "written
// and tracked by" fill the sample names of many modules).
bool LooksLikeText(const std::string& name);

// The name --names puts in a file name: the sample's, or the instrument's
// that plays it where the sample's is empty or reads as text and the
// instrument has one; `fromInstrument` says which was taken.
std::string NameForFile(const std::string& sampleName, const std::string& instrumentName,
                        bool& fromInstrument);

// The DOS name field of an extracted .smp, in 8.3 form: MODULENAME-NN where
// that fits in eight characters, else the module part cut so that the
// sample's number (as the file name writes it) ends the eight, then the
// extension; any byte other than printable ASCII made `_`. So every file of
// a module gets a field of its own: "song-01.smp", "gd-can01.smp".
std::string ExtractedDosName(const std::string& modulePart, unsigned number, std::size_t slots,
                             FileType type);
