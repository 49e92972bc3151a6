// The sample-file types: the index of a format's row in the format table
// (formattable.h), which says everything else about it. The order is that
// of the window's type lists and of the rows and columns of the conversion
// matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum FileType : std::uint8_t {
    kTypeWav = 0,   // TWAVFile
    kTypeSam = 1,   // TSAMFile
    kTypeSmp = 2,   // TSMPFile (and TSampleVisionFile, told apart by content)
    kTypeAiff = 3,  // TAIFFFile
    kTypeFlac = 4,  // TFLACFile
    kType8svx = 5,  // TSVXFile
    kTypeIts = 6,   // TITSFile
    kTypeOgg = 7,   // TCompressedFile, read only
    kTypeMp3 = 8,   // TCompressedFile, read only
};

// The row's name ("wav", "sam", "smp"); "?" for a value that is no type.
const char* TypeName(std::uint8_t type);
// The type of a row's name, in any case.
std::optional<FileType> ParseTypeName(const std::string& text);
// The type whose row has the extension of a file name, in any case; `name`
// is a bare name or a system path (only `/` separates).
std::optional<FileType> TypeFromExtension(const std::string& name);
// The extension a file of `type` is written with ("wav"); "?" for no type.
std::string ExtensionOf(std::uint8_t type);
