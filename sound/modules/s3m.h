// ScreamTracker 3 modules (.s3m), read by our own reader so that every value
// comes out as the module holds it.
//
// The header (96 bytes) is followed by the order list and a table of
// parapointers (16-bit, in 16-byte paragraphs) to the instruments. An
// instrument of type 1 is the very 80-byte record of a .smp file (st3sample.h,
// smp_header): its memory segment is the parapointer to its data, its length
// counts frames, bit 0 of its flags is the loop (end exclusive), bit 1 stereo
// (all left samples, then all right ones), bit 2 16-bit data. Whether the
// data are signed is the module's choice, in its header's sample-format
// field. Type 0 is an empty slot; types 2 and above are AdLib instruments,
// which hold no sample data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

namespace s3m_header {
inline constexpr std::size_t kTitleAt = 0;
inline constexpr std::size_t kTitleWidth = 28;
inline constexpr std::size_t kOrderCountAt = 32;
inline constexpr std::size_t kInstrumentCountAt = 34;
inline constexpr std::size_t kSampleFormatAt = 42;  // 1: signed data, 2: unsigned
inline constexpr std::size_t kMarkerAt = 44;        // "SCRM"
inline constexpr std::size_t kSize = 96;            // the order list follows
inline constexpr std::uint8_t kSignedSamples = 1;
}  // namespace s3m_header

// Instrument types.
inline constexpr std::uint8_t kS3MEmpty = 0;
inline constexpr std::uint8_t kS3MSample = 1;

// True when `size` bytes at `head` reach and hold the "SCRM" marker.
bool HasS3MMarker(const std::uint8_t* head, std::size_t size);

// Reads the listing of the S3M in `file` (open, any position), whatever its
// marker says. What the file lacks is noted in the listing (module.h); a
// failed read throws TXFile code 1 with `path`.
std::unique_ptr<TModule> ReadS3M(std::unique_ptr<TInputFile> file, const std::string& path);
