#include "sound/codecs/modplugadpcm.h"

#include <cstring>

TAdpcm4Decoder::TAdpcm4Decoder(const std::uint8_t* table) { std::memcpy(steps, table, sizeof steps); }

void TAdpcm4Decoder::Decode(const std::uint8_t* packed, std::size_t count, std::int8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t nibble = (i % 2 == 0 ? packed[i / 2] : packed[i / 2] >> 4) & 0x0F;
        value = static_cast<std::uint8_t>(value + steps[nibble]);
        out[i] = static_cast<std::int8_t>(value);
    }
}
