/*
 * Converts between the 80-byte header and the fields of a TST3SampleRecord, and works out from
 * those fields how the samples lie in the data behind it. Read and Bytes mirror each other over
 * the same offsets, so a change to one field's place or form must be made in both. Of and Describe
 * translate from and to the program's own sample description. DeclaredBytes, FramesHeld and Form
 * share one picture of the data, a full-length run per channel, and must keep agreeing on it.
 */
#include "sound/formats/st3sample.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "platform/fileio.h"
#include "platform/pathtext.h"
#include "sound/codecs/modplugadpcm.h"

namespace {

using namespace smp_header;

// Of writes the unsigned tag for 16-bit samples; the signed one is only recognised here, by
// SignOfTag.
constexpr std::array<char, 4> kUnsignedTag = {'K', '1', '6', 'U'};
constexpr std::array<char, 4> kSignedTag = {'K', '1', '6', 'S'};

// Stops at the first zero, or at `width` for a field filled to its end without one.
std::string FieldText(const std::uint8_t* field, std::size_t width) {
    return std::string(field, std::find(field, field + width, 0));
}

}  // namespace

// Takes any 80 bytes and judges none of them; IsMarkedSample tells afterwards whether they are a
// sample record.
TST3SampleRecord TST3SampleRecord::Read(const std::uint8_t* bytes) {
    TST3SampleRecord record;
    record.type = bytes[kTypeAt];
    record.dosName = FieldText(bytes + kDosNameAt, kDosNameWidth);
    // The high byte comes first, then the low word in little-endian order: bytes 01 34 12 give
    // 0x011234.
    record.dataParagraph = std::uint32_t{bytes[kMemSegAt]} << 16 | GetLE16(bytes + kMemSegAt + 1);
    record.length = GetLE32(bytes + kLengthAt);
    record.loopBegin = GetLE32(bytes + kLoopBeginAt);
    record.loopEnd = GetLE32(bytes + kLoopEndAt);
    record.volume = bytes[kVolumeAt];
    record.pack = bytes[kPackAt];
    record.flags = bytes[kFlagsAt];
    record.c2Speed = GetLE32(bytes + kC2SpeedAt);
    record.name = FieldText(bytes + kSampleNameAt, kSampleNameWidth);
    std::memcpy(record.marker.data(), bytes + kMarkerAt, 4);
    std::memcpy(record.signTag.data(), bytes + kSignTagAt, 4);
    return record;
}

std::array<std::uint8_t, kSMPHeaderSize> TST3SampleRecord::Bytes() const {
    std::array<std::uint8_t, kSMPHeaderSize> bytes{};  // the reserved bytes stay zero
    bytes[kTypeAt] = type;
    // A shorter name is padded by the zeros already there; one that fills the field gets no
    // terminator, which FieldText allows for.
    std::copy_n(dosName.begin(), std::min(dosName.size(), kDosNameWidth),
                bytes.begin() + kDosNameAt);
    bytes[kMemSegAt] = static_cast<std::uint8_t>(dataParagraph >> 16);
    PutLE16(&bytes[kMemSegAt + 1], static_cast<std::uint16_t>(dataParagraph));
    PutLE32(&bytes[kLengthAt], length);
    PutLE32(&bytes[kLoopBeginAt], loopBegin);
    PutLE32(&bytes[kLoopEndAt], loopEnd);
    bytes[kVolumeAt] = volume;
    bytes[kPackAt] = pack;
    bytes[kFlagsAt] = flags;
    PutLE32(&bytes[kC2SpeedAt], c2Speed);
    std::memcpy(&bytes[kSignTagAt], signTag.data(), 4);
    // At most 27 characters, so byte 75 is always the terminating zero.
    std::copy_n(name.begin(), std::min(name.size(), kSMPNameLength), bytes.begin() + kSampleNameAt);
    std::memcpy(&bytes[kMarkerAt], marker.data(), 4);
    return bytes;
}

