// The one reader and writer of stored samples: every container width, sign,
// byte order, channel arrangement and delta coding against the reference
// encoder, read whole and in pieces; the writer's bytes against the same
// encoder; and the refusals.
#include "sound/codecs/storedsamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

using Values = std::vector<std::vector<std::int64_t>>;

// Two channels of seven values, the extremes of `bits` among them.
Values TestValues(unsigned bits, unsigned channels) {
    // The 64-bit limits come from numeric_limits because 1 << 63 has no positive value in an
    // int64_t to negate or take 1 from. Narrower widths are computed: 8 bits give -(1 << 7) = -128
    // here and 127 below.
    const std::int64_t low =
        bits == 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t{1} << (bits - 1));
    const std::int64_t high =
        bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    Values values = {{low, -1, 0, 1, high, 5, -7}, {high, low, 3, -3, 0, -1, 1}};
    // Both channels are built first and a mono case keeps the first. Asking for more than two
    // would append empty channels, which the helpers below would read past, since they take the
    // frame count from values[0].
    values.resize(channels);
    return values;
}

// What the buffer holds of the values: 8 bits offset binary, 16 bits signed
// little-endian, frames interleaved.
Bytes HeldBytes(const Values& values, unsigned bits) {
    Bytes bytes;
    for (std::size_t i = 0; i < values[0].size(); ++i)
        for (const auto& channel : values) {
            // Offset binary moves -128..127 up to 0..255, so -7 is held as 121.
            if (bits == 8) {
                bytes.push_back(static_cast<std::uint8_t>(channel[i] + 128));
            } else {
                // The casts keep the low eight bits, low byte first: -7 is 0xFFF9 and gives 0xF9,
                // then 0xFF.
                bytes.push_back(static_cast<std::uint8_t>(channel[i]));
                bytes.push_back(static_cast<std::uint8_t>(channel[i] >> 8));
            }
        }
    return bytes;
}

// The values left-justified in `width` bits, interleaved.
template <typename Sample>
std::vector<Sample> Justified(const Values& values, unsigned bits) {
    constexpr int width = 8 * sizeof(Sample);
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < values[0].size(); ++i)
        for (const auto& channel : values) {
            const std::int64_t v = channel[i];
            // Narrow values are multiplied up, which is defined for negative ones too: -7 of 8
            // bits becomes -1792 in 16. Wide values are shifted down and round towards minus
            // infinity, so -7 of 64 bits becomes -1 in 32, not 0. Choosing by width first keeps
            // both shift counts from going negative.
            samples.push_back(static_cast<Sample>(
                bits <= width ? v * (std::int64_t{1} << (width - bits)) : v >> (bits - width)));
        }
    return samples;
}

TStoredForm FormOf(const fixture::SampleLayout& layout, unsigned channels, std::size_t frames) {
    TStoredForm form = TStoredForm::Pcm(layout.bits, layout.isSigned, channels);
    form.order = layout.bigEndian ? TByteOrder::kBig : TByteOrder::kLittle;
    form.split = layout.split;
    // The stride counts bytes from the start of one channel to the next: 7 frames of 24 bits with
    // a gap of 5 give 7 * 3 + 5 = 26. It is filled in for mono and interleaved forms as well.
    form.channelStride = frames * (layout.bits / 8) + layout.gap;
    if (layout.delta) form.encoding = TSampleEncoding::kDelta;
    return form;
}

// Labels a failure inside the nested loops. One channel is asked about before `split`, since a
// mono layout has split false and would otherwise be called interleaved.
std::string NameOf(const fixture::SampleLayout& layout, unsigned channels) {
    return std::to_string(layout.bits) + (layout.isSigned ? " signed" : " unsigned") +
           (layout.bigEndian ? " big-endian" : " little-endian") +
           (channels == 1  ? " mono"
            : layout.split ? " split"
                           : " interleaved") +
           (layout.delta ? " delta" : "");
}

// Every frame through `read(out, count)` in pieces of 3, then again after a
// rewind in one piece: both must give the same.
template <typename Sample, typename Read>
std::vector<Sample> ReadInPieces(TStoredReader& reader, std::size_t valuesPerFrame, Read read) {
    const std::size_t frames = reader.Frames();
    // valuesPerFrame counts items of Sample, not channels: a 16-bit stereo frame is 2 values when
    // read as int16 but 4 when its held bytes are read.
    std::vector<Sample> pieces(frames * valuesPerFrame);
    std::size_t done = 0;
    while (done < frames) {
        // The request stays at 3 even near the end. Of 7 frames, full reads give 3, 3 and then 1,
        // and `pieces` has room for just that one, so the reader itself must limit the count to
        // what is left.
        const std::size_t got = read(pieces.data() + done * valuesPerFrame, 3);
        EXPECT_GT(got, 0u);
        // EXPECT_GT does not stop the test, so a reader that makes no progress has to be left here
        // or the loop would not end.
        if (got == 0) break;
        done += got;
    }
    EXPECT_EQ(read(pieces.data(), 3), 0u);  // the end stays the end
    // Rewinding has to reset the running sum of delta coding as well as the position. A sum
    // carried over from the first pass would make the whole read differ from the pieces.
    reader.Rewind();
    std::vector<Sample> whole(frames * valuesPerFrame);
    EXPECT_EQ(read(whole.data(), frames + 5), frames);
    EXPECT_EQ(whole, pieces);
    return whole;
}

