#include "sound/codecs/modplugadpcm.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/codecs/storedsamples.h"
#include "support/modules.h"

namespace {

// Nibbles low first, each a step of the table, the sum wrapping at 8 bits;
// a second call goes on where the first stopped, inside a byte.
TEST(ModPlugAdpcm, EachNibblePicksAStepOfTheTable) {
    std::uint8_t table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = static_cast<std::uint8_t>(i < 8 ? 10 * i : -10 * (i - 7));
    const std::uint8_t packed[] = {0x21, 0x08, 0x77, 0x07};
    TAdpcm4Decoder decoder(table);
    std::int8_t out[7] = {};
    decoder.Decode(packed, 3, out);
    decoder.Decode(packed + 1, 4, out + 3, true);  // on from the second byte's high nibble
    // +10 +20 | -10 +0 | +70 +70 (140 wraps to -116) | +70
    const std::vector<int> expected = {10, 30, 20, 20, 90, -96, -26};
    EXPECT_EQ(std::vector<int>(out, out + 7), expected);
    EXPECT_EQ(Adpcm4StoredBytes(7), 20u);
    EXPECT_EQ(Adpcm4SamplesIn(20), 8u);
    EXPECT_EQ(Adpcm4SamplesIn(16), 0u);
}

TEST(ModPlugAdpcm, DecodesWhatTheTestEncoderWrites) {
    const std::vector<int> values = fixture::Adpcm4Walk(1001, 5);
    const Bytes stored = fixture::Adpcm4(values);
    ASSERT_EQ(stored.size(), Adpcm4StoredBytes(values.size()));
    TAdpcm4Decoder decoder(stored.data());
    std::vector<std::int8_t> out(values.size());
    decoder.Decode(stored.data() + kAdpcm4TableBytes, out.size(), out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), values);
}

// Through the reader of stored samples, in pieces of odd sizes: each piece
// goes on from the nibble where the one before stopped.
TEST(ModPlugAdpcm, ReadsInPiecesThatEndInsideAByte) {
    const std::vector<int> values = fixture::Adpcm4Walk(99, 7);
    const Bytes stored = fixture::Adpcm4(values);
    TStoredForm form = TStoredForm::Pcm(8, true);
    form.encoding = TSampleEncoding::kModPlugADPCM4;
    TStoredReader reader(TStoredBytes(stored.data(), stored.size(), "adpcm"), 0, form,
                         values.size());
    std::vector<std::int16_t> read(values.size());
    std::size_t done = 0;
    for (const std::size_t piece : {3, 1, 10, 7, 78})
        done += reader.Read(read.data() + done, piece);
    ASSERT_EQ(done, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(read[i], values[i] * 256) << "sample " << i;
}

}  // namespace
