// FastTracker 2 modules (.xm), read by our own reader so that every sample
// comes out as the module holds it: stereo where OpenMPT wrote it so, with
// the rate FastTracker plays at C-4.
//
// The header ("Extended Module: ", version 0x0104) gives the counts of
// patterns and instruments and its own size, after which the patterns follow
// one after the other, each a header that gives its own size and the size of
// its packed data. Then the instruments: each a header that gives its size,
// name and number of samples, then that many 40-byte sample headers, then the
// data of those samples one after the other. A sample header gives the
// length, loop start and loop length in bytes, the volume, the finetune and
// relative note, the loop kind and the 16-bit and stereo bits, and the name.
// The data are delta-coded channel after channel, or ModPlug's ADPCM4 where
// the reserved byte says 0xAD. Versions before 0x0104 order the file
// otherwise and are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

namespace xm_header {
inline constexpr std::size_t kTitleAt = 17;
inline constexpr std::size_t kTitleWidth = 20;
inline constexpr std::size_t kVersionAt = 58;
inline constexpr std::size_t kHeaderSizeAt = 60;  // counted from here
inline constexpr std::size_t kPatternCountAt = 70;
inline constexpr std::size_t kInstrumentCountAt = 72;
inline constexpr std::size_t kFixedSize = 80;  // the fields read; the order table follows
inline constexpr std::uint16_t kFirstVersion = 0x0104;
}  // namespace xm_header

// True when `size` bytes at `head` begin with the XM identification text.
bool HasXMMarker(const std::uint8_t* head, std::size_t size);

// The rate of a sample at C-4, from its relative note (semitones) and
// finetune (128ths of a semitone) as FastTracker 2 tunes it: its pitch table
// has 16 steps to the semitone and takes the finetune's top five bits
// (finetune >> 3), so 8363 × 2^((relative + (finetune >> 3) / 16) / 12),
// rounded to the nearest hertz.
std::uint32_t XMRate(int relativeNote, int finetune);

// Reads the listing of the XM module in `file` (open, any position). An XM
// of a version before 0x0104 throws TXFile code 6; what the file lacks is
// noted in the listing (module.h); a failed read throws TXFile code 1, each
// with `path`.
std::unique_ptr<TModule> ReadXM(std::unique_ptr<TInputFile> file, const std::string& path);
