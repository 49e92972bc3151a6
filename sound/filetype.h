// The file type index: the order of the type lists, and the rows and columns
// of the conversion matrix.
#pragma once

#include <cstdint>

enum FileType : std::uint8_t {
    kTypeWav = 0,  // TWAVFile
    kTypeSam = 1,  // TSAMFile
    kTypeSmp = 2,  // TSMPFile
};
