// The 16-byte PCM format record of a RIFF WAVE "fmt " chunk, the format that
// files carry and that the wave output device is opened with.
#pragma once

#include <array>
#include <cstdint>

struct TPCMWaveFormat {
    std::uint16_t wFormatTag = 0;  // 1 is PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;

    static constexpr std::uint16_t kTagPCM = 1;
    static constexpr std::size_t kRecordSize = 16;

    static constexpr std::uint16_t kTagExtensible = 0xFFFE;

    // 8-bit mono PCM at `rate`: the format of .sam and .smp data.
    static TPCMWaveFormat Mono8(std::uint32_t rate) { return {kTagPCM, 1, rate, rate, 1, 8}; }
    // 16-bit PCM of `channels` at `rate`: what a decoded sound plays as.
    static TPCMWaveFormat Pcm16(std::uint32_t rate, std::uint16_t channels) {
        const auto align = static_cast<std::uint16_t>(2 * channels);
        return {kTagPCM, channels, rate, rate * align, align, 16};
    }

    // The record as it stands in a file (little-endian) and back.
    std::array<std::uint8_t, kRecordSize> ToBytes() const;
    static TPCMWaveFormat FromBytes(const std::uint8_t* bytes);

    friend bool operator==(const TPCMWaveFormat&, const TPCMWaveFormat&) = default;
};