TST3SampleRecord TST3SampleRecord::Of(const TSampleDescription& description, std::uint32_t frames,
                                      const std::string& path) {
    TST3SampleRecord record;
    // Standard output has no file name of its own to give.
    if (path != kStandardOutputPath) record.dosName = DosNameField(path);
    // Counted in frames, whatever the width and channels: 1000 frames of 16-bit stereo give a
    // length of 1000 and DeclaredBytes of 4000.
    record.length = frames;
    if (const std::optional<TSampleLoop> loop = LoopWithin(description.loop, frames)) {
        // Both count the loop's end as the frame after it; a ping-pong or
        // backward loop is written as the forward loop this record knows.
        record.loopBegin = loop->begin;
        record.loopEnd = loop->end;
        record.flags |= kFlagLoop;
    }
    if (description.channels == 2) record.flags |= kFlagStereo;
    if (description.bits == 16) {
        record.flags |= kFlag16Bit;
        // Lets a later load take the sign from the header, so that ReadSMPSign need not test the
        // data.
        record.signTag = kUnsignedTag;
    }
    record.volume = std::min(description.volume, kFullVolume);
    record.c2Speed = description.rate;
    record.name = description.name.substr(0, kSMPNameLength);
    return record;
}

// No value means that the header does not say, which is different from false, unsigned:
// ReadSMPSign then tests the data.
std::optional<bool> TST3SampleRecord::SignOfTag() const {
    if (signTag == kUnsignedTag) return false;
    if (signTag == kSignedTag) return true;
    return std::nullopt;
}

bool TST3SampleRecord::IsMarkedSample() const {
    // A widely used module ripper marks its sample records "SCRI", the
    // marker of an AdLib instrument, but keeps the type byte of a sample.
    const std::string text(marker.data(), marker.size());
    return text == "SCRS" || (text == "SCRI" && type == kTypeSample);
}

std::uint64_t TST3SampleRecord::DeclaredBytes() const {
    if (IsAdpcm4()) return Adpcm4StoredBytes(length);
    return std::uint64_t{length} * Channels() * BytesPerSample();
}

// A frame counts only when every channel has it, so the last run decides. For 16-bit stereo of
// length 1000 with 3000 bytes available, the left run takes 2000 and the remaining 1000 hold 500
// right samples: the result is 500. With 2000 bytes or fewer it is 0, though left samples are
// there.
std::uint64_t TST3SampleRecord::FramesHeld(std::uint64_t available) const {
    if (IsAdpcm4()) return std::min<std::uint64_t>(length, Adpcm4SamplesIn(available));
    const std::uint64_t width = BytesPerSample();
    const std::uint64_t before = std::uint64_t{Channels() - 1} * length * width;
    const std::uint64_t inLastRun = available > before ? (available - before) / width : 0;
    return std::min<std::uint64_t>(length, inLastRun);
}

TSampleDescription TST3SampleRecord::Describe(std::uint64_t frames) const {
    TSampleDescription description;
    description.rate = c2Speed;
    description.channels = static_cast<std::uint16_t>(Channels());
    description.bits = static_cast<std::uint16_t>(8 * BytesPerSample());
    // The loop is fitted to the frames passed in, which for a cut file are fewer than the record's
    // length.
    if ((flags & kFlagLoop) != 0)
        description.loop = LoopWithin(TSampleLoop{loopBegin, loopEnd}, frames);
    // The field is a whole byte, so a file can give more than full volume.
    description.volume = std::min(volume, kFullVolume);
    description.name = name;
    return description;
}

TStoredForm TST3SampleRecord::Form(bool signedData) const {
    TStoredForm form = TStoredForm::Pcm(8 * BytesPerSample(), signedData, Channels());
    if (IsAdpcm4()) form.encoding = TSampleEncoding::kModPlugADPCM4;
    form.split = Channels() > 1;
    // From the declared length, not the frames held: in a cut file the second channel still starts
    // where the full first run would end.
    form.channelStride = std::uint64_t{length} * BytesPerSample();
    return form;
}
