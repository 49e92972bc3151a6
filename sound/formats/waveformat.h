// The 16-byte PCM format record of a RIFF WAVE "fmt " chunk, and the format
// tags that stand in its first field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TSampleDescription;

// The WAVE format tags this program knows by name. The extensible form names
// its real format in a subformat GUID, whose first two bytes are one of the
// others.
namespace wave_tag {
inline constexpr std::uint16_t kPCM = 0x0001;
inline constexpr std::uint16_t kMSADPCM = 0x0002;
inline constexpr std::uint16_t kFloat = 0x0003;
inline constexpr std::uint16_t kALaw = 0x0006;
inline constexpr std::uint16_t kMuLaw = 0x0007;
inline constexpr std::uint16_t kIMAADPCM = 0x0011;
inline constexpr std::uint16_t kGSM610 = 0x0031;
inline constexpr std::uint16_t kExtensible = 0xFFFE;

// "PCM", "IEEE float", "MS ADPCM", "IMA ADPCM", "A-law", "µ-law", "GSM 6.10";
// "format tag 0x0055" for others.
std::string Name(std::uint16_t tag);
// True for the kinds coded in blocks of several frames (the ADPCMs, GSM
// 6.10, and anything unknown), whose last block may be padding.
bool IsBlockCoded(std::uint16_t tag);
}  // namespace wave_tag

struct TPCMWaveFormat {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;

    static constexpr std::size_t kRecordSize = 16;

    // PCM of `channels` and `bits` at `rate`, block align and byte rate
    // derived from them.
    static TPCMWaveFormat Pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
        const auto align = static_cast<std::uint16_t>(channels * (bits / 8u));
        return {wave_tag::kPCM, channels, rate, rate * align, align, bits};
    }
    // 8-bit mono PCM at `rate`: the format of .sam and .smp data.
    static TPCMWaveFormat Mono8(std::uint32_t rate) { return Pcm(rate, 1, 8); }
    // 16-bit PCM of `channels` at `rate`: what a decoded sound plays as.
    static TPCMWaveFormat Pcm16(std::uint32_t rate, std::uint16_t channels) {
        return Pcm(rate, channels, 16);
    }
    // The PCM record of the data a description describes.
    static TPCMWaveFormat Of(const TSampleDescription& description);

    // The record as it stands in a file (little-endian, or big-endian in
    // RIFX) and back.
    std::array<std::uint8_t, kRecordSize> ToBytes() const;
    static TPCMWaveFormat FromBytes(const std::uint8_t* bytes, bool bigEndian = false);

    friend bool operator==(const TPCMWaveFormat&, const TPCMWaveFormat&) = default;
};
