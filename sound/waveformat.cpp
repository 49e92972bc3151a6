/*
 * Converts the PCM format record to and from its 16 file bytes, one field at a time at fixed
 * offsets that both directions must share.
 */
#include "waveformat.h"

#include "platform/endian.h"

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

TPCMWaveFormat TPCMWaveFormat::FromBytes(const std::uint8_t* bytes) {
    // Aggregate initialization follows the struct's declaration order, so reordering its fields
    // would misassign them; `bytes` must hold 16 readable bytes, and no value is checked.
    return {GetLE16(bytes),     GetLE16(bytes + 2),  GetLE32(bytes + 4),
            GetLE32(bytes + 8), GetLE16(bytes + 12), GetLE16(bytes + 14)};
}
