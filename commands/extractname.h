// The names of the files that extracting a module's samples writes:
// MODULENAME-NN.EXT, and with the sample's name MODULENAME-NN-NAME.EXT.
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
