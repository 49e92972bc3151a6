// The 80-byte sample record of ScreamTracker 3: the header of a .smp file
// and, the very same bytes, an instrument of an S3M module. It is read and
// written here alone; what it says of its sample (the description, the
// stored form, the frames its data hold) is worked out here too, for both.
//
// Its data: 8-bit or, by the flags, 16-bit little-endian samples; mono, or
// stereo with all left samples first and then all right ones; unsigned as
// ScreamTracker keeps them, though some trackers write signed 16-bit data
// and an S3M module says its sign in its own header; or, where the pack byte
// says so, ModPlug's ADPCM4. The length counts frames, the loop's end is the
// frame after it (as ours is).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sound/sample/sampledescription.h"
#include "sound/sample/storedform.h"

inline constexpr std::size_t kSMPHeaderSize = 80;
// The longest sample name a record holds: its field ends in a zero byte.
inline constexpr std::size_t kSMPNameLength = 27;

// Where the record's fields stand; values are little-endian.
namespace smp_header {
inline constexpr std::size_t kTypeAt = 0;
inline constexpr std::size_t kDosNameAt = 1;
inline constexpr std::size_t kDosNameWidth = 12;
inline constexpr std::size_t kMemSegAt = 13;  // high byte, then the low word: paragraphs
inline constexpr std::size_t kLengthAt = 16;  // frames (samples of one channel)
inline constexpr std::size_t kLoopBeginAt = 20;
inline constexpr std::size_t kLoopEndAt = 24;
inline constexpr std::size_t kVolumeAt = 28;
inline constexpr std::size_t kPackAt = 30;
inline constexpr std::size_t kFlagsAt = 31;
inline constexpr std::size_t kC2SpeedAt = 32;  // all 32 bits
// Four bytes that ScreamTracker leaves unused: where this program says the
// sign of the 16-bit data it writes.
inline constexpr std::size_t kSignTagAt = 36;
inline constexpr std::size_t kSampleNameAt = 48;
inline constexpr std::size_t kSampleNameWidth = 28;
inline constexpr std::size_t kMarkerAt = 76;

// The flags byte, and the pack byte: 0 plain data, 1 ScreamTracker's own
// ADPCM (which nothing reads), 4 ModPlug's ADPCM4 of an 8-bit mono sample
// (sound/codecs/modplugadpcm.h); no other value is defined.
inline constexpr std::uint8_t kFlagLoop = 1;
inline constexpr std::uint8_t kFlagStereo = 2;
inline constexpr std::uint8_t kFlag16Bit = 4;
inline constexpr std::uint8_t kPackedADPCM = 1;
inline constexpr std::uint8_t kPackedADPCM4 = 4;
}  // namespace smp_header

struct TST3SampleRecord {
    static constexpr std::uint8_t kTypeEmpty = 0;
    static constexpr std::uint8_t kTypeSample = 1;  // 2 and above: AdLib instruments

    std::uint8_t type = kTypeSample;
    std::string dosName;  // at most 12 characters
    // Where the data begin, in paragraphs of 16 bytes from the file's start:
    // 5 (offset 80) in a .smp file.
    std::uint32_t dataParagraph = 5;
    std::uint32_t length = 0;  // frames
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint8_t volume = kFullVolume;
    std::uint8_t pack = 0;
    std::uint8_t flags = 0;
    std::uint32_t c2Speed = 0;
    std::string name;  // at most 28 characters: written as at most 27
    std::array<char, 4> marker = {'S', 'C', 'R', 'S'};
    // "K16U" or "K16S" in the bytes ScreamTracker leaves unused: the sign of
    // 16-bit data, as this program writes them; zeros from other writers.
    std::array<char, 4> signTag = {};

    static TST3SampleRecord Read(const std::uint8_t* bytes);
    std::array<std::uint8_t, kSMPHeaderSize> Bytes() const;

    // The record a .smp file of `frames` frames of `description` gets, its
    // DOS name made from the last component of `path`: a forward loop, the
    // volume and the first 27 characters of the name, the flags of its
    // channels and bits, the rate as its C2 speed, and for 16-bit data the
    // tag of unsigned data, which is how the file holds them.
    static TST3SampleRecord Of(const TSampleDescription& description, std::uint32_t frames,
                               const std::string& path);

    // True for a sample's record: marked "SCRS", or "SCRI" with the type of
    // a sample.
    bool IsMarkedSample() const;
    // The sign of 16-bit data as the tag says it; nothing without a tag.
    std::optional<bool> SignOfTag() const;
    // The data are ModPlug's ADPCM4: 16 bytes of steps, then a nibble a frame.
    bool IsAdpcm4() const {
        return pack == smp_header::kPackedADPCM4 &&
               (flags & (smp_header::kFlagStereo | smp_header::kFlag16Bit)) == 0;
    }
    // The data are packed in a form nothing here reads (any pack byte but 0
    // and ModPlug's ADPCM4).
    bool IsPacked() const { return pack != 0 && !IsAdpcm4(); }
    unsigned Channels() const { return (flags & smp_header::kFlagStereo) != 0 ? 2 : 1; }
    unsigned BytesPerSample() const { return (flags & smp_header::kFlag16Bit) != 0 ? 2 : 1; }
    std::uint64_t DataOffset() const { return std::uint64_t{dataParagraph} * 16; }
    // The bytes the length says the data take.
    std::uint64_t DeclaredBytes() const;
    // The frames of which `available` bytes from the data's start hold every
    // sample: the last channel's run decides.
    std::uint64_t FramesHeld(std::uint64_t available) const;

    // What the record says of a sample whose data hold `frames` frames: the
    // C2 speed as the rate, the channels and bits of the flags, the loop
    // (flag bit 0) cut to the frames, the volume (ScreamTracker plays
    // nothing louder than 64) and the name up to its first zero byte.
    TSampleDescription Describe(std::uint64_t frames) const;
    // How the data are stored: each channel's run the length's samples
    // long, signed or not as `signedData` says.
    TStoredForm Form(bool signedData) const;
};