// Runs 5 * 2 * 2 * 3 * 2 = 120 layouts. Up to 16 bits the reader reports kInt16 and is checked
// twice, as held bytes and as 16-bit samples; wider forms report kInt32 and are checked as 32-bit
// samples, which for 64-bit input means the upper half.
TEST(StoredReader, EveryIntegerFormReadsAsTheBufferAndTheNarrowingTakeIt) {
    for (const unsigned bits : {8u, 16u, 24u, 32u, 64u})
        for (const bool isSigned : {true, false})
            for (const bool big : {false, true})
                for (const int arrangement : {0, 1, 2})  // mono, interleaved, split
                    for (const bool delta : {false, true}) {
                        const unsigned channels = arrangement == 0 ? 1 : 2;
                        // The gap of 5 reaches the reader through channelStride, so in the split
                        // layouts it must find the second channel by the stride and not by where
                        // the first one's samples end.
                        const fixture::SampleLayout layout{bits, isSigned, big, arrangement == 2,
                                                           5,    delta};
                        SCOPED_TRACE(NameOf(layout, channels));
                        const Values values = TestValues(bits, channels);
                        // The data begin at an offset, after bytes that are no sample.
                        Bytes source(3, 0xEE);
                        const Bytes stored = fixture::StoredSamples(values, layout);
                        source.insert(source.end(), stored.begin(), stored.end());
                        // The start offset of 3 is odd, so samples of two bytes or more do not
                        // begin at a multiple of their size from the start of `source`.
                        TStoredReader reader(TStoredBytes(source.data(), source.size(), "stored"),
                                             3, FormOf(layout, channels, 7), 7);
                        if (bits <= 16) {
                            EXPECT_EQ(reader.SampleForm(), TSampleForm::kInt16);
                            const Bytes held = ReadInPieces<std::uint8_t>(
                                reader, channels * bits / 8, [&](std::uint8_t* out, std::size_t n) {
                                    return reader.ReadHeld(out, n);
                                });
                            EXPECT_EQ(held, HeldBytes(values, bits));
                            // ReadInPieces begins at the current position and leaves the reader at
                            // the end. Without this rewind the second check would get 0 frames
                            // from its first read.
                            reader.Rewind();
                            EXPECT_EQ(
                                ReadInPieces<std::int16_t>(reader, channels,
                                                           [&](std::int16_t* out, std::size_t n) {
                                                               return reader.Read(out, n);
                                                           }),
                                Justified<std::int16_t>(values, bits));
                        } else {
                            EXPECT_EQ(reader.SampleForm(), TSampleForm::kInt32);
                            EXPECT_EQ(
                                ReadInPieces<std::int32_t>(reader, channels,
                                                           [&](std::int32_t* out, std::size_t n) {
                                                               return reader.Read(out, n);
                                                           }),
                                Justified<std::int32_t>(values, bits));
                        }
                    }
}

