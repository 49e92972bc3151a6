// AIFF and AIFF-C: every coding the reader takes, the loop from "INST" and
// "MARK", the rate's 80-bit field, damaged files, and what the writer makes,
// read back by libsndfile and sox as independent readers.
#include "sound/formats/aiff.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

constexpr std::uint32_t kRate = 22050;

// Values chosen so that every coding holds them exactly as 16-bit samples:
// the extremes, zero, and steps of one in the low byte.
const std::vector<int> kSamples16 = {-32768, 32767, 0, 1, -1, 4660, -4660, 256};

// The products are plain int: with the factor 256 the extremes become -8388608 and 8388352, which
// fit 24 bits.
std::vector<int> Scaled(const std::vector<int>& values, int factor) {
    std::vector<int> out;
    for (const int v : values) out.push_back(v * factor);
    return out;
}

// Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0. As the divisor is a power of
// two, each 16-bit value is held exactly even in a 32-bit float.
std::vector<double> AsFloat(const std::vector<int>& values) {
    std::vector<double> out;
    for (const int v : values) out.push_back(v / 32768.0);
    return out;
}

// Builds an AIFF-C file around sound bytes that are already coded. The frame count is written as
// given and not worked out from the sound, so the caller must make them agree: eight samples in
// two channels are 4 frames.
Bytes Aifc(std::uint16_t channels, std::uint16_t bits, const std::string& compression,
           const Bytes& sound, std::uint32_t frames) {
    return Form("AIFC",
                {{"FVER", BE32(0xA2805140)},
                 {"COMM", AifcCommBody(channels, frames, bits, Extended80(kRate), compression, "")},
                 {"SSND", SsndBody(sound)}});
}

struct CodingCase {
    const char* name;
    std::function<Bytes()> file;
    Bytes expected;  // in the buffer's form: 8-bit unsigned or 16-bit little-endian
    // What the load must give, not what the file holds: the 24-bit, 32-bit and float rows keep the
    // default of 16 bits.
    unsigned channels = 1;
    unsigned bits = 16;
};

// Both extremes, zero and small steps of either sign, so that a wrong sign or a missed offset of
// 128 changes the result.
const std::vector<int> kSamples8 = {-128, 127, 0, 1, -1, 18, -18, 1};

