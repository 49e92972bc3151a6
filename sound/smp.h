// ScreamTracker 3 sample files (.smp): an 80-byte header marked "SCRS" at
// offset 76, then unsigned 8-bit mono data.
//
// A file without the marker can be loaded as raw data if the user agrees: the
// question goes to the installed question reporter, and the answers Always and
// Never are remembered for the rest of the run (rememberedAnswer). Failures
// are reported through the installed error reporter and leave `valid` 0
// (codes 1 and 3 for Load, 4 for Save).
#pragma once

#include <cstdint>
#include <string>

#include "buffer.h"

class TWaveOut;

inline constexpr std::size_t kSMPHeaderSize = 80;

// Where the header's fields stand; values are little-endian.
namespace smp_header {
inline constexpr std::size_t kTypeAt = 0;
inline constexpr std::size_t kDosNameAt = 1;
inline constexpr std::size_t kDosNameWidth = 12;
inline constexpr std::size_t kMemSegAt = 13;
inline constexpr std::size_t kLengthAt = 16;
inline constexpr std::size_t kVolumeAt = 28;
inline constexpr std::size_t kC2SpeedAt = 32;
inline constexpr std::size_t kSampleNameAt = 48;
inline constexpr std::size_t kSampleNameWidth = 28;
inline constexpr std::size_t kMarkerAt = 76;
}  // namespace smp_header

// True when the 80 bytes at `header` carry the "SCRS" marker, exactly.
bool HasSMPMarker(const std::uint8_t* header);
// True when the file `path` opens and begins with a marked 80-byte header;
// reads the header alone. A file that cannot be opened gives false.
bool SMPFileHasHeader(const std::string& path);

class TSMPFile {
public:
    TSMPFile() = default;
    // Load; `rate` is the C2 speed of a file without header.
    TSMPFile(const std::string& fileName, std::uint16_t rate);
    ~TSMPFile();
    TSMPFile(const TSMPFile&) = delete;
    TSMPFile& operator=(const TSMPFile&) = delete;

    void SetName(const std::string& newName);
    void SetSampleName(const std::string& newSampleName);
    // Takes a buffer already counted for this object (AddRef) and a C2 speed.
    void SetData(TBigBuffer* data, std::uint16_t speed);
    void Save();
    // Plays the data as 8-bit mono at c2Speed, or through `device`.
    void Play(TWaveOut* device = nullptr);

    std::string name;
    std::string sampleName;
    TBigBuffer* buffer = nullptr;
    std::uint16_t c2Speed = 0;
    std::uint16_t valid = 1;
};

// The last answer to the "no header" question; starts as Yes (106).
extern std::uint16_t rememberedAnswer;

// The header's 12-byte DOS file name field for a path: the file-name part of
// its last component (at most 8 characters) and its extension (at most 4, the
// dot included), zero-padded.
std::string DosNameField(const std::string& path);
