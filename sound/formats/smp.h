// ScreamTracker 3 sample files (.smp): an 80-byte header marked "SCRS" at
// offset 76, then unsigned data: 8-bit mono as this program writes it, or, as
// the header's flags say, 16-bit (little-endian) and stereo (all left samples,
// then all right ones). A load keeps what the form it is for holds and
// narrows the rest (narrow.h); a packed sample cannot be read (code 5).
//
// A file without the marker can be loaded as raw data if the user agrees: the
// question goes to the callback the caller passes in (which remembers Always
// and Never for the rest of its run, TRememberedAnswer in errors.h). Failures
// are kept in the outcome and leave `valid` 0 (codes 1, 3 and 5 for Load, 4
// for Save).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

class TInputFile;

inline constexpr std::size_t kSMPHeaderSize = 80;
// The longest sample name a header holds: its field ends in a zero byte.
inline constexpr std::size_t kSMPNameLength = 27;

// Where the header's fields stand; values are little-endian.
namespace smp_header {
inline constexpr std::size_t kTypeAt = 0;
inline constexpr std::size_t kDosNameAt = 1;
inline constexpr std::size_t kDosNameWidth = 12;
inline constexpr std::size_t kMemSegAt = 13;
inline constexpr std::size_t kLengthAt = 16;  // frames (samples of one channel)
inline constexpr std::size_t kLoopBeginAt = 20;
inline constexpr std::size_t kLoopEndAt = 24;
inline constexpr std::size_t kVolumeAt = 28;
inline constexpr std::size_t kPackAt = 30;
inline constexpr std::size_t kFlagsAt = 31;
inline constexpr std::size_t kC2SpeedAt = 32;  // all 32 bits
inline constexpr std::size_t kSampleNameAt = 48;
inline constexpr std::size_t kSampleNameWidth = 28;
inline constexpr std::size_t kMarkerAt = 76;

// The flags byte, and the pack byte of a sample that cannot be read.
inline constexpr std::uint8_t kFlagLoop = 1;
inline constexpr std::uint8_t kFlagStereo = 2;
inline constexpr std::uint8_t kFlag16Bit = 4;
inline constexpr std::uint8_t kPackedADPCM = 1;
}  // namespace smp_header

// What a header's flags and length say of its data, and how much of it the
// file really holds: channel c's samples begin at offset 80 + c × length ×
// bytes per sample, and only the frames whose every sample is in the file
// count.
struct TSMPDataLayout {
    unsigned channels = 1;
    unsigned bytesPerSample = 1;
    std::uint32_t declaredFrames = 0;  // the length field
    std::uint64_t frames = 0;          // what the file holds of them

    TSMPDataLayout(const std::uint8_t* header, std::uint64_t fileLength);
    bool IsMono8() const { return channels == 1 && bytesPerSample == 1; }
};

// True when the 80 bytes at `header` are a sample record: marked "SCRS", or
// "SCRI" with the type byte of a sample (1).
bool HasSMPMarker(const std::uint8_t* header);

// What a sample record says of its sample, for data of `frames` frames: the
// C2 speed as the rate, the channels and bits of the flags, the loop (flag
// bit 0; its end, like ours, is the frame after it) cut to the data, the
// volume (at most 64) and the name. The record is also an S3M module's
// instrument.
TSampleDescription DescribeSMPRecord(const std::uint8_t* header, std::uint64_t frames);

// 16-bit .smp data come unsigned (ScreamTracker 3, and the S3M modules it
// saves) or signed (some trackers' sample writers), and the header does not
// say which. The data do: read with the wrong sign, a waveform jumps by half
// the range at every zero crossing, so of the two readings the one whose
// neighbouring samples differ less in total is taken; unsigned on a tie.
//
// A step between neighbours that keeps the top bit of the word is the same
// step in both readings; one that changes it is a step of d in one reading
// and 65536 - d in the other. So the signed reading is the smoother one
// exactly when the steps that change the top bit go more than half the range
// on average, read as unsigned.
class TSMPSignTest {
public:
    // The next `count` samples of `channel` (0 or 1), little-endian words as
    // the file holds them.
    void AddRun(unsigned channel, const std::uint8_t* raw, std::size_t count);
    bool Signed() const;

private:
    void Step(std::uint16_t before, std::uint16_t now);

    std::int64_t crossingExcess = 0;
    std::uint16_t previous[2] = {};
    bool seen[2] = {};
};
// The test over all of a file's 16-bit data; false for 8-bit data. Throws
// code 1 when the data cannot be read.
bool SMPDataIsSigned(TInputFile& file, const TSMPDataLayout& layout, const std::string& name);
// True when the file `path` opens and begins with a marked 80-byte header;
// reads the header alone. A file that cannot be opened gives false.
bool SMPFileHasHeader(const std::string& path);

// The sample of a file whose 80-byte header is at `header` (marked, not
// packed) in a new buffer, as a load for `widest` holds it, from its start
// and at most `mostFrames` frames of it; `description` gets the record's
// (DescribeSMPRecord, the loop cut to the whole sample) with what the buffer
// holds. 16-bit data are read as `signedData` says, else as the sign test of
// the data read finds them. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadSMPSamples(TInputFile& file, const std::uint8_t* header,
                                           TNarrowTarget widest, const std::string& name,
                                           TSampleDescription& description,
                                           std::uint64_t mostFrames = UINT64_MAX,
                                           std::optional<bool> signedData = std::nullopt);

class TSMPFile : public TSampleFile {
public:
    TSMPFile() = default;
    // Load; `rate` is the C2 speed of a file without header, which says
    // nothing else of its sample, and `ask` is asked whether such a file is
    // loaded (empty: it is not). Data that `widest` holds are kept; wider
    // data are narrowed to it.
    TSMPFile(const std::string& fileName, std::uint16_t rate, TNarrowTarget widest = kNarrowMono8,
             const TQuestionReporter& ask = {});

    // Takes the last component of a path: the name a tracker shows.
    void SetSampleName(const std::string& newSampleName);
    using TSampleFile::SetData;
    // Takes a buffer of 8-bit mono data already counted for this object
    // (AddRef) and its C2 speed.
    void SetData(TBigBuffer* data, std::uint32_t speed);
    void Save() override;
};