const CodingCase kCodingCases[] = {
    // 8- and 16-bit data are taken as they stand, in the buffer's form.
    {"Signed8", [] { return Aiff(1, 8, kRate, Pcm8Signed(kSamples8)); }, Pcm8(kSamples8), 1, 8},
    {"BigEndian16", [] { return Aiff(1, 16, kRate, Pcm16BE(kSamples16)); }, Pcm16(kSamples16)},
    {"BigEndian16Stereo", [] { return Aiff(2, 16, kRate, Pcm16BE(kSamples16)); }, Pcm16(kSamples16),
     2},
    // 12 bits stand left-justified in two bytes.
    {"Twelve", [] { return Aiff(1, 12, kRate, Pcm16BE(kSamples16)); }, Pcm16(kSamples16)},
    // Wider data are decoded and narrowed to 16 bits, which hold these exactly.
    {"BigEndian24", [] { return Aiff(1, 24, kRate, Pcm24BE(Scaled(kSamples16, 256))); },
     Pcm16(kSamples16)},
    {"BigEndian32",
     [] {
         // Multiplying by 65536 moves each value into the upper half of its 32 bits: 4660 (0x1234)
         // becomes 0x12340000. The lower half is zero, so narrowing to 16 bits loses nothing.
         std::vector<std::int64_t> wide;
         for (const int v : kSamples16) wide.push_back(std::int64_t{v} * 65536);
         return Aiff(1, 32, kRate, Pcm32BE(wide));
     },
     Pcm16(kSamples16)},
    {"AifcNone", [] { return Aifc(1, 16, "NONE", Pcm16BE(kSamples16), 8); }, Pcm16(kSamples16)},
    {"AifcSowtIsLittleEndian", [] { return Aifc(2, 16, "sowt", Pcm16(kSamples16), 4); },
     Pcm16(kSamples16), 2},
    {"AifcSowt8IsSigned", [] { return Aifc(1, 8, "sowt", Pcm8Signed(kSamples8), 8); },
     Pcm8(kSamples8), 1, 8},
    {"AifcRawIsUnsigned8", [] { return Aifc(1, 8, "raw ", Pcm8(kSamples8), 8); }, Pcm8(kSamples8),
     1, 8},
    {"AifcFloat32", [] { return Aifc(1, 32, "fl32", Float32BE(AsFloat(kSamples16)), 8); },
     Pcm16(kSamples16)},
    {"AifcFloat64", [] { return Aifc(1, 64, "fl64", Float64BE(AsFloat(kSamples16)), 8); },
     Pcm16(kSamples16)},
    // More channels than a load keeps: the even ones make the left, the odd
    // ones the right, averaged.
    {"FourChannelsMixToTwo",
     [] {
         // Two frames of four channels. In the first, left is (100 + 300) / 2 = 200 and right (200
         // + 400) / 2 = 300; in the second, both (-8 + 4) / 2 and (-6 + 2) / 2 give -2.
         return Aiff(4, 16, kRate, Pcm16BE({100, 200, 300, 400, -8, -6, 4, 2}));
     },
     Pcm16({200, 300, -2, -2}), 2},
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class AiffCoding : public ::testing::TestWithParam<CodingCase> {};

// Writes the case's file and loads it with kNarrowStereo16, which lets 16-bit and stereo data
// through; a load without that argument brings the sound down to 8-bit mono.
TEST_P(AiffCoding, LoadsAsTheSameSamples) {
    const CodingCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("a.aiff"), c.file());
    TAIFFFile aiff(dir.File("a.aiff"), kNarrowStereo16);
    ASSERT_EQ(aiff.valid, 1);
    EXPECT_EQ(aiff.description.rate, kRate);
    EXPECT_EQ(aiff.description.channels, c.channels);
    EXPECT_EQ(aiff.description.bits, c.bits);
    EXPECT_EQ(BufferBytes(*aiff.buffer), c.expected);
    // Decoding, narrowing and mixing are ordinary loading here; none of them may leave a note.
    EXPECT_TRUE(aiff.outcome.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Codings, AiffCoding, ::testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AiffLoad, WiderDataAreNarrowedForAnSmp) {
    CapturingReporters reporters;
    TempDir dir;
    // Stereo 16 bits to 8-bit mono: the mean rounded half up, in 8-bit steps.
    WriteBytes(dir.File("wide.aiff"),
               Aiff(2, 16, kRate, Pcm16BE({256, 512, -32768, -32768, 127, 0})));
    TAIFFFile wide(dir.File("wide.aiff"));
    ASSERT_EQ(wide.valid, 1);
    EXPECT_TRUE(wide.description.IsMono8());
    // The first frame has the mean 384, which is 1.5 steps of 256 and rounds to 2. The second is
    // -32768 / 256 = -128, and the third 63.5, about a quarter of a step, which rounds to 0.
    EXPECT_EQ(BufferBytes(*wide.buffer), Pcm8({2, -128, 0}));
}

// ---- the instrument ----

struct LoopCase {
    const char* name;
    // Each marker is an id, a frame position and a name. The loops below refer to markers by id
    // and not by their place in the list.
    std::vector<Marker> markers;
    // A play mode and the ids of the begin and end markers. Mode 0 plays no loop, 1 runs forward
    // and 2 forward and backward.
    AiffLoop sustain;
    AiffLoop release;
    std::optional<TSampleLoop> loop;
    // Set where the loop names a marker that is not there. A loop that is switched off, or whose
    // begin lies after its end, is dropped without a note.
    bool noted = false;
    // Filled only when both loops of the file play. If just one of them does, it is expected in
    // loop, whichever of the two it was.
    std::optional<TSampleLoop> sustainLoop = std::nullopt;
};

constexpr std::uint32_t kFrames = 1000;

// In the release loop's row the sustain loop names markers 1 and 2, which do not exist. As its
// mode is 0 they are not looked for, so no note is expected there.
const LoopCase kLoopCases[] = {
    {"SustainLoopBetweenItsMarkers",
     {{1, 100, "beg loop"}, {2, 300, "end loop"}, {7, 50, "a cue no loop names"}},
     {1, 1, 2},
     {},
     TSampleLoop{100, 300, TLoopKind::kForward}},
    {"ForwardBackwardIsPingPong",
     {{1, 100, ""}, {2, 300, ""}},
     {2, 1, 2},
     {},
     TSampleLoop{100, 300, TLoopKind::kPingPong}},
    {"ReleaseLoopWhenNoSustainLoopPlays",
     {{3, 10, "x"}, {4, 20, "y"}},
     {0, 1, 2},
     {1, 3, 4},
     TSampleLoop{10, 20, TLoopKind::kForward}},
    {"BothLoopsAreTheSustainLoopAndTheLoop",
     {{1, 100, ""}, {2, 300, ""}, {3, 10, ""}, {4, 20, ""}},
     {2, 1, 2},
     {1, 3, 4},
     TSampleLoop{10, 20, TLoopKind::kForward},
     false,
     TSampleLoop{100, 300, TLoopKind::kPingPong}},
    {"EndPastTheSampleIsCut",
     {{1, 900, ""}, {2, 5000, ""}},
     {1, 1, 2},
     {},
     TSampleLoop{900, kFrames, TLoopKind::kForward}},
    {"MissingMarkerIsNoLoopAndANote", {{1, 100, ""}}, {1, 1, 2}, {}, std::nullopt, true},
    {"NoMarksAtAllIsNoLoopAndANote", {}, {1, 1, 2}, {}, std::nullopt, true},
    {"BeginAfterEndIsNoLoop", {{1, 300, ""}, {2, 100, ""}}, {1, 1, 2}, {}, std::nullopt},
    {"NoPlayModeIsNoLoop", {{1, 100, ""}, {2, 300, ""}}, {0, 1, 2}, {}, std::nullopt},
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class AiffInstrument : public ::testing::TestWithParam<LoopCase> {};

TEST_P(AiffInstrument, LoopComesFromInstAndMark) {
    const LoopCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    std::vector<Chunk> extra = {{"INST", AiffInstBody(-6, c.sustain, c.release)},
                                {"NAME", Text("Lead")}};
    // With no markers the chunk is left out altogether instead of being written empty, so that row
    // tests a file without any "MARK".
    if (!c.markers.empty()) extra.insert(extra.begin(), {"MARK", MarkBody(c.markers)});
    // In 8-bit mono a byte is a frame, so the sample is kFrames long and a marker at 5000 lies
    // past its end.
    WriteBytes(dir.File("loop.aiff"), Aiff(1, 8, kRate, Bytes(kFrames, 3), extra));
    TAIFFFile aiff(dir.File("loop.aiff"));
    ASSERT_EQ(aiff.valid, 1);
    EXPECT_EQ(aiff.description.loop, c.loop);
    EXPECT_EQ(aiff.description.sustainLoop, c.sustainLoop);
    EXPECT_EQ(aiff.outcome.notes.size(), c.noted ? 1u : 0u);
    // A gain of -6 dB is a factor of about 0.501. The writer tests expect the same pair the other
    // way round: volume 32 is saved as -6.
    EXPECT_EQ(aiff.description.volume, 32);  // -6 dB
    EXPECT_EQ(aiff.description.name, "Lead");
}

INSTANTIATE_TEST_SUITE_P(Instruments, AiffInstrument, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the rate ----

struct RateCase {
    const char* name;
    Bytes rate;
    std::uint32_t expected;  // 0: refused
};

// The first argument of Extended80Bits holds the sign and the exponent, biased by 16383. 0x400D is
// 2 to the 14th; times the mantissa's 1.35831 that is 22254.545, which rounds up to 22255. 0xC00D
// is the same exponent with the sign set, 0x7FFF marks infinity and NaN, and 2 to the 40th is too
// large for 32 bits.
const RateCase kRateCases[] = {
    {"Whole", Extended80(44100), 44100},
    {"Amiga", Extended80(8363), 8363},
    {"HighestWhole", Extended80(UINT32_MAX), UINT32_MAX},
    // 22254.54545...: the Macintosh rate, rounded to the nearest whole one.
    {"Fractional", Extended80Bits(0x400D, 0xADDD1745D1707588u), 22255},
    {"Zero", Extended80(0), 0},
    {"Negative", Extended80Bits(0xC00D, 0xAC44000000000000u), 0},
    {"Infinite", Extended80Bits(0x7FFF, 0x8000000000000000u), 0},
    {"NotANumber", Extended80Bits(0x7FFF, 0xC000000000000000u), 0},
    {"BeyondFourGigahertz", Extended80Bits(16383 + 40, 0x8000000000000000u), 0},
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class AiffRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(AiffRate, IsTheNearestWholeRateOrRefused) {
    const RateCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    // Everything but the rate is a well-formed file of four frames, so a refusal can only come
    // from the rate field.
    WriteBytes(dir.File("rate.aiff"), Form("AIFF", {{"COMM", CommBody(1, 4, 8, c.rate)},
                                                    {"SSND", SsndBody({1, 2, 3, 4})}}));
    TAIFFFile aiff(dir.File("rate.aiff"));
    // A rate that cannot be used makes the whole file count as not of this format. It is not
    // loaded with a rate of zero or some stand-by value.
    if (c.expected == 0) {
        EXPECT_EQ(aiff.valid, 0);
        EXPECT_EQ(aiff.outcome.Code(), kErrNotFormat);
        return;
    }
    ASSERT_EQ(aiff.valid, 1);
    EXPECT_EQ(aiff.description.rate, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, AiffRate, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files ----

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // of a 151-frame 8-bit mono AIFF
    std::uint16_t code = 0;              // 0: loads
    // Left empty where the text of the failure is not checked.
    const char* reason = "";
    // The frames that must be loaded, counted from the start of the undamaged sound.
    std::size_t frames = 151;
    std::size_t notes = 0;
};

// The 151-frame file: FORM header (12), COMM (8 + 18), SSND header (8 + 8),
// then the sound at 54 and its pad byte.
constexpr std::size_t kSsndAt = 38;
constexpr std::size_t kSoundAt = 54;

// The damages write to fixed places in the file. In COMM the size is at 16, the channels at 20,
// the frame count at 22, the bits at 26 and the rate at 28. In SSND the size is at kSsndAt + 4 and
// the offset at kSsndAt + 8. A damage that inserts or removes bytes moves all that follows.
const DamageCase kDamageCases[] = {
    {"RiffIsNoAiff", [](Bytes& f) { PutText(f, 0, "RIFF"); }, kErrNotFormat,
     "no FORM header of type AIFF or AIFC"},
    {"Form8svxIsNoAiff", [](Bytes& f) { PutText(f, 8, "8SVX"); }, kErrNotFormat},
    {"Empty", [](Bytes& f) { f.clear(); }, kErrNotFormat},
    {"NoComm", [](Bytes& f) { Erase(f, 12, 26); }, kErrNotFormat, "no 'COMM' chunk"},
    {"ShortComm",
     [](Bytes& f) {
         // The size field and the bytes must change together: COMM now says 10 and holds 10 bytes,
         // and the SSND chunk follows directly at 30. The walk thus stays in step and the short
         // COMM is the only thing wrong.
         PutBE(f, 16, 10, 4);
         Erase(f, 30, 8);
     },
     kErrNotFormat, "its 'COMM' chunk is shorter than 18 bytes"},
    {"EndsInsideComm", [](Bytes& f) { f.resize(30); }, kErrNotFormat,
     "the file ends inside its 'COMM' chunk"},
    {"NoChannels", [](Bytes& f) { PutBE(f, 20, 0, 2); }, kErrNotFormat,
     "its 'COMM' chunk gives no channels"},
    {"ThirtyThreeBitsCannotBeRead", [](Bytes& f) { PutBE(f, 26, 33, 2); }, kErrUnreadable},
    {"NoSsnd", [](Bytes& f) { f.resize(kSsndAt); }, kErrNotFormat, "no 'SSND' chunk"},
    {"NoSsndAndNoFramesIsAnEmptySample",
     [](Bytes& f) {
         f.resize(kSsndAt);
         // With a frame count of 0 there is no sound to miss, so the absent SSND is no failure as
         // it is in the row above.
         PutBE(f, 22, 0, 4);
     },
     0, "", 0},
    {"SsndBeforeComm",
     [](Bytes& f) {
         // The chunk is copied before it is erased, then put back at the end of the file. The
         // reader therefore meets the sound before it knows its format.
         const Bytes comm = Slice(f, 12, 26);
         Erase(f, 12, 26);
         f = Cat({f, comm});
     },
     0},
    {"SsndSizeOfAllOnesIsCut", [](Bytes& f) { PutBE(f, kSsndAt + 4, 0xFFFFFFFF, 4); }, 0},
    {"CutSoundLoadsWhatIsThereWithANote", [](Bytes& f) { f.resize(kSoundAt + 100); }, 0, "", 100,
     1},
    {"SsndOffsetSkipsBytes",
     [](Bytes& f) {
         // The size grows to 8 + 5 + 151 = 164 to take in the skipped bytes. Both fields stand
         // before kSoundAt, so the insertion does not move them. If the offset were ignored, the
         // sample would start with the 0x77 filler.
         PutBE(f, kSsndAt + 8, 5, 4);
         PutBE(f, kSsndAt + 4, 8 + 5 + 151, 4);
         Insert(f, kSoundAt, Bytes(5, 0x77));
     },
     0},
    {"SsndOffsetPastTheEndHoldsNoFrames", [](Bytes& f) { PutBE(f, kSsndAt + 8, 0x7FFFFFFF, 4); }, 0,
     "", 0, 1},
    {"WrongFormSizeIsIgnored", [](Bytes& f) { PutBE(f, 4, 10, 4); }, 0},
    {"ZeroSizedAndUnknownChunksArePassedOver",
     [](Bytes& f) {
         // This insertion has to come first, because the one at 12 shifts the rest by 4096 bytes
         // and kSsndAt would no longer point at the SSND chunk. The APPL chunk's three bytes are
         // followed by a pad byte.
         Insert(f, kSsndAt, Cat({Text("ANNO"), BE32(0), Text("APPL"), BE32(3), {1, 2, 3, 0}}));
         // Every eight zero bytes read as a chunk header of size zero, which makes 512 empty
         // chunks to step over.
         Insert(f, 12, Bytes(4096, 0));
     },
     0},
    {"NestedFormIsPassedOver",
     [](Bytes& f) {
         // The inner COMM gives two channels, 16 bits and another rate. A reader that went into
         // the nested form could take those for the sample's own.
         Insert(f, 12, Form("AIFF", {{"COMM", CommBody(2, 9, 16, Extended80(8000))}}));
     },
     0},
    {"ChunkOfAllOnesSizeEndsTheWalk",
     [](Bytes& f) {
         // The chunk claims everything after it, so the SSND behind it is not found. An SSND with
         // the same size is different: it is cut to the file's end and loads.
         Insert(f, kSsndAt, Cat({Text("junk"), BE32(0xFFFFFFFF)}));
     },
     kErrNotFormat, "no 'SSND' chunk"},
    {"MarkCountBeyondItsMarkersIsANote",
     [](Bytes& f) {
         // The chunk has room for its count alone, and the count promises 40 markers. The sound is
         // not affected, so all 151 frames load with one note.
         f = Cat({f, Text("MARK"), BE32(2), BE16(40)});
     },
     0, "", 151, 1},
    {"UnknownCompressionCannotBeRead",
     [](Bytes& f) {
         // The form type changes to AIFC and COMM grows from 18 to 22 bytes, to hold the
         // four-letter compression type inserted at its end.
         PutText(f, 8, "AIFC");
         PutBE(f, 16, 22, 4);
         Insert(f, 38, Text("QQQQ"));
     },
     kErrUnreadable},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class AiffDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(AiffDamage, LoadsWhatIsThereOrReportsItsCode) {
    const DamageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    const Bytes sound = PatternBytes(151, 5);
    Bytes file = Aiff(1, 8, kRate, sound);
    c.damage(file);
    const std::string path = dir.File("damaged.aiff");
    WriteBytes(path, file);

    // Counted before the load, so that a file handle left open by the reader shows up as a
    // difference afterwards.
    const std::size_t openBefore = OpenFileCount();
    TAIFFFile aiff(path);
    const std::vector<ReportedFailure> errors = FailuresOf(aiff.outcome);
    if (c.code != 0) {
        EXPECT_EQ(OpenFileCount(), openBefore);  // closed on every way out
        EXPECT_EQ(aiff.valid, 0);
        EXPECT_EQ(aiff.buffer, nullptr);
        // Exactly one failure may be reported, and the checks below read it by index.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        EXPECT_EQ(errors[0].fileName, path);
        if (*c.reason != '\0') {
            EXPECT_EQ(errors[0].reason, c.reason);
        }
        return;
    }
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(aiff.valid, 1);
    // The signed bytes made unsigned.
    EXPECT_EQ(BufferBytes(*aiff.buffer), Inverted(Slice(sound, 0, c.frames)));
    // The buffer was a view of the file, which goes once it is read whole.
    EXPECT_EQ(OpenFileCount(), openBefore);
    // Damage that costs sound or markers must be noted, while damage that is merely stepped over
    // must not be.
    EXPECT_EQ(aiff.outcome.notes.size(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(Files, AiffDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the writer ----

// Writes `data` of `description` through TAIFFFile::Save, the writer under
// test.
std::string Saved(const TempDir& dir, const Bytes& data, const TSampleDescription& description) {
    // The name and the data must be set before Save. The check on valid is an EXPECT because
    // GoogleTest's ASSERT macros return without a value and so cannot be used in a function that
    // returns one.
    TAIFFFile aiff;
    aiff.SetName(dir.File("written.aiff"));
    aiff.SetData(NewBuffer(data), description);
    aiff.Save();
    EXPECT_EQ(aiff.valid, 1);
    return aiff.name;
}

// A sample with a loop, a volume and a name, for the writer tests. Their expected files spell out
// what these become: markers at 2 and 5, gain -6 and the name "Lead". A change here has to be made
// there too. The loop ends at 5, so the sound needs at least five frames to hold it.
TSampleDescription Lead(std::uint16_t channels, std::uint16_t bits) {
    TSampleDescription description;
    description.rate = 44100;
    description.channels = channels;
    description.bits = bits;
    description.loop = TSampleLoop{2, 5, TLoopKind::kForward};
    description.volume = 32;
    description.name = "Lead";
    return description;
}

TEST(AiffSave, WritesCommMarkInstNameAndBigEndianSound) {
    CapturingReporters reporters;
    TempDir dir;
    // Fourteen values in two channels are the 7 frames that COMM must give.
    const std::vector<int> samples = {1, -1, 300, -300, 32767, -32768, 0, 5, 6, 7, 8, 9, 10, 11};
    const std::string path = Saved(dir, Pcm16(samples), Lead(2, 16));
    const Bytes expected =
        Form("AIFF", {{"COMM", CommBody(2, 7, 16, Extended80(44100))},
                      {"MARK", MarkBody({{1, 2, "beg loop"}, {2, 5, "end loop"}})},
                      {"INST", AiffInstBody(-6, {1, 1, 2})},
                      {"NAME", Text("Lead")},
                      {"SSND", SsndBody(Pcm16BE(samples))}});
    // The whole file is compared, so the order of the chunks, the marker ids and the padding are
    // all fixed by this test.
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(AiffSave, APlainSampleIsCommAndSsndAloneAndOddSoundIsPadded) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = PatternBytes(151, 9);
    const std::string path = Saved(dir, data, TSampleDescription::Mono8(8363));
    // The description has no loop and no name, so no other chunk is expected. The writer must turn
    // the unsigned bytes into signed ones, as Inverted does.
    EXPECT_EQ(ReadBytes(path), Aiff(1, 8, 8363, Inverted(data)));
}

// What libsndfile makes of a file: its sound as 16-bit samples, and the
// first loop of its instrument.
struct SndfileView {
    int channels = 0;
    int rate = 0;
    std::vector<short> samples;
    int loops = 0;
    int mode = 0;
    unsigned start = 0, end = 0;
    int gain = 0;
};

// An independent reading of a file. If the file does not open, the failure is recorded and an
// empty view returned, so the caller's comparisons fail instead of reading through a null handle.
// The instrument fields stay 0 when the file has none.
SndfileView ReadWithSndfile(const std::string& path) {
    // libsndfile wants the format field to be 0 when a file is opened for reading, hence the
    // zeroed struct.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    SndfileView view;
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) return view;
    view.channels = info.channels;
    view.rate = info.samplerate;
    view.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // The readf calls count frames and not single samples, while the vector has to hold frames
    // times channels.
    sf_readf_short(file, view.samples.data(), info.frames);
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        view.loops = instrument.loop_count;
        view.mode = instrument.loops[0].mode;
        view.start = instrument.loops[0].start;
        view.end = instrument.loops[0].end;
        view.gain = instrument.gain;
    }
    sf_close(file);
    return view;
}

// libsndfile 1.2 reads every loop of an AIFF "INST" as a forward loop, so
// a ping-pong loop's kind is shown by our own load alone.
TEST(AiffSave, LibsndfileReadsTheSoundAndTheLoopBack) {
    CapturingReporters reporters;
    TempDir dir;
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::vector<int> samples = {100, -100, 20, -20, 3, -3, 0, 1, 90, -90};
        // For 16 bits the values are scaled by 256, so both widths stand for the same sound.
        // libsndfile also scales 8-bit data up when it reads shorts: 100 comes back as 25600
        // either way.
        const Bytes data = bits == 8 ? Pcm8(samples) : Pcm16(Scaled(samples, 256));
        const SndfileView view = ReadWithSndfile(Saved(dir, data, Lead(2, bits)));
        EXPECT_EQ(view.channels, 2);
        EXPECT_EQ(view.rate, 44100);
        std::vector<short> expected;
        for (const int v : samples) expected.push_back(static_cast<short>(v * 256));
        EXPECT_EQ(view.samples, expected);
        EXPECT_EQ(view.loops, 1);
        EXPECT_EQ(view.mode, SF_LOOP_FORWARD);
        EXPECT_EQ(view.start, 2u);
        EXPECT_EQ(view.end, 5u);
        EXPECT_EQ(view.gain, -6);
    }
}

TEST(AiffSave, SoxReadsTheSoundBackAndOurLoadReadsWhatSoxWrites) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> samples = {1, -1, 300, -300, 32767, -32768, 0, 5, 6, 7};
    TSampleDescription description = Lead(2, 16);
    const std::string ours = Saved(dir, Pcm16(samples), description);
    const std::string raw = dir.File("sox.raw");
    // sox writes headerless signed 16-bit little-endian samples, the very form of Pcm16, so the
    // two can be compared byte for byte.
    const std::string toRaw = "sox '" + ours + "' -t raw -e signed -b 16 -L '" + raw + "'";
    ASSERT_EQ(std::system(toRaw.c_str()), 0) << toRaw << " (scripts/install-deps installs sox)";
    EXPECT_EQ(ReadBytes(raw), Pcm16(samples));

    const std::string theirs = dir.File("sox.aiff");
    // Raw data carry no format, so it is given here. The rate of 32000 differs from the 44100 of
    // our own file, which shows that the load takes it from the file sox wrote.
    const std::string fromRaw =
        "sox -t raw -r 32000 -e signed -b 16 -c 2 -L '" + raw + "' '" + theirs + "'";
    ASSERT_EQ(std::system(fromRaw.c_str()), 0) << fromRaw;
    TAIFFFile loaded(theirs, kNarrowStereo16);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.description.rate, 32000u);
    EXPECT_EQ(loaded.description.channels, 2);
    EXPECT_EQ(BufferBytes(*loaded.buffer), Pcm16(samples));
}

TEST(AiffSave, LoadGivesBackWhatSaveWroteWithItsInstrument) {
    CapturingReporters reporters;
    TempDir dir;
    // 192008 bytes are 48002 whole frames of four bytes, which leaves both loops inside the
    // sample.
    const Bytes data = PatternBytes(3 * 64000 + 8, 2);  // across segment seams
    TSampleDescription description = Lead(2, 16);
    description.loop->kind = TLoopKind::kPingPong;
    for (const bool sustain : {false, true}) {
        SCOPED_TRACE(sustain);
        // Set on the second turn and never cleared, so the turn without a sustain loop has to come
        // first.
        if (sustain) description.sustainLoop = TSampleLoop{10, 4000, TLoopKind::kForward};
        const std::string path = Saved(dir, data, description);
        TAIFFFile loaded(path, kNarrowStereo16);
        ASSERT_EQ(loaded.valid, 1);
        // Compares the complete description, so a field that Save or the load drops fails here,
        // the ping-pong kind included.
        EXPECT_EQ(loaded.description, description);
        EXPECT_EQ(BufferBytes(*loaded.buffer), data);
    }
}

TEST(AiffSave, ASustainLoopIsInstsSustainLoopAndTheLoopItsReleaseLoop) {
    CapturingReporters reporters;
    TempDir dir;
    TSampleDescription description = Lead(1, 8);
    description.sustainLoop = TSampleLoop{1, 3, TLoopKind::kPingPong};
    const std::string path = Saved(dir, Bytes(8, 128), description);
    // With two loops the sustain loop takes markers 1 and 2, and the sample's loop moves to the
    // release slot with 3 and 4. Without a sustain loop, the sample's loop itself stands in the
    // sustain slot. The data bytes of 128 are silence and become 0 when signed.
    const Bytes expected = Form("AIFF", {{"COMM", CommBody(1, 8, 8, Extended80(44100))},
                                         {"MARK", MarkBody({{1, 1, "beg loop"},
                                                            {2, 3, "end loop"},
                                                            {3, 2, "beg release"},
                                                            {4, 5, "end release"}})},
                                         {"INST", AiffInstBody(-6, {2, 1, 2}, {1, 3, 4})},
                                         {"NAME", Text("Lead")},
                                         {"SSND", SsndBody(Bytes(8, 0))}});
    EXPECT_EQ(ReadBytes(path), expected);
    const SndfileView view = ReadWithSndfile(path);
    EXPECT_EQ(view.loops, 2);
    EXPECT_EQ(view.start, 1u);  // the sustain loop first
    EXPECT_EQ(view.end, 3u);
}

TEST(AiffCodec, MuLawAndImaAdpcmAreDecodedByLibsndfile) {
    CapturingReporters reporters;
    TempDir dir;
    // A-law is covered as well as the two codings in the test's name.
    for (const int subtype : {SF_FORMAT_ULAW, SF_FORMAT_ALAW, SF_FORMAT_IMA_ADPCM}) {
        SCOPED_TRACE(subtype);
        const std::string path = dir.File("coded.aifc");
        SF_INFO info{};
        info.samplerate = 16000;
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | subtype;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<short> tone(2000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<short>(12000 * std::sin(0.05 * static_cast<double>(i)));
        sf_writef_short(out, tone.data(), static_cast<sf_count_t>(tone.size()));
        // Closing completes the file, so it must happen before either reader opens it.
        sf_close(out);

        const SndfileView theirs = ReadWithSndfile(path);
        TAIFFFile ours(path, kNarrowStereo16);
        ASSERT_EQ(ours.valid, 1);
        EXPECT_EQ(ours.description.rate, 16000u);
        // The codings lose detail, so the original tone is no measure. Our load must match
        // libsndfile's own decoding instead, in length as well as in values.
        std::vector<int> expected(theirs.samples.begin(), theirs.samples.end());
        EXPECT_EQ(BufferBytes(*ours.buffer), Pcm16(expected));
    }
}

}  // namespace
