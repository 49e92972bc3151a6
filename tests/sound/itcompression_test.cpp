#include "sound/codecs/itcompression.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::ItPacking;

// Every block of a compressed channel, decoded one after the other.
std::vector<int> DecodeStream(const Bytes& stream, std::size_t samples, bool sixteenBit,
                              TItCompression kind) {
    std::vector<int> values;
    std::size_t at = 0;
    while (values.size() < samples) {
        const std::size_t size = fixture::GetLE(stream, at, 2);
        const std::size_t wanted =
            std::min(samples - values.size(), ItBlockSamples(sixteenBit ? 16 : 8));
        const std::uint8_t* block = stream.data() + at + 2;
        std::size_t got = 0;
        if (sixteenBit) {
            std::vector<std::int16_t> out(wanted);
            got = DecodeItBlock16(block, size, kind, out.data(), wanted);
            values.insert(values.end(), out.begin(), out.begin() + got);
        } else {
            std::vector<std::int8_t> out(wanted);
            got = DecodeItBlock8(block, size, kind, out.data(), wanted);
            values.insert(values.end(), out.begin(), out.begin() + got);
        }
        EXPECT_EQ(got, wanted) << "block at " << at;
        if (got != wanted) break;
        at += 2 + size;
    }
    EXPECT_EQ(at, stream.size());
    return values;
}

// Fields written by hand from the format text, lowest bit first: each
// method of changing the width, and the second integration of IT 2.15.
TEST(ItCompression, DecodesEachKindOfWidthChange) {
    const struct {
        const char* what;
        Bytes block;
        bool sixteenBit;
        TItCompression kind;
        std::vector<int> expected;
    } cases[] = {
        // 5 at 9 bits; 9 bits with the top bit set: to 3; +3, -1; the low
        // marker 100 and 3 bits: back to 9; 0xFF, -1.
        {"from 9 bits down and back",
         {0x05, 0x04, 0xEE, 0xFC, 0x3F},
         false,
         TItCompression::k214,
         {5, 8, 7, 6}},
        {"the same integrated twice",
         {0x05, 0x04, 0xEE, 0xFC, 0x3F},
         false,
         TItCompression::k215,
         {5, 13, 20, 26}},
        // To 8 bits, +16; the code 0x7D at 8 bits: to 2; +1; the marker: to
        // 9; 0x80 at 9 bits is -128.
        {"the codes around the middle of 8 bits",
         {0x07, 0x21, 0xFA, 0xF2, 0x80, 0x00},
         false,
         TItCompression::k214,
         {16, 17, -111}},
        // 16-bit: 1000 at 17 bits; to 16; -2; the code 0x7FFB: to 4; +7; the
        // marker and 4 bits: to 17; -1.
        {"16-bit widths",
         {0xE8, 0x03, 0x1E, 0x00, 0xFA, 0xFF, 0xEF, 0xFF, 0x1D, 0xFE, 0xFF, 0x3F},
         true,
         TItCompression::k214,
         {1000, 998, 1005, 1004}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = fixture::LE16(static_cast<std::uint16_t>(c.block.size()));
        stream.insert(stream.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(DecodeStream(stream, c.expected.size(), c.sixteenBit, c.kind), c.expected);
    }
}

std::vector<int> Noise(std::size_t count, int range, unsigned seed) {
    std::vector<int> values;
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        values.push_back(static_cast<int>((state >> 8) % (2 * range)) - range);
    }
    return values;
}

// A tone that gets quieter, then silence, then noise at full scale: the
// widths go all the way down and up again, over several blocks.
std::vector<int> Varied(std::size_t count, int full, unsigned seed) {
    std::vector<int> values;
    const std::vector<int> noise = Noise(count, full, seed);
    for (std::size_t i = 0; i < count; ++i) {
        const double fade = 1.0 - static_cast<double>(i % 20000) / 20000;
        if (i % 20000 < 12000)
            values.push_back(static_cast<int>(full * fade * ((i / 7) % 2 == 0 ? 0.9 : -0.9)) +
                             static_cast<int>(i % 3));
        else if (i % 20000 < 15000)
            values.push_back(0);
        else
            values.push_back(noise[i]);
    }
    return values;
}

// What the test encoder writes, at every width it picks, comes back over
// more than one block in both compressions and widths.
TEST(ItCompression, DecodesWhatTheEncoderWritesOverManyBlocks) {
    for (const bool sixteenBit : {false, true}) {
        for (const ItPacking packing : {ItPacking::kIt214, ItPacking::kIt215}) {
            SCOPED_TRACE(std::string(sixteenBit ? "16" : "8") + "-bit " +
                         (packing == ItPacking::kIt214 ? "2.14" : "2.15"));
            const std::vector<int> values = Varied(70001, sixteenBit ? 32767 : 127, 3);
            const Bytes stream = fixture::ItCompressed(values, sixteenBit, packing);
            EXPECT_EQ(DecodeStream(stream, values.size(), sixteenBit,
                                   packing == ItPacking::kIt214 ? TItCompression::k214
                                                                : TItCompression::k215),
                      values);
        }
    }
}

// A block whose bits end before its samples do, and a width change to a
// width that does not exist, decode as far as they go.
TEST(ItCompression, ABrokenBlockDecodesAsFarAsItGoes) {
    // The first example's first 24 bits: three fields of samples and a
    // change of width; the fourth sample's marker is not there.
    const Bytes cut = {0x05, 0x04, 0xEE};
    std::int8_t out[4] = {};
    EXPECT_EQ(DecodeItBlock8(cut.data(), cut.size(), TItCompression::k214, out, 4), 3u);
    EXPECT_EQ(out[2], 7);
    // 9 bits 0x1FF: to width 0x100, which no field has.
    const Bytes noWidth = {0x05, 0xFE, 0x03};
    EXPECT_EQ(DecodeItBlock8(noWidth.data(), noWidth.size(), TItCompression::k214, out, 4), 1u);
    std::int16_t words[2] = {};
    EXPECT_EQ(DecodeItBlock16(noWidth.data(), 0, TItCompression::k214, words, 2), 0u);
}

}  // namespace
