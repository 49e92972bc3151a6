/*
 * Turns the 16-byte format record into bytes and back, and classifies the tag in its first field
 * for messages and for trimming decoded frames.
 */
#include "sound/formats/waveformat.h"

#include <cstdio>

#include "platform/endian.h"
#include "sound/sample/sampledescription.h"

std::string wave_tag::Name(std::uint16_t tag) {
    switch (tag) {
        case kPCM: return "PCM";
        case kMSADPCM: return "MS ADPCM";
        case kFloat: return "IEEE float";
        case kALaw: return "A-law";
        case kMuLaw: return "µ-law";
        case kIMAADPCM: return "IMA ADPCM";
        case kGSM610: return "GSM 6.10";
        default: break;
    }
    // The longest text, such as "format tag 0xFFFE" for the extensible form, takes 18 bytes with
    // its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "format tag 0x%04X", tag);
    return text;
}

bool wave_tag::IsBlockCoded(std::uint16_t tag) {
    // The extensible tag itself would count as block coded here, so DecodedFrames passes the
    // subformat's tag instead.
    return tag != kPCM && tag != kFloat && tag != kALaw && tag != kMuLaw;
}

TPCMWaveFormat TPCMWaveFormat::Of(const TSampleDescription& description) {
    // 16-bit stereo at 44100 gives a block align of 4 and 176400 bytes per second.
    return Pcm(description.rate, description.channels, description.bits);
}

std::array<std::uint8_t, TPCMWaveFormat::kRecordSize> TPCMWaveFormat::ToBytes() const {
    std::array<std::uint8_t, kRecordSize> bytes{};
    PutLE16(&bytes[0], wFormatTag);
    PutLE16(&bytes[2], nChannels);
    PutLE32(&bytes[4], nSamplesPerSec);
    PutLE32(&bytes[8], nAvgBytesPerSec);
    PutLE16(&bytes[12], nBlockAlign);
    PutLE16(&bytes[14], wBitsPerSample);
    return bytes;
}

TPCMWaveFormat TPCMWaveFormat::FromBytes(const std::uint8_t* bytes, bool bigEndian) {
    // Reads 16 bytes unchecked; ReadWaveLayout refuses shorter chunks first.
    if (bigEndian)
        return {GetBE16(bytes),     GetBE16(bytes + 2),  GetBE32(bytes + 4),
                GetBE32(bytes + 8), GetBE16(bytes + 12), GetBE16(bytes + 14)};
    return {GetLE16(bytes),     GetLE16(bytes + 2),  GetLE32(bytes + 4),
            GetLE32(bytes + 8), GetLE16(bytes + 12), GetLE16(bytes + 14)};
}
