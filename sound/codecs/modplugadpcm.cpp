/*
 * Expands 4-bit codes to 8-bit samples by a running sum. The channel object loads the step table
 * on its first non-empty read, fetches the bytes that cover the request and hands them to the
 * decoder. Both keep state between calls, so samples must be taken in order.
 */
#include "sound/codecs/modplugadpcm.h"

#include <cstring>
#include <optional>
#include <vector>

#include "sound/codecs/storedsamples.h"

// Copies the table, so the caller's buffer may go once the constructor returns, as the temporary
// vector in Read does.
TAdpcm4Decoder::TAdpcm4Decoder(const std::uint8_t* table) {
    std::memcpy(steps, table, sizeof steps);
}

void TAdpcm4Decoder::Decode(const std::uint8_t* packed, std::size_t count, std::int8_t* out,
                            bool fromHighNibble) {
    const std::size_t first = fromHighNibble ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t nibble = first + i;
        const std::uint8_t code =
            (nibble % 2 == 0 ? packed[nibble / 2] : packed[nibble / 2] >> 4) & 0x0F;
        // The sum is kept unsigned so that it wraps modulo 256: 127 plus a step of 1 gives 128,
        // read back as -128.
        value = static_cast<std::uint8_t>(value + steps[code]);
        out[i] = static_cast<std::int8_t>(value);
    }
}

namespace {

std::vector<std::uint8_t> ReadTable(TStoredBytes& bytes, std::uint64_t offset) {
    std::vector<std::uint8_t> table(kAdpcm4TableBytes);
    bytes.Read(offset, table.data(), table.size());
    return table;
}

// The table is read with the first samples: a sample of no frames reads
// nothing, though its table may be missing.
class TAdpcm4Channel : public TPackedChannel {
public:
    TAdpcm4Channel(TStoredBytes& bytes, std::uint64_t offset)
        : bytes(bytes), tableAt(offset), nibblesAt(offset + kAdpcm4TableBytes) {}

    void Read(std::uint8_t* out, std::size_t count) override {
        if (count == 0) return;
        if (!decoder) decoder.emplace(ReadTable(bytes, tableAt).data());
        // The bytes from the one holding the next sample's nibble.
        packed.resize((next % 2 + count + 1) / 2);
        // With next = 5 and count = 4, three bytes are read from nibblesAt + 2, and decoding
        // starts at the high nibble. A byte split between two reads is fetched twice.
        bytes.Read(nibblesAt + next / 2, packed.data(), packed.size());
        decoder->Decode(packed.data(), count, reinterpret_cast<std::int8_t*>(out), next % 2 == 1);
        next += count;
    }

private:
    TStoredBytes& bytes;
    std::uint64_t tableAt;
    std::uint64_t nibblesAt;
    std::optional<TAdpcm4Decoder> decoder;
    std::uint64_t next = 0;  // the next sample
    std::vector<std::uint8_t> packed;
};

}  // namespace

std::unique_ptr<TPackedChannel> OpenAdpcm4Channel(TStoredBytes& bytes, std::uint64_t offset,
                                                  std::uint64_t) {
    return std::make_unique<TAdpcm4Channel>(bytes, offset);
}
