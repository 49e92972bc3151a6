/*
 * Turns the bytes of an IT sample header into typed fields, and those into a stored form, a frame
 * count and a description. ParseITSampleHeader comes first and ITStoredForm works from its result;
 * the form's encoding then decides whether ITCompressedFrames or ITFramesHeld counts the frames,
 * and DescribeITSample cuts the loops to the count it is given. For compressed stereo data the
 * form is complete only after ITCompressedFrames has set its stride.
 */
#include "sound/formats/itsample.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "sound/codecs/itcompression.h"
#include "sound/codecs/modplugadpcm.h"
#include "sound/codecs/storedsamples.h"

namespace {

// Without a zero byte std::find returns the field's end, so a full field is taken whole and
// nothing past it is read.
std::string Field(const std::uint8_t* field, std::size_t width) {
    return std::string(field, std::find(field, field + width, 0));
}

std::optional<TSampleLoop> LoopOf(std::uint32_t begin, std::uint32_t end, bool on, bool pingPong,
                                  std::uint64_t frames) {
    if (!on) return std::nullopt;
    return LoopWithin(
        TSampleLoop{begin, end, pingPong ? TLoopKind::kPingPong : TLoopKind::kForward}, frames);
}

}  // namespace

// `bytes` must hold the full header. Values are taken as they stand: a wrong marker only leaves
// `marked` false, and a volume above 64 is kept here and capped in DescribeITSample.
TITSampleHeader ParseITSampleHeader(const std::uint8_t* bytes) {
    using namespace it_sample;
    TITSampleHeader header;
    header.marked = std::memcmp(bytes + kMarkerAt, "IMPS", 4) == 0;
    header.dosName = Field(bytes + kDosNameAt, kDosNameWidth);
    header.name = Field(bytes + kNameAt, kNameWidth);
    header.globalVolume = bytes[kGlobalVolumeAt];
    header.flags = bytes[kFlagsAt];
    header.volume = bytes[kVolumeAt];
    header.convert = bytes[kConvertAt];
    header.length = GetLE32(bytes + kLengthAt);
    header.loopBegin = GetLE32(bytes + kLoopBeginAt);
    header.loopEnd = GetLE32(bytes + kLoopEndAt);
    header.c5Speed = GetLE32(bytes + kC5SpeedAt);
    header.sustainBegin = GetLE32(bytes + kSustainBeginAt);
    header.sustainEnd = GetLE32(bytes + kSustainEndAt);
    header.dataAt = GetLE32(bytes + kDataAt);
    return header;
}

TStoredForm ITStoredForm(const TITSampleHeader& header, bool stereoMeansStereo) {
    using namespace it_sample;
    const unsigned bits = (header.flags & kFlag16Bit) != 0 ? 16 : 8;
    const unsigned channels = (header.flags & kFlagStereo) != 0 && stereoMeansStereo ? 2 : 1;
    // The convert byte's sign bit, for plain data; the codecs give signed.
    TStoredForm form = TStoredForm::Pcm(bits, (header.convert & kConvertSigned) != 0, channels);
    form.split = channels > 1;
    // Tested before the other convert bits, because with compression the delta bit picks between
    // the two codecs instead of meaning delta-coded data.
    if ((header.flags & kFlagCompressed) != 0) {
        form.encoding = (header.convert & kConvertDelta) != 0 ? TSampleEncoding::kIT215
                                                              : TSampleEncoding::kIT214;
        return form;
    }
    // The second channel begins after all the declared frames of the first: 1000 frames of 16 bits
    // give a stride of 2000 bytes. Widening to 64 bits before multiplying keeps a large length
    // from overflowing.
    form.channelStride = std::uint64_t{header.length} * form.BytesPerSample();
    // The whole byte is compared before single bits are tested, since 0xFF has the big-endian and
    // delta bits set as well. The form is made anew as mono, which drops the split and the stride.
    if (header.convert == kConvertAdpcm && bits == 8) {
        // ModPlug's ADPCM4, for 8-bit samples; stereo ones it never wrote.
        form = TStoredForm::Pcm(8, true, 1);
        form.encoding = TSampleEncoding::kModPlugADPCM4;
        return form;
    }
    // Byte order means nothing for 8-bit samples, so the bit is ignored there.
    if (bits == 16 && (header.convert & kConvertBigEndian) != 0) form.order = TByteOrder::kBig;
    if ((header.convert & kConvertDelta) != 0) {
        // Differences are signed whatever the sign bit says.
        form.encoding = TSampleEncoding::kDelta;
        form.isSigned = true;
    }
    return form;
}

TSampleDescription DescribeITSample(const TITSampleHeader& header, const TStoredForm& form,
                                    std::uint64_t frames) {
    using namespace it_sample;
    TSampleDescription description;
    description.rate = header.c5Speed;
    description.channels = static_cast<std::uint16_t>(form.channels);
    description.bits = static_cast<std::uint16_t>(form.bits);
    description.loop = LoopOf(header.loopBegin, header.loopEnd, (header.flags & kFlagLoop) != 0,
                              (header.flags & kFlagPingPongLoop) != 0, frames);
    description.sustainLoop =
        LoopOf(header.sustainBegin, header.sustainEnd, (header.flags & kFlagSustain) != 0,
               (header.flags & kFlagPingPongSustain) != 0, frames);
    description.volume = std::min(header.volume, kFullVolume);
    description.name = header.name;
    return description;
}

std::uint64_t ITFramesHeld(const TITSampleHeader& header, const TStoredForm& form,
                           std::uint64_t available) {
    const std::uint64_t declared = header.length;
    if (form.encoding == TSampleEncoding::kModPlugADPCM4)
        return std::min(declared, Adpcm4SamplesIn(available));
    // The last channel's run decides how many whole frames there are.
    const std::uint64_t width = form.BytesPerSample();
    // For 100 declared stereo frames of 16 bits the stride is 200. With 300 bytes available, (300
    // - 200) / 2 = 50 frames are whole; with 150 the right channel has not begun, and the test
    // gives 0 rather than a wrapped difference. For mono this is 0.
    const std::uint64_t before = (form.channels - 1) * form.channelStride;
    return std::min(declared, available > before ? (available - before) / width : 0);
}

std::uint64_t ITCompressedFrames(TStoredBytes& bytes, std::uint64_t offset, std::uint64_t declared,
                                 TStoredForm& form, bool& broken) {
    const TItCompression kind =
        form.encoding == TSampleEncoding::kIT215 ? TItCompression::k215 : TItCompression::k214;
    const TItStreamExtent left = MeasureItStream(bytes, offset, declared, form.bits, kind);
    // Written into the caller's form, for mono samples too.
    form.channelStride = left.bytes;
    broken = left.broken;
    if (form.channels == 1) return left.samples;
    // The right channel's stream follows the left one's; a stereo sample
    // holds the frames both streams hold.
    const TItStreamExtent right =
        MeasureItStream(bytes, offset + left.bytes, declared, form.bits, kind);
    broken = broken || right.broken;
    // With 1000 samples in the left stream and 900 in the right, 900 frames are held.
    return std::min(left.samples, right.samples);
}
