// IFF 8SVX and 16SV: the codings (signed bytes, big-endian words, the two
// channels one after the other, Fibonacci delta), the loop, volume and name
// of "VHDR", "NAME" and "ANNO", damaged files, and what the writer makes,
// read back by libsndfile and sox.
#include "sound/formats/svx.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "sound/codecs/fibonaccidelta.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Each list has six values and the left ones hold the extremes of their width. Left and right
// share no pattern, so swapped or wrongly interleaved channels show up in the comparison.
const std::vector<int> kLeft8 = {-128, 127, 0, 1, -1, 50};
const std::vector<int> kRight8 = {5, 6, 7, -7, -6, -5};
const std::vector<int> kLeft16 = {-32768, 32767, 0, 1, -1, 5000};
const std::vector<int> kRight16 = {300, -300, 2, -2, 7, -7};

// The length is taken from `left`, so `right` must be at least as long.
std::vector<int> Interleaved(const std::vector<int>& left, const std::vector<int>& right) {
    std::vector<int> both;
    for (std::size_t i = 0; i < left.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

std::vector<int> Scaled(const std::vector<int>& values, int factor) {
    std::vector<int> out;
    for (const int v : values) out.push_back(v * factor);
    return out;
}

// Sets the one-shot part and leaves the other fields at their defaults, among them the rate that
// the coding tests expect back as 8363.
Vhdr Frames(std::uint32_t frames) {
    Vhdr vhdr;
    vhdr.oneShot = frames;
    return vhdr;
}

// `frames` counts decoded samples of one channel, not stored bytes: six frames take a pad byte, a
// first value and three bytes of codes.
Vhdr Compressed(std::uint32_t frames) {
    Vhdr vhdr = Frames(frames);
    vhdr.compression = 1;
    return vhdr;
}

TEST(FibonacciDelta, EachCodeAddsItsStepHighNibbleFirstWrappingAsAByte) {
    TFibonacciDelta delta(120);
    // +1, +21 (121 + 21 wraps to -114), -34 (wrapping back to 108), 0, +21
    // (wrapping to -127), 0.
    const std::uint8_t codes[] = {0x9F, 0x08, 0xF8};
    std::int8_t samples[6];
    // The 3 counts code bytes, each giving two samples, so `samples` needs room for 6. The
    // starting value 120 just seeds the sum and is not put out itself.
    delta.Decode(codes, 3, samples);
    EXPECT_EQ(std::vector<int>(samples, samples + 6),
              (std::vector<int>{121, -114, 108, 108, -127, -127}));
}

struct CodingCase {
    const char* name;
    // A function, so that the file is built when its test runs; `expected` is computed as the
    // table is initialised.
    std::function<Bytes()> file;
    Bytes expected;  // in the buffer's form
    unsigned channels;
    unsigned bits;
};

// The expected bytes are made from kLeft8 and its companions during static initialisation, which
// runs in order of definition within a source file. Those lists must therefore stay above this
// table.
const CodingCase kCodingCases[] = {
    {"Mono8", [] { return Svx("8SVX", Frames(6), Pcm8Signed(kLeft8)); }, Pcm8(kLeft8), 1, 8},
    {"Stereo8ChannelAfterChannel",
     [] {
         // The header counts frames of one channel: 6 here, though the body holds 12 bytes, all of
         // the left channel before the right.
         return Svx("8SVX", Frames(6), Cat({Pcm8Signed(kLeft8), Pcm8Signed(kRight8)}),
                    {StereoChan()});
     },
     Pcm8(Interleaved(kLeft8, kRight8)), 2, 8},
    {"Mono16", [] { return Svx("16SV", Frames(6), Pcm16BE(kLeft16)); }, Pcm16(kLeft16), 1, 16},
    {"Stereo16",
     [] {
         return Svx("16SV", Frames(6), Cat({Pcm16BE(kLeft16), Pcm16BE(kRight16)}), {StereoChan()});
     },
     Pcm16(Interleaved(kLeft16, kRight16)), 2, 16},
    // Pad byte, first value 10, then +1 +2 | -1 -2 | +21 -34.
    {"FibonacciDelta",
     [] {
         return Svx("8SVX", Compressed(6), {0, 10, 0x9A, 0x76, 0xF0});
     },
     Pcm8({11, 13, 12, 10, 31, -3}), 1, 8},
    // Each channel a stream of its own, with its own first value.
    {"FibonacciDeltaStereo",
     [] {
         // The body divides into two equal halves, so the right stream starts at the fifth byte.
         // Its first value is 0xF6 = -10; 0x88 adds 0 twice, then 0xD8 adds 8 and 0, giving -10,
         // -10, -2, -2.
         return Svx("8SVX", Compressed(4), {0, 10, 0x9A, 0x76, 0, 0xF6, 0x88, 0xD8},
                    {StereoChan()});
     },
     Pcm8({11, -10, 13, -10, 12, -2, 10, -2}), 2, 8},
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the raw
// bytes of the struct, so it has to stay in the same namespace as the type.
void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class SvxCoding : public ::testing::TestWithParam<CodingCase> {};

TEST_P(SvxCoding, LoadsAsTheSameSamples) {
    const CodingCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("a.8svx"), c.file());
    // Asking for up to 16-bit stereo keeps each case in its own width and channel count. Without
    // the second argument the sample would be brought down to 8-bit mono, as the mixing test below
    // shows.
    TSVXFile svx(dir.File("a.8svx"), kNarrowStereo16);
    ASSERT_EQ(svx.valid, 1);
    EXPECT_EQ(svx.description.rate, 8363u);
    EXPECT_EQ(svx.description.channels, c.channels);
    EXPECT_EQ(svx.description.bits, c.bits);
    EXPECT_EQ(BufferBytes(*svx.buffer), c.expected);
    EXPECT_TRUE(svx.outcome.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Codings, SvxCoding, ::testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SvxLoad, ALongCompressedStereoSampleDecodesAcrossReadsAsOneStream) {
    CapturingReporters reporters;
    TempDir dir;
    // 100001 codes a channel: the narrowing reads it in many steps, some
    // ending between the two codes of a byte.
    const std::size_t bytes = 50001;
    // Each stream opens with a pad byte and a first value of 0; the codes follow from the third
    // byte.
    Bytes left = {0, 0}, right = {0, 0};
    for (std::size_t i = 0; i < bytes; ++i) {
        left.push_back(0x97);   // +1 -1
        right.push_back(0xA6);  // +2 -2
    }
    // Two codes a byte make 2 * 50001 = 100002 frames in each channel, and this is the count the
    // header has to give.
    Vhdr vhdr = Compressed(2 * bytes);
    WriteBytes(dir.File("long.8svx"), Svx("8SVX", vhdr, Cat({left, right}), {StereoChan()}));
    TSVXFile svx(dir.File("long.8svx"), kNarrowStereo16);
    ASSERT_EQ(svx.valid, 1);
    std::vector<int> expected;
    // Starting from 0, +1 -1 gives 1, 0, 1, 0 on the left and +2 -2 gives 2, 0, 2, 0 on the right.
    // A code lost or repeated where two reads meet, or a sum started afresh halfway through a
    // byte, would disturb the rest of the pattern.
    for (std::size_t i = 0; i < 2 * bytes; ++i) {
        expected.push_back(i % 2 == 0 ? 1 : 0);
        expected.push_back(i % 2 == 0 ? 2 : 0);
    }
    EXPECT_EQ(BufferBytes(*svx.buffer), Pcm8(expected));
}

// A compressed stereo file cut inside its left channel's run holds no
// frame of the right one: it loads as an empty sample, with a note, as
// info describes it; the right channel's stream, past the end, is not read.
TEST(SvxLoad, ACompressedStereoFileCutBeforeItsRightChannelLoadsEmpty) {
    CapturingReporters reporters;
    TempDir dir;
    Bytes file =
        Svx("8SVX", Compressed(100), Cat({Bytes(52, 0x97), Bytes(52, 0xA6)}), {StereoChan()});
    // Each channel takes 52 bytes: pad, first value and 50 bytes of codes for 100 samples. Taking
    // 60 off the 104 leaves 44, which ends inside the left run.
    file.resize(file.size() - 60);
    WriteBytes(dir.File("cut.8svx"), file);
    // Both ways of narrowing are tried, mixing to mono and keeping stereo, because each needs
    // samples of the right channel to make a frame.
    for (const TNarrowTarget widest : {kNarrowMono8, kNarrowStereo16}) {
        TSVXFile svx(dir.File("cut.8svx"), widest);
        // The message is built just when the assertion fails, so an empty list of failures is not
        // indexed on the good path.
        ASSERT_EQ(svx.valid, 1) << FailuresOf(svx.outcome)[0].reason;
        EXPECT_EQ(BufferBytes(*svx.buffer), Bytes{});
        EXPECT_FALSE(svx.outcome.notes.empty());
    }
}

TEST(SvxLoad, StereoIsMixedAndSixteenBitsNarrowedForAnSmp) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("st.16sv"),
               Svx("16SV", Frames(3), Cat({Pcm16BE({256, -32768, 127}), Pcm16BE({512, -32768, 0})}),
                   {StereoChan()}));
    TSVXFile svx(dir.File("st.16sv"));
    ASSERT_EQ(svx.valid, 1);
    EXPECT_TRUE(svx.description.IsMono8());
    // 256 and 512 average 384, which is 1.5 steps of 256 and gives 2. Two values of -32768 stay at
    // the lower limit, -128, without overflowing. 127 and 0 average less than half a step and give
    // 0.
    EXPECT_EQ(BufferBytes(*svx.buffer), Pcm8({2, -128, 0}));
}

// ---- the instrument ----

struct InstrumentCase {
    const char* name;
    Vhdr vhdr;
    std::vector<Chunk> extra;
    std::optional<TSampleLoop> loop;
    std::uint8_t volume;
    std::string sampleName;
};

// The loop runs from oneShot to oneShot + repeat, its end not included: 100 and 200 give 100 to
// 300. A volume of 0x10000 is full and maps to 64, so 0x8000 maps to 32.
Vhdr WithLoop(std::uint32_t oneShot, std::uint32_t repeat, std::uint32_t volume = 0x10000) {
    Vhdr vhdr;
    vhdr.oneShot = oneShot;
    vhdr.repeat = repeat;
    vhdr.volume = volume;
    return vhdr;
}

// These cases share a body of 1000 bytes, so the loop of 900 + 500 is cut at 1000. A volume of
// 0x30000 would scale to 192 and is held at 64. In the last case "ANNO" stands first in the file,
// yet "NAME" wins, and its trailing zero bytes are dropped.
const InstrumentCase kInstrumentCases[] = {
    {"RepeatPartIsTheLoop",
     WithLoop(100, 200),
     {{"NAME", Text("Bass")}},
     TSampleLoop{100, 300, TLoopKind::kForward},
     64,
     "Bass"},
    {"NoRepeatPartIsNoLoop", WithLoop(1000, 0, 0x8000), {}, std::nullopt, 32, ""},
    {"LoopPastTheSampleIsCut",
     WithLoop(900, 500),
     {},
     TSampleLoop{900, 1000, TLoopKind::kForward},
     64,
     ""},
    {"VolumeAboveFullIsFull", WithLoop(1000, 0, 0x30000), {}, std::nullopt, 64, ""},
    {"AnnotationNamesASampleWithoutName",
     WithLoop(1000, 0, 0x4000),
     {{"ANNO", Text("Kick 3")}},
     std::nullopt,
     16,
     "Kick 3"},
    {"NameBeforeAnnotation",
     WithLoop(1000, 0),
     {{"ANNO", Text("x")}, {"NAME", Text(std::string("Snare\0\0", 7))}},
     std::nullopt,
     64,
     "Snare"},
};

void PrintTo(const InstrumentCase& c, std::ostream* os) { *os << c.name; }

class SvxInstrument : public ::testing::TestWithParam<InstrumentCase> {};

TEST_P(SvxInstrument, ComesFromVhdrNameAndAnno) {
    const InstrumentCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("i.8svx"), Svx("8SVX", c.vhdr, Bytes(1000, 3), c.extra));
    TSVXFile svx(dir.File("i.8svx"));
    ASSERT_EQ(svx.valid, 1);
    EXPECT_EQ(svx.description.loop, c.loop);
    EXPECT_EQ(svx.description.volume, c.volume);
    EXPECT_EQ(svx.description.name, c.sampleName);
}

