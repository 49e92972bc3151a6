#include "sound/codecs/modplugadpcm.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/codecs/delta.h"
#include "support/modules.h"

namespace {

// Nibbles low first, each a step of the table, the sum wrapping at 8 bits;
// a sample split over two calls goes on where the first call stopped.
TEST(ModPlugAdpcm, EachNibblePicksAStepOfTheTable) {
    std::uint8_t table[16];
    for (int i = 0; i < 16; ++i) table[i] = static_cast<std::uint8_t>(i < 8 ? 10 * i : -10 * (i - 7));
    const std::uint8_t packed[] = {0x21, 0x08, 0x77, 0x07};
    TAdpcm4Decoder decoder(table);
    std::int8_t out[7] = {};
    decoder.Decode(packed, 4, out);
    decoder.Decode(packed + 2, 3, out + 4);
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

TEST(DeltaCoding, SumsWrapAtTheSampleWidthAcrossRuns) {
    TDeltaDecoder<std::int8_t> bytes;
    std::int8_t run1[] = {100, 100};
    std::int8_t run2[] = {-1};
    bytes.Decode(run1, 2);
    bytes.Decode(run2, 1);
    EXPECT_EQ(run1[1], -56);
    EXPECT_EQ(run2[0], -57);
    TDeltaDecoder<std::int16_t> words;
    std::int16_t run3[] = {30000, 30000, -5};
    words.Decode(run3, 3);
    EXPECT_EQ(run3[1], -5536);
    EXPECT_EQ(run3[2], -5541);
}

}  // namespace
