// The three sample-file types: the order of the window's type lists, the
// rows and columns of the conversion matrix, and the names both programs
// show and take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum FileType : std::uint8_t {
    kTypeWav = 0,  // TWAVFile
    kTypeSam = 1,  // TSAMFile
    kTypeSmp = 2,  // TSMPFile
};

inline constexpr FileType kFileTypes[] = {kTypeWav, kTypeSam, kTypeSmp};

// "wav", "sam" or "smp"; "?" for a value that is no type.
const char* TypeName(std::uint8_t type);
// The type of "wav", "sam" or "smp", in any case.
std::optional<FileType> ParseTypeName(const std::string& text);
// The type named by the extension of a file name, in any case; `name` is a
// bare name or a system path (only `/` separates).
std::optional<FileType> TypeFromExtension(const std::string& name);
