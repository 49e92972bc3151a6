// Impulse Tracker modules (.it), read by our own reader so that every sample
// comes out as the module holds it: stereo, compressed, with its exact C5
// speed and both of its loops.
//
// The header (192 bytes, "IMPM") counts the orders, instruments, samples and
// patterns and names the tracker version that wrote the file (Cwt/v); the
// order list follows it, then three tables of 32-bit offsets: instruments,
// sample headers, patterns. Each sample header is the 80-byte record of
// sound/formats/itsample.h, which says where and how its data are stored.
// An instrument (used when the header's flag says so) is a record of 554
// bytes whose name and keyboard (120 note and sample pairs) tell which
// instrument plays a sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

namespace it_header {
inline constexpr std::size_t kTitleAt = 4;
inline constexpr std::size_t kTitleWidth = 26;
inline constexpr std::size_t kOrderCountAt = 0x20;
inline constexpr std::size_t kInstrumentCountAt = 0x22;
inline constexpr std::size_t kSampleCountAt = 0x24;
inline constexpr std::size_t kCreatedWithAt = 0x28;
inline constexpr std::size_t kFlagsAt = 0x2C;
inline constexpr std::size_t kSize = 0xC0;  // the order list follows
inline constexpr std::uint16_t kFlagInstruments = 4;

// Within an instrument record.
inline constexpr std::size_t kInstrumentNameAt = 0x20;
inline constexpr std::size_t kInstrumentNameWidth = 26;
inline constexpr std::size_t kKeyboardAt = 0x40;
inline constexpr std::size_t kKeyboardNotes = 120;
}  // namespace it_header

// True when `size` bytes at `head` begin "IMPM".
bool HasITMarker(const std::uint8_t* head, std::size_t size);

// Reads the listing of the IT module in `file` (open, any position). What
// the file lacks is noted in the listing (module.h); a failed read throws
// TXFile code 1 with `path`.
std::unique_ptr<TModule> ReadIT(std::unique_ptr<TInputFile> file, const std::string& path);
