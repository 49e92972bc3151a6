// ModPlug's 4-bit ADPCM for 8-bit samples, which ModPlug Tracker wrote into
// S3M modules and .smp files (the pack byte 4), XM modules (the sample
// header's reserved byte 0xAD) and IT modules (the convert byte 0xFF).
//
// The stored form is a table of 16 signed 8-bit steps, then a nibble a
// sample, two to a byte, the low nibble first: each sample is the one before
// (0 before the first) plus the step its nibble picks, wrapping at 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t kAdpcm4TableBytes = 16;

// The bytes the stored form of `samples` samples takes.
inline std::uint64_t Adpcm4StoredBytes(std::uint64_t samples) {
    return kAdpcm4TableBytes + (samples + 1) / 2;
}
// The samples that `bytes` of a stored form hold: none without the whole table.
inline std::uint64_t Adpcm4SamplesIn(std::uint64_t bytes) {
    return bytes > kAdpcm4TableBytes ? 2 * (bytes - kAdpcm4TableBytes) : 0;
}

class TAdpcm4Decoder {
public:
    // `table`: the kAdpcm4TableBytes at the start of the stored form.
    explicit TAdpcm4Decoder(const std::uint8_t* table);

    // The next `count` samples from the nibbles at `packed`, starting at the
    // low nibble of its first byte, or at its high one when `fromHighNibble`.
    void Decode(const std::uint8_t* packed, std::size_t count, std::int8_t* out,
                bool fromHighNibble = false);

private:
    std::int8_t steps[kAdpcm4TableBytes];
    std::uint8_t value = 0;
};

// One channel of ADPCM4 data whose table begins at `offset` of `bytes`, for
// the reader of stored samples (storedsamples.h).
class TStoredBytes;
class TPackedChannel;
std::unique_ptr<TPackedChannel> OpenAdpcm4Channel(TStoredBytes& bytes, std::uint64_t offset,
                                                  std::uint64_t samples);
