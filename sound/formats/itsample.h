// Impulse Tracker's 80-byte sample header, "IMPS": one for each sample slot
// of an IT module, and the header of an .its sample file. Read here for both.
//
// The header holds the sample's name and DOS file name, its volume and
// global volume, its length in frames, the loop and the sustain loop (each
// with its own ping-pong bit, the end the frame after the loop), the C5
// speed (the rate of the tracker's middle C, exact to the hertz) and where
// the data begin. The flags and the convert byte say how the data are
// stored: 8 or 16 bits, mono or stereo (the left channel, then the right),
// signed or unsigned, plain, delta-coded, big-endian, IT 2.14 or 2.15
// compressed, or ModPlug's ADPCM4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sound/sample/sampledescription.h"
#include "sound/sample/storedform.h"

inline constexpr std::size_t kITSampleHeaderSize = 80;

namespace it_sample {
inline constexpr std::size_t kMarkerAt = 0;  // "IMPS"
inline constexpr std::size_t kDosNameAt = 4;
inline constexpr std::size_t kDosNameWidth = 12;
inline constexpr std::size_t kGlobalVolumeAt = 17;
inline constexpr std::size_t kFlagsAt = 18;
inline constexpr std::size_t kVolumeAt = 19;
inline constexpr std::size_t kNameAt = 20;
inline constexpr std::size_t kNameWidth = 26;
inline constexpr std::size_t kConvertAt = 46;
inline constexpr std::size_t kLengthAt = 48;
inline constexpr std::size_t kLoopBeginAt = 52;
inline constexpr std::size_t kLoopEndAt = 56;
inline constexpr std::size_t kC5SpeedAt = 60;
inline constexpr std::size_t kSustainBeginAt = 64;
inline constexpr std::size_t kSustainEndAt = 68;
inline constexpr std::size_t kDataAt = 72;

// The flags.
inline constexpr std::uint8_t kFlagHasSample = 1;
inline constexpr std::uint8_t kFlag16Bit = 2;
inline constexpr std::uint8_t kFlagStereo = 4;
inline constexpr std::uint8_t kFlagCompressed = 8;
inline constexpr std::uint8_t kFlagLoop = 16;
inline constexpr std::uint8_t kFlagSustain = 32;
inline constexpr std::uint8_t kFlagPingPongLoop = 64;
inline constexpr std::uint8_t kFlagPingPongSustain = 128;

// The convert byte.
inline constexpr std::uint8_t kConvertSigned = 1;
inline constexpr std::uint8_t kConvertBigEndian = 2;
inline constexpr std::uint8_t kConvertDelta = 4;  // with compression: IT 2.15
inline constexpr std::uint8_t kConvertAdpcm = 0xFF;

// The first tracker version whose stereo flag means stereo: some older
// Impulse Trackers left the flag of an imported sample set.
inline constexpr std::uint16_t kFirstStereoVersion = 0x0214;
}  // namespace it_sample

struct TITSampleHeader {
    bool marked = false;  // begins "IMPS"
    std::string dosName;
    std::string name;
    std::uint8_t globalVolume = 64;
    std::uint8_t flags = 0;
    std::uint8_t volume = 64;
    std::uint8_t convert = 0;
    std::uint32_t length = 0;  // frames
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint32_t c5Speed = 0;
    std::uint32_t sustainBegin = 0;
    std::uint32_t sustainEnd = 0;
    std::uint32_t dataAt = 0;  // from the start of the module (or .its file)

    // The header holds a sample: its flag is set and its length is not 0.
    bool HasSample() const { return (flags & it_sample::kFlagHasSample) != 0 && length != 0; }
};

TITSampleHeader ParseITSampleHeader(const std::uint8_t* bytes);

// How the header's sample is stored, its data at `dataAt`.
// `stereoMeansStereo`: whether the stereo flag is to be believed (the
// module's tracker version is kFirstStereoVersion or later; always for an
// .its file). For compressed stereo data the second channel's stream begins
// where the first one's blocks end, which only they can tell
// (MeasureItStream, sound/codecs/itcompression.h): the stride is left 0.
TStoredForm ITStoredForm(const TITSampleHeader& header, bool stereoMeansStereo);

// What the header says of its sample, for data of `frames` frames: the C5
// speed as the rate, the channels and bits of `form`, the loop and the
// sustain loop with their kinds, cut to the frames, the volume (at most 64)
// and the name.
TSampleDescription DescribeITSample(const TITSampleHeader& header, const TStoredForm& form,
                                    std::uint64_t frames);

// The frames that the IT-compressed streams of a sample of `declared` frames
// hold from `offset` of `bytes` (a stereo sample's right channel following
// its left one's), measured by their blocks' byte counts (MeasureItStream);
// `form.channelStride` gets where the second stream begins, and `broken`
// whether a block of either is too short for its samples.
class TStoredBytes;
std::uint64_t ITCompressedFrames(TStoredBytes& bytes, std::uint64_t offset, std::uint64_t declared,
                                 TStoredForm& form, bool& broken);

// The frames of the sample that `available` bytes from its data's start
// hold whole, of plain, delta-coded or ADPCM data (for compressed data,
// MeasureItStream of each channel says).
std::uint64_t ITFramesHeld(const TITSampleHeader& header, const TStoredForm& form,
                           std::uint64_t available);