TEST(StoredReader, FloatSamplesReadAsDoublesBeyondFullScaleToo) {
    const std::vector<double> values = {0, 0.5, -1, 1.5, -2.25, 1e-3};
    struct Case {
        const char* name;
        unsigned bits;
        bool big;
        Bytes stored;
    };
    Bytes big32 = fixture::Float32(values);
    for (std::size_t i = 0; i < big32.size(); i += 4) std::reverse(&big32[i], &big32[i + 4]);
    const Case cases[] = {
        {"float32", 32, false, fixture::Float32(values)},
        {"float32 big-endian", 32, true, big32},
        {"float64", 64, false, fixture::Float64(values)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two channels, interleaved: three frames.
        TStoredForm form = TStoredForm::Pcm(c.bits, true, 2);
        // Pcm gives an integer form of the same width; this flag alone turns it into floating
        // point, and the reader then reports kDouble for 32 and 64 bits alike.
        form.isFloat = true;
        form.order = c.big ? TByteOrder::kBig : TByteOrder::kLittle;
        TStoredReader reader(TStoredBytes(c.stored.data(), c.stored.size(), "float"), 0, form, 3);
        EXPECT_EQ(reader.SampleForm(), TSampleForm::kDouble);
        const std::vector<double> read = ReadInPieces<double>(
            reader, 2, [&](double* out, std::size_t n) { return reader.Read(out, n); });
        // A 32-bit file can hold no more than the nearest float, and 1e-3 is not exact in one, so
        // the expected value takes the same rounding. 1.5 and -2.25 must come through without
        // being clipped to full scale.
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(read[i], c.bits == 32 ? static_cast<float>(values[i]) : values[i]);
    }
}

TEST(StoredWriter, WritesEveryPcmAndDeltaFormItReadsBack) {
    for (const unsigned bits : {8u, 16u})
        for (const bool isSigned : {true, false})
            for (const bool big : {false, true})
                for (const int arrangement : {0, 1, 2})
                    for (const bool delta : {false, true}) {
                        const unsigned channels = arrangement == 0 ? 1 : 2;
                        // The gap is 0 because the writer's output is laid end to end at `made`;
                        // the second channel of a split form then starts at 7 frames times the
                        // sample size, which is also its stride.
                        const fixture::SampleLayout layout{bits, isSigned, big, arrangement == 2,
                                                           0,    delta};
                        SCOPED_TRACE(NameOf(layout, channels));
                        const Values values = TestValues(bits, channels);
                        const Bytes held = HeldBytes(values, bits);
                        const TStoredForm form = FormOf(layout, channels, 7);
                        TStoredWriter writer(form);
                        // In pieces of 3 frames and 4, so that delta coding
                        // goes on from one to the next.
                        const std::size_t frameBytes = channels * bits / 8;
                        Bytes written(held.size());
                        std::size_t made = 0;
                        // A split form goes through all the frames once per channel, an
                        // interleaved one once in total. With 16-bit split stereo the first run
                        // makes 14 bytes and the second starts there, ending at 28.
                        const unsigned runs = layout.split ? channels : 1;
                        for (unsigned channel = 0; channel < runs; ++channel)
                            for (const auto& [first, count] : {std::pair{0u, 3u}, {3u, 4u}}) {
                                // The source stays interleaved even for StoreChannel, so the step
                                // covers whole frames: frame 3 of 16-bit stereo is 12 bytes in.
                                const std::uint8_t* from = held.data() + first * frameBytes;
                                made += layout.split
                                            ? writer.StoreChannel(channel, from, count,
                                                                  written.data() + made)
                                            : writer.Store(from, count, written.data() + made);
                            }
                        EXPECT_EQ(made, held.size());
                        EXPECT_EQ(written, fixture::StoredSamples(values, layout));
                        TStoredReader reader(TStoredBytes(written.data(), written.size(), "w"), 0,
                                             form, 7);
                        Bytes back(held.size());
                        EXPECT_EQ(reader.ReadHeld(back.data(), 7), 7u);
                        EXPECT_EQ(back, held);
                    }
}

TEST(StoredReader, RefusesWhatItCannotReadAndDataThatEndEarly) {
    const Bytes data(64, 0x80);
    // Gives the failure code, or 0 when nothing is thrown. Constructing and reading share the try
    // block, so a refusal may come from either.
    auto codeOf = [&](const TStoredForm& form, std::size_t frames) -> int {
        try {
            TStoredReader reader(TStoredBytes(data.data(), data.size(), "x"), 0, form, frames);
            std::vector<std::int16_t> samples(frames * form.channels);
            reader.Read(samples.data(), frames);
        } catch (const TXFile& failure) {
            EXPECT_EQ(failure.fileName, "x");
            return failure.code;
        }
        return 0;
    };
    // Every packed encoding has its codec now; a value that names none is
    // refused.
    for (const TSampleEncoding packed : {static_cast<TSampleEncoding>(200)}) {
        // All but the encoding is acceptable here: 16 frames of one byte fit in the 64, so the
        // refusal can be put down to the encoding.
        TStoredForm form = TStoredForm::Pcm(8, true);
        form.encoding = packed;
        EXPECT_EQ(codeOf(form, 16), kErrUnreadable);
    }
    EXPECT_EQ(codeOf(TStoredForm::Pcm(12, true), 16), kErrUnreadable);
    // 32 frames of two bytes use up the 64 exactly, while 33 would need 66, so the two checks meet
    // at the limit.
    EXPECT_EQ(codeOf(TStoredForm::Pcm(16, true), 32), 0);
    EXPECT_EQ(codeOf(TStoredForm::Pcm(16, true), 33), kErrOpen);

    // From a file: a short read names the file and the end.
    TempDir dir;
    WriteBytes(dir.File("short.raw"), data);
    TInputFile file;
    ASSERT_TRUE(file.Open(dir.File("short.raw")));
    // From offset 60 just 4 of the 64 bytes remain for 5 one-byte frames. The constructor stands
    // outside the try block and has to succeed; the failure is expected from ReadHeld.
    TStoredReader reader(TStoredBytes(file, "short.raw"), 60, TStoredForm::Pcm(8, false), 5);
    std::uint8_t out[5];
    try {
        reader.ReadHeld(out, 5);
        ADD_FAILURE() << "no failure";
    } catch (const TXFile& failure) {
        EXPECT_EQ(failure.code, kErrOpen);
        EXPECT_EQ(failure.fileName, "short.raw");
        EXPECT_FALSE(failure.reason.empty());
    }
}

}  // namespace
