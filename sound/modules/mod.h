// Amiga modules (.mod), read by our own reader so that every value comes out
// as the module holds it.
//
// A title of 20 bytes, then 31 sample records of 30 bytes (name 22, length
// in words, finetune in the low nibble, volume 0-64, loop start and loop
// length in words; all words big-endian), the song length, a restart byte,
// 128 order entries and a four-letter tag at 1080 that tells the tracker and
// the channel count; the patterns from 1084 (64 rows of 4 bytes a channel),
// as many as the highest order entry says, then the samples one after the
// other, signed 8-bit. The older form of Soundtracker has 15 samples, no tag
// and its patterns from 600, and counts its loop start in bytes.
//
// A loop of two bytes or less is no loop. The rate of a sample is the one
// trackers give its finetune when they load a MOD (FinetuneRate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

namespace mod_header {
inline constexpr std::size_t kTitleWidth = 20;
inline constexpr std::size_t kSamplesAt = 20;
inline constexpr std::size_t kRecordSize = 30;
inline constexpr std::size_t kNameWidth = 22;
inline constexpr std::size_t kLengthAt = 22;  // within a record, as the rest
inline constexpr std::size_t kFinetuneAt = 24;
inline constexpr std::size_t kVolumeAt = 25;
inline constexpr std::size_t kLoopStartAt = 26;
inline constexpr std::size_t kLoopLengthAt = 28;
inline constexpr std::size_t kTagAt = 1080;
inline constexpr std::size_t kSize = 1084;             // 31 samples: the patterns follow
inline constexpr std::size_t kSoundtrackerSize = 600;  // 15 samples
inline constexpr std::size_t kRowsPerPattern = 64;
inline constexpr std::size_t kBytesPerNote = 4;
}  // namespace mod_header

enum class TModForm : std::uint8_t { k31Samples, k15Samples };

// What a tag says: the channels of a pattern row, and whether the patterns
// are stored as pairs of 4-channel halves whose order entries count halves
// (StarTrekker's FLT8).
struct TModTag {
    unsigned channels = 4;
    bool pairedPatterns = false;
};

// The tags trackers write, and nothing else: M.K. and M!K! (ProTracker, the
// latter past 64 patterns), M&K! and N.T. (NoiseTracker), FLT4 and FLT8
// (StarTrekker), CD61 and CD81 (Octalyser), OKTA and OCTA (Oktalyzer
// conversions), 1CHN to 9CHN and 10CH to 32CH (FastTracker), 10CN to 32CN
// and TDZ1 to TDZ9 (TakeTracker). Tags that need more than a channel count
// (Digital Tracker's FA0x adds a header of its own) are left to libxmp.
std::optional<TModTag> ParseModTag(const std::uint8_t* tag);

// Whether the first `size` bytes of a file of `fileLength` bytes look like a
// Soundtracker module of 15 samples, which has no tag: a title and sample
// names of plain text (printable ASCII or zero bytes), every sample at most
// 64 KiB with a volume of at most 64, no finetune byte above 15 and its loop
// within it, at least one sample that is not empty, a song length of 1 to
// 128, all order entries below 128, and a pattern area that the file holds.
bool LooksLikeSoundtracker(const std::uint8_t* head, std::size_t size, std::uint64_t fileLength);

// The rate at which trackers play a MOD sample of `finetune` (-8 to 7) as
// their middle C: 8363 Hz at finetune 0.
std::uint32_t FinetuneRate(int finetune);

// Reads the listing of the MOD in `file` in `form`. A tag that ParseModTag
// does not know reads as 4 channels. What the file lacks is noted in the
// listing (module.h); a failed read throws TXFile code 1 with `path`.
std::unique_ptr<TModule> ReadMOD(std::unique_ptr<TInputFile> file, const std::string& path,
                                 TModForm form);
