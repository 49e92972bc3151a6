#include "sound/formats/itsample.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "sound/codecs/modplugadpcm.h"

namespace {

std::string Field(const std::uint8_t* field, std::size_t width) {
    return std::string(field, std::find(field, field + width, 0));
}

std::optional<TSampleLoop> LoopOf(std::uint32_t begin, std::uint32_t end, bool on, bool pingPong,
                                  std::uint64_t frames) {
    if (!on) return std::nullopt;
    return LoopWithin(TSampleLoop{begin, end, pingPong ? TLoopKind::kPingPong : TLoopKind::kForward},
                      frames);
}

}  // namespace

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

TStoredChannels ITStoredChannels(const TITSampleHeader& header, bool stereoMeansStereo) {
    using namespace it_sample;
    TStoredChannels stored;
    stored.offset = header.dataAt;
    stored.declaredFrames = header.length;
    stored.bits = (header.flags & kFlag16Bit) != 0 ? 16 : 8;
    stored.channels = (header.flags & kFlagStereo) != 0 && stereoMeansStereo ? 2 : 1;
    const unsigned width = stored.bits / 8;
    if ((header.flags & kFlagCompressed) != 0) {
        // Each channel a stream of its own; where the second begins, only
        // the first one's blocks say (MeasureItStream).
        stored.encoding = (header.convert & kConvertDelta) != 0 ? TChannelEncoding::kIt215
                                                                : TChannelEncoding::kIt214;
        return stored;
    }
    stored.channelStride = std::uint64_t{header.length} * width;
    if (header.convert == kConvertAdpcm && stored.bits == 8) {
        // ModPlug's ADPCM4, for 8-bit samples; stereo ones it never wrote.
        stored.encoding = TChannelEncoding::kAdpcm4;
        stored.channels = 1;
        return stored;
    }
    stored.isSigned = (header.convert & kConvertSigned) != 0;
    stored.bigEndian = stored.bits == 16 && (header.convert & kConvertBigEndian) != 0;
    if ((header.convert & kConvertDelta) != 0) stored.encoding = TChannelEncoding::kDelta;
    return stored;
}

TSampleDescription DescribeITSample(const TITSampleHeader& header, const TStoredChannels& stored,
                                    std::uint64_t frames) {
    using namespace it_sample;
    TSampleDescription description;
    description.rate = header.c5Speed;
    description.channels = static_cast<std::uint16_t>(stored.channels);
    description.bits = static_cast<std::uint16_t>(stored.bits);
    description.loop = LoopOf(header.loopBegin, header.loopEnd, (header.flags & kFlagLoop) != 0,
                              (header.flags & kFlagPingPongLoop) != 0, frames);
    description.sustainLoop =
        LoopOf(header.sustainBegin, header.sustainEnd, (header.flags & kFlagSustain) != 0,
               (header.flags & kFlagPingPongSustain) != 0, frames);
    description.volume = std::min(header.volume, kFullVolume);
    description.name = header.name;
    return description;
}

std::uint64_t ITFramesInFile(const TStoredChannels& stored, std::uint64_t declaredFrames,
                             std::uint64_t fileLength) {
    const std::uint64_t present = fileLength > stored.offset ? fileLength - stored.offset : 0;
    if (stored.encoding == TChannelEncoding::kAdpcm4)
        return std::min(declaredFrames, Adpcm4SamplesIn(present));
    // The last channel's run decides how many whole frames there are.
    const std::uint64_t width = stored.bits / 8;
    const std::uint64_t before = (stored.channels - 1) * stored.channelStride;
    return std::min(declaredFrames, present > before ? (present - before) / width : 0);
}