INSTANTIATE_TEST_SUITE_P(Instruments, SvxInstrument, ::testing::ValuesIn(kInstrumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files ----

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // of a 151-frame 8SVX, loop 50 to 151
    std::uint16_t code = 0;              // 0: loads
    const char* reason = "";
    std::size_t frames = 151;
    std::size_t notes = 0;
};

// FORM header (12), VHDR (8 + 20), BODY header at 40, the sound at 48.
constexpr std::size_t kVhdrAt = 20;
// This is the chunk's header, whereas kVhdrAt is the first byte after one. So kBodyAt + 4 is the
// size field, while kVhdrAt + 12, + 14 and + 15 are the rate, the octave count and the
// compression.
constexpr std::size_t kBodyAt = 40;

const DamageCase kDamageCases[] = {
    {"AiffIsNo8svx", [](Bytes& f) { PutText(f, 8, "AIFF"); }, kErrNotFormat,
     "no FORM header of type 8SVX or 16SV"},
    {"Empty", [](Bytes& f) { f.clear(); }, kErrNotFormat},
    {"NoVhdr", [](Bytes& f) { Erase(f, 12, 28); }, kErrNotFormat, "no 'VHDR' chunk"},
    {"ShortVhdr",
     [](Bytes& f) {
         // The size field at 16 is lowered to 12 and the last 8 content bytes are taken out with
         // it. The next chunk then follows directly at 32, so the short header is the one thing
         // wrong.
         PutBE(f, 16, 12, 4);
         Erase(f, 32, 8);
     },
     kErrNotFormat, "its 'VHDR' chunk is shorter than 20 bytes"},
    {"EndsInsideVhdr", [](Bytes& f) { f.resize(30); }, kErrNotFormat,
     "the file ends inside its 'VHDR' chunk"},
    {"NoBody", [](Bytes& f) { f.resize(kBodyAt); }, kErrNotFormat, "no 'BODY' chunk"},
    {"RateOfZero", [](Bytes& f) { PutBE(f, kVhdrAt + 12, 0, 2); }, kErrNotFormat,
     "its 'VHDR' chunk gives a rate of 0"},
    {"ExponentialDeltaCannotBeRead", [](Bytes& f) { f[kVhdrAt + 15] = 2; }, kErrUnreadable},
    {"CompressedSixteenBitsCannotBeRead",
     [](Bytes& f) {
         PutText(f, 8, "16SV");
         f[kVhdrAt + 15] = 1;
     },
     kErrUnreadable},
    {"CutBodyLoadsWhatIsThereWithANote", [](Bytes& f) { f.resize(48 + 100); }, 0, "", 100, 1},
    {"BodySizeOfAllOnesIsCut",
     [](Bytes& f) {
         PutBE(f, kBodyAt + 4, 0xFFFFFFFF, 4);
         f.pop_back();  // the pad byte, which would be sound now
     },
     0, "", 151, 1},
    {"WrongFormSizeIsIgnored", [](Bytes& f) { PutBE(f, 4, 0xFFFFFFFF, 4); }, 0},
    {"ZeroSizedUnknownAndNestedChunksArePassedOver",
     [](Bytes& f) {
         // The 4096 zero bytes read as 512 chunks of size 0, which the walk must step over by
         // their headers alone. The nested FORM carries a BODY of its own that must not be taken
         // for the sound, and AUTH has an odd size of 3, so a pad byte follows it.
         Insert(f, kBodyAt,
                Cat({Bytes(4096, 0), Form("8SVX", {{"BODY", Bytes(9, 1)}}), Text("AUTH"), BE32(3),
                     Text("me"), Bytes{0, 0}}));
     },
     0},
    {"ChunkOfAllOnesSizeEndsTheWalk",
     [](Bytes& f) {
         // The size puts the next chunk far past the end of the file, so BODY is not reached. An
         // offset summed in 32 bits would wrap round here and could send the walk back.
         Insert(f, kBodyAt, Cat({Text("junk"), BE32(0xFFFFFFFF)}));
     },
     kErrNotFormat, "no 'BODY' chunk"},
    // Three octaves, of 151, 302 and 604 samples: the first is the sample.
    {"OctavesBeyondTheFirstAreLeftWithANote",
     [](Bytes& f) {
         f[kVhdrAt + 14] = 3;
         // 151 + 302 + 604 = 1057 = 151 * 7. The pad byte goes because the further 906 bytes must
         // follow the first octave directly.
         PutBE(f, kBodyAt + 4, 151 * 7, 4);
         f.pop_back();  // the pad byte
         f = Cat({f, Bytes(151 * 6, 0x55)});
     },
     0, "", 151, 1},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SvxDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SvxDamage, LoadsWhatIsThereOrReportsItsCode) {
    const DamageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    // The odd length of 151 gives the body a pad byte, which some of the damages remove, and 50 +
    // 101 makes the loop end with the sample.
    const Bytes sound = PatternBytes(151, 5);
    Bytes file = Svx("8SVX", WithLoop(50, 101), sound);
    c.damage(file);
    const std::string path = dir.File("damaged.8svx");
    WriteBytes(path, file);

    // Counted before loading, so that a handle left open by either outcome shows as a difference.
    const std::size_t openBefore = OpenFileCount();
    TSVXFile svx(path);
    const std::vector<ReportedFailure> errors = FailuresOf(svx.outcome);
    if (c.code != 0) {
        EXPECT_EQ(OpenFileCount(), openBefore);  // closed on every way out
        EXPECT_EQ(svx.valid, 0);
        EXPECT_EQ(svx.buffer, nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        EXPECT_EQ(errors[0].fileName, path);
        if (*c.reason != '\0') {
            EXPECT_EQ(errors[0].reason, c.reason);
        }
        return;
    }
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(svx.valid, 1);
    EXPECT_EQ(BufferBytes(*svx.buffer), Inverted(Slice(sound, 0, c.frames)));
    // The buffer was a view of the file, which goes once it is read whole.
    EXPECT_EQ(OpenFileCount(), openBefore);
    EXPECT_EQ(svx.outcome.notes.size(), c.notes);
    // A file cut to 100 frames cannot keep a loop that ends at 151, so the expected one is fitted
    // to the frames that are left.
    EXPECT_EQ(svx.description.loop,
              LoopWithin(TSampleLoop{50, 151, TLoopKind::kForward}, c.frames));
}

INSTANTIATE_TEST_SUITE_P(Files, SvxDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the writer ----

std::string Saved(const TempDir& dir, const std::string& file, const Bytes& data,
                  const TSampleDescription& description) {
    TSVXFile svx;
    svx.SetName(dir.File(file));
    svx.SetData(NewBuffer(data), description);
    svx.Save();
    // An ASSERT returns without a value and so cannot stand in a function that returns a string. A
    // failed save is recorded and the caller goes on.
    EXPECT_EQ(svx.valid, 1);
    return svx.name;
}

TSampleDescription Bass(std::uint16_t channels, std::uint16_t bits) {
    TSampleDescription description;
    description.rate = 16726;
    description.channels = channels;
    description.bits = bits;
    description.loop = TSampleLoop{2, 5, TLoopKind::kForward};
    description.volume = 48;
    description.name = "Bass";
    return description;
}

TEST(SvxSave, Writes8svxWithTheLoopAsTheRepeatPartAndFramesAfterItKept) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> samples = {1, -1, 30, -30, 127, -128, 0};
    const std::string path = Saved(dir, "bass.8svx", Pcm8(samples), Bass(1, 8));
    Vhdr vhdr;
    // The loop from 2 to 5 becomes a one-shot part of 2 and a repeat part of 3, and a volume of 48
    // of 64 becomes 0xC000 of 0x10000. These parts cover 5 of the 7 samples; the body must still
    // hold all 7.
    vhdr.oneShot = 2;
    vhdr.repeat = 3;
    vhdr.rate = 16726;
    vhdr.volume = 0xC000;
    EXPECT_EQ(ReadBytes(path), Svx("8SVX", vhdr, Pcm8Signed(samples), {{"NAME", Text("Bass")}}));
}

TEST(SvxSave, Writes16BitStereoAs16svChannelAfterChannel) {
    CapturingReporters reporters;
    TempDir dir;
    TSampleDescription plain = Bass(2, 16);
    // With no loop the one-shot part covers all 6 frames, full volume matches the header's
    // default, and an empty name must produce no "NAME" chunk.
    plain.loop.reset();
    plain.volume = 64;
    plain.name.clear();
    const std::string path = Saved(dir, "st.16sv", Pcm16(Interleaved(kLeft16, kRight16)), plain);
    Vhdr vhdr = Frames(6);
    vhdr.rate = 16726;
    EXPECT_EQ(ReadBytes(path),
              Svx("16SV", vhdr, Cat({Pcm16BE(kLeft16), Pcm16BE(kRight16)}), {StereoChan()}));
}

TEST(SvxSave, LoadGivesBackWhatSaveWrote) {
    CapturingReporters reporters;
    TempDir dir;
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        // 128012 bytes divide by 4, so the same data make whole stereo frames at either width:
        // 64006 of 8 bits or 32003 of 16.
        const Bytes data = PatternBytes(2 * 64000 + 12, 4);  // across segment seams
        const std::string path = Saved(dir, "back.8svx", data, Bass(2, bits));
        TSVXFile loaded(path, kNarrowStereo16);
        ASSERT_EQ(loaded.valid, 1);
        EXPECT_EQ(loaded.description, Bass(2, bits));
        EXPECT_EQ(BufferBytes(*loaded.buffer), data);
    }
}

TEST(SvxSave, ARateAbove65535IsRefusedAndNothingWritten) {
    CapturingReporters reporters;
    TempDir dir;
    TSVXFile svx;
    svx.SetName(dir.File("fast.8svx"));
    TSampleDescription description = Bass(1, 8);
    // The rate field of "VHDR" has two bytes, so 96000 cannot be stored. Save has to report this
    // and leave no file behind.
    description.rate = 96000;
    svx.SetData(NewBuffer(Bytes(10, 1)), description);
    svx.Save();
    EXPECT_EQ(svx.valid, 0);
    EXPECT_EQ(svx.outcome.Code(), kErrWrite);
    EXPECT_FALSE(FileExists(dir.File("fast.8svx")));
}

// sox and libsndfile read 8SVX, libsndfile 16SV too; sox reads both
// channels, libsndfile mono files only.
TEST(SvxSave, SoxAndLibsndfileReadTheSoundBack) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> samples = {1, -1, 30, -30, 127, -128, 0, 9};
    const std::string stereo = Saved(dir, "st.8svx", Pcm8(samples), Bass(2, 8));
    const std::string raw = dir.File("sox.raw");
    const std::string command = "sox '" + stereo + "' -t raw -e signed -b 8 '" + raw + "'";
    // The status is 0 just when the shell could run sox and sox succeeded, so a missing program
    // fails the test instead of skipping it.
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (scripts/install-deps installs sox)";
    EXPECT_EQ(ReadBytes(raw), Pcm8Signed(samples));

    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        // sf_readf_short gives 16-bit values whatever the file's width, with an 8-bit sample in
        // the upper byte: 30 is read as 7680. Both widths can therefore be compared with the same
        // list.
        const std::vector<int> values = Scaled(samples, 256);
        const std::string mono =
            Saved(dir, "mono.iff", bits == 8 ? Pcm8(samples) : Pcm16(values), Bass(1, bits));
        // libsndfile wants the format field to be 0 when it opens a file for reading, and the
        // braces clear the whole struct.
        SF_INFO info{};
        SNDFILE* file = sf_open(mono.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 16726);
        std::vector<short> read(samples.size());
        EXPECT_EQ(sf_readf_short(file, read.data(), 8), 8);
        sf_close(file);
        EXPECT_EQ(std::vector<int>(read.begin(), read.end()), values);
    }
}

TEST(SvxLoad, ReadsWhatSoxWrites) {
    CapturingReporters reporters;
    TempDir dir;
    const std::vector<int> samples = {1, -1, 30, -30, 127, -128, 0, 9};
    // Raw data have no header, so the command must state the rate, coding and channel count. With
    // two channels the 8 values are 4 frames, which sox stores one channel after the other and
    // loading must interleave again.
    WriteBytes(dir.File("in.raw"), Pcm8Signed(samples));
    const std::string theirs = dir.File("sox.8svx");
    const std::string command =
        "sox -t raw -r 11025 -e signed -b 8 -c 2 '" + dir.File("in.raw") + "' '" + theirs + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TSVXFile loaded(theirs, kNarrowStereo16);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.description.rate, 11025u);
    EXPECT_EQ(loaded.description.channels, 2);
    EXPECT_EQ(BufferBytes(*loaded.buffer), Pcm8(samples));
}

}  // namespace
