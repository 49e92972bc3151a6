#include "sound/formats/smp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/endian.h"
#include "platform/pathtext.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

// Each test is one run of a program: the answers to the "no header"
// question are remembered from its start, and put to the capturing
// reporters.
class SmpTest : public ::testing::Test {
protected:
    CapturingReporters reporters;
    TRememberedAnswer answers{AskQuestion};
    const TQuestionReporter ask = answers.Question();
    TempDir dir;
};

using fixture::Cat;
using fixture::Slice;
using fixture::Text;

// The narrowing rule for unsigned 8-bit stereo: the mean of the two signed
// values, rounded half up.
Bytes NarrowedStereo8(const Bytes& left, const Bytes& right) {
    Bytes out;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double mean = ((left[i] - 128) + (right[i] - 128)) / 2.0;
        out.push_back(static_cast<std::uint8_t>(std::floor(mean + 0.5) + 128));
    }
    return out;
}

// The header of the first instrument of stereo.s3m (bytes 144 to 223 of that
// module, from libxmp's test data, MIT): a header from a shipped file, with
// sample name "8bit", length 128, loop end 128, C2 speed 33452 and flags 3
// (stereo, looped). Its memory segment points into the module; the sample
// data appended to it in the tests are our own: 128 frames of the left
// channel, then 128 of the right.
Bytes ShippedHeader() {
    const char* hex =
        "01000000000000000000000000002d0080000000000000008000000040000003ac820000"
        "000000000000000000000000386269740000000000000000000000000000000000000000"
        "0000000053435253";
    Bytes header;
    for (std::size_t i = 0; hex[i] != '\0'; i += 2)
        header.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return header;
}

TEST(SmpDosName, LastComponentIsSplitIntoEightAndFourCharacters) {
    struct Case {
        const char* path;
        const char* field;  // without the zero padding
    };
    const Case cases[] = {
        {"/out/PIANO.SMP", "PIANO.SMP"},
        {"C:\\SND\\DRUM.SAM", "DRUM.SAM"},
        {"D:KICK.SMP", "KICK.SMP"},
        {"noextension", "noextens"},
        {"/a/LONGERNAME.WAVE", "LONGERNA.WAV"},
        {"my.sample.smp", "my.sampl.smp"},
        {"dir.d/file", "file"},
        {".hidden", ".hid"},
        {"/dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string expected = c.field;
        expected.resize(12, '\0');
        EXPECT_EQ(DosNameField(c.path), expected);
    }
}

TEST_F(SmpTest, SaveWritesTheHeaderFieldByField) {
    const Bytes data = {10, 20, 30};
    TSMPFile smp;
    smp.SetName(dir.File("PIANO.SMP"));
    smp.SetSampleName("a sample name longer than twenty-seven characters");
    smp.SetData(NewBuffer(data), 44100);
    smp.Save();
    ASSERT_EQ(smp.valid, 1);

    const Bytes file = ReadBytes(smp.name);
    ASSERT_EQ(file.size(), 83u);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(Slice(file, 1, 12), Cat({Text("PIANO.SMP"), Bytes(3, 0)}));
    EXPECT_EQ(Slice(file, 13, 3), (Bytes{0x00, 0x05, 0x00}));
    EXPECT_EQ(GetLE32(&file[16]), 3u);
    EXPECT_EQ(Slice(file, 20, 8), Bytes(8, 0));  // loop points
    EXPECT_EQ(Slice(file, 28, 4), (Bytes{64, 0, 0, 0}));
    EXPECT_EQ(GetLE16(&file[32]), 44100);
    EXPECT_EQ(Slice(file, 34, 14), Bytes(14, 0));
    EXPECT_EQ(Slice(file, 48, 28), Cat({Text("a sample name longer than t"), Bytes{0}}));
    EXPECT_EQ(Slice(file, 76, 4), Text("SCRS"));
    EXPECT_EQ(Slice(file, 80, 3), data);
}

class SmpRoundTrip : public SmpTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SmpRoundTrip, SavedFileLoadsAndSavesAgainByteForByte) {
    const Bytes data = PatternBytes(GetParam(), 77);
    TSMPFile original;
    original.SetName(dir.File("first.smp"));
    original.SetSampleName("round trip");
    original.SetData(NewBuffer(data), 8363);
    original.Save();
    ASSERT_EQ(original.valid, 1);
    const Bytes file = ReadBytes(original.name);
    ASSERT_EQ(file.size(), 80 + data.size());

    TSMPFile loaded(original.name, 11025, kNarrowMono8, std::nullopt, ask);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.description.rate, 8363);
    EXPECT_EQ(loaded.description.name, "round trip");
    EXPECT_EQ(BufferBytes(*loaded.buffer), data);

    // Same last component, so the DOS name field is the same too.
    std::filesystem::create_directory(dir.Path() / "copy");
    loaded.SetName(dir.File("copy/first.smp"));
    loaded.Save();
    EXPECT_EQ(ReadBytes(loaded.name), file);
    EXPECT_TRUE(reporters.questions.empty());
    EXPECT_TRUE(loaded.outcome.Ok());
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, SmpRoundTrip,
                         ::testing::Values(0, 1, 64000, 64001, 2 * 64000 + 5));

// Headers from the shipped file above made mono (flags 1: looped), changed
// where a case says so; each is followed by the 128 data bytes its length
// announces unless a case cuts them.
struct SmpCase {
    const char* name;
    std::function<void(Bytes&)> change;
    bool asked;  // true: no header, so the question comes (answered Yes)
    std::uint32_t c2Speed;
    const char* sampleName;  // nullptr: none, as raw data carry no name
    std::size_t dataFrom;    // the data are the file's bytes from here ...
    std::size_t dataBytes;   // ... this many
};

const SmpCase kSmpCases[] = {
    {"ShippedHeaderMono", [](Bytes&) {}, false, 33452, "8bit", 80, 128},
    {"LowerCaseMarkerIsNoHeader", [](Bytes& f) { std::memcpy(&f[76], "scrs", 4); }, true, 9000,
     nullptr, 0, 208},
    {"ShorterThan80BytesIsNoHeader", [](Bytes& f) { f.resize(79); }, true, 9000, nullptr, 0, 79},
    {"LengthBeyondTheFileIsClamped", [](Bytes& f) { PutLE32(&f[16], 0xFFFFFFFF); }, false, 33452,
     "8bit", 80, 128},
    {"ShortDataLoadsWhatIsThere", [](Bytes& f) { f.resize(80 + 50); }, false, 33452, "8bit", 80,
     50},
    {"LengthShorterThanTheFileReadsOnlyThatMuch", [](Bytes& f) { PutLE32(&f[16], 100); }, false,
     33452, "8bit", 80, 100},
    {"SampleNameOf28BytesWithoutZero",
     [](Bytes& f) { std::memcpy(&f[48], "ABCDEFGHIJKLMNOPQRSTUVWXYZ01", 28); }, false, 33452,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ01", 80, 128},
    {"HighWordOfC2SpeedIsReadWhole", [](Bytes& f) { PutLE32(&f[32], 0x0001AC44); }, false,
     0x0001AC44, "8bit", 80, 128},
};

void PrintTo(const SmpCase& c, std::ostream* os) { *os << c.name; }

class SmpLoad : public SmpTest, public ::testing::WithParamInterface<SmpCase> {};

TEST_P(SmpLoad, ReadsTheHeaderFieldsOrAsksWhenThereIsNone) {
    const SmpCase& c = GetParam();
    Bytes file = Cat({ShippedHeader(), PatternBytes(128, 200)});
    file[31] = fixture::kSmpLoop;
    c.change(file);
    const std::string path = dir.File("case.smp");
    WriteBytes(path, file);
    reporters.answers = {kAnswerYes};

    TSMPFile smp(path, 9000, kNarrowMono8, std::nullopt, ask);
    ASSERT_EQ(smp.valid, 1);
    EXPECT_TRUE(smp.outcome.Ok());
    EXPECT_EQ(reporters.questions,
              c.asked ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(smp.description.rate, c.c2Speed);
    EXPECT_EQ(smp.description.name, c.sampleName ? std::string(c.sampleName) : std::string());
    EXPECT_EQ(BufferBytes(*smp.buffer), Slice(file, c.dataFrom, c.dataBytes));
}

INSTANTIATE_TEST_SUITE_P(Files, SmpLoad, ::testing::ValuesIn(kSmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped header has a loop over its 128 frames, flags 3 (loop, stereo)
// and volume 64; narrowed to mono, the file keeps the loop.
TEST_F(SmpTest, ResaveKeepsLoopVolumeLengthSpeedNameAndData) {
    const Bytes left = PatternBytes(128, 200);
    const Bytes right = PatternBytes(128, 3);
    WriteBytes(dir.File("shipped.smp"), Cat({ShippedHeader(), left, right}));
    TSMPFile smp(dir.File("shipped.smp"), 9000);
    ASSERT_EQ(smp.valid, 1);
    smp.SetName(dir.File("resaved.smp"));
    smp.Save();

    Bytes expected = ShippedHeader();
    std::memcpy(&expected[1], "resaved.smp\0", 12);
    expected[14] = 0x05;  // memory segment 5: data at offset 80
    expected[31] = 1;     // flags: loop, mono, 8-bit
    EXPECT_EQ(ReadBytes(smp.name), Cat({expected, NarrowedStereo8(left, right)}));
}

// Bit 1 of the flags is stereo (the left channel's samples first, then the
// right's), bit 2 is 16-bit (unsigned little-endian); the length counts
// frames. Each loads as 8-bit mono by the narrowing rule, whole when the
// file ends with the data, one frame less when a byte is missing.
TEST_F(SmpTest, StereoAnd16BitFlagsNarrowToMonoAndTheLengthCheckStopsAtTheEnd) {
    const std::vector<int> left = {-32768, 32767, 128, -129, 1000};
    const std::vector<int> right = {-32768, -32768, 128, 0, 3000};
    // The 16-bit data begin with a calm stretch around the zero line, which
    // read as unsigned is smooth and read as signed jumps at every step: the
    // extreme values after it then cannot make the sign test read them signed.
    const std::vector<int> calm = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    auto calmFirst = [&calm](std::vector<int> values) {
        values.insert(values.begin(), calm.begin(), calm.end());
        return values;
    };
    const Bytes calmNarrowed(calm.size(), 128);
    auto unsigned16 = [](const std::vector<int>& values) {
        std::vector<int> words;
        for (int v : values) words.push_back(v + 32768);
        return fixture::Pcm16(words);
    };
    auto high8 = [](const std::vector<int>& values) {
        Bytes bytes;
        for (int v : values) bytes.push_back(static_cast<std::uint8_t>((v + 32768) >> 8));
        return bytes;
    };
    const struct {
        const char* name;
        std::uint8_t flags;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"Stereo8", fixture::kSmpStereo, Cat({high8(left), high8(right)}),
         NarrowedStereo8(high8(left), high8(right))},
        {"Mono16", fixture::kSmp16Bit, unsigned16(calmFirst(left)),
         Cat({calmNarrowed, Bytes{0, 255, 129, 127, 132}})},
        // Means: -32768, -0.5, 128, -64.5, 2000 in 16-bit steps.
        {"Stereo16Looped", fixture::kSmpStereo | fixture::kSmp16Bit | fixture::kSmpLoop,
         Cat({unsigned16(calmFirst(left)), unsigned16(calmFirst(right))}),
         Cat({calmNarrowed, Bytes{0, 128, 129, 128, 136}})},
    };
    for (const auto& c : cases) {
        fixture::SmpHeader header;
        header.flags = c.flags;
        header.c2Speed = 96000;
        header.sampleName = "wide";
        const Bytes file = fixture::Smp(header, c.data);
        for (const bool cut : {false, true}) {
            const std::string path = dir.File(std::string(c.name) + ".smp");
            WriteBytes(path, Bytes(file.begin(), file.end() - (cut ? 1 : 0)));
            TSMPFile smp(path, 9000);
            ASSERT_EQ(smp.valid, 1) << c.name;
            EXPECT_EQ(smp.description.rate, 96000u);
            EXPECT_EQ(BufferBytes(*smp.buffer),
                      Slice(c.expected, 0, c.expected.size() - (cut ? 1 : 0)))
                << c.name << (cut ? " cut" : "");
            smp.SetName(dir.File("resaved.smp"));
            smp.Save();
            EXPECT_EQ(ReadBytes(smp.name),
                      fixture::WrittenSmp("resaved.smp", "wide", 96000, BufferBytes(*smp.buffer)));
        }
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// Any packing but ModPlug's ADPCM4 of an 8-bit mono sample is refused:
// ScreamTracker's own ADPCM (1), the values nobody defined, and ADPCM4 on a
// 16-bit sample, which ModPlug never wrote.
TEST_F(SmpTest, PackedSampleReportsCode5AndKeepsNothing) {
    const struct {
        std::uint8_t pack;
        std::uint8_t flags;
    } cases[] = {{1, 0}, {2, 0}, {255, 0}, {4, fixture::kSmp16Bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pack));
        CapturingReporters captured;
        fixture::SmpHeader header;
        header.pack = c.pack;
        header.flags = c.flags;
        const std::string path = dir.File("packed.smp");
        WriteBytes(path, fixture::Smp(header, PatternBytes(100)));
        TSMPFile smp(path, 9000, kNarrowMono8, std::nullopt, AskQuestion);
        EXPECT_EQ(smp.valid, 0);
        EXPECT_EQ(smp.buffer, nullptr);
        EXPECT_EQ(smp.outcome.Code(), kErrUnreadable);
        EXPECT_TRUE(captured.questions.empty());
    }
}

// ModPlug's ADPCM4 (pack byte 4) is decoded: a table of steps, a nibble a
// sample; a file cut inside the nibbles gives the samples that are there.
TEST_F(SmpTest, ModPlugAdpcm4IsDecoded) {
    const std::vector<int> values = fixture::Adpcm4Walk(301, 4);
    fixture::SmpHeader header;
    header.pack = 4;
    header.length = static_cast<std::int64_t>(values.size());
    header.sampleName = "packed";
    const Bytes file = fixture::Smp(header, fixture::Adpcm4(values));
    // The file cut after the nibbles of 300 samples, of 100, after the
    // table, and inside it.
    const struct {
        std::size_t bytes;
        std::size_t frames;
    } cuts[] = {{80 + 16 + 150, 300}, {80 + 16 + 50, 100}, {80 + 16, 0}, {80 + 10, 0}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.bytes);
        WriteBytes(dir.File("adpcm.smp"), Slice(file, 0, cut.bytes));
        TSMPFile smp(dir.File("adpcm.smp"), 9000);
        ASSERT_EQ(smp.valid, 1);
        EXPECT_EQ(smp.description.name, "packed");
        EXPECT_EQ(smp.description.bits, 8);
        EXPECT_EQ(BufferBytes(*smp.buffer),
                  fixture::Pcm8(std::vector<int>(values.begin(), values.begin() + cut.frames)));
    }
    EXPECT_TRUE(reporters.errors.empty());
}

TEST_F(SmpTest, DeclinedHeaderlessFileReportsCode3AndKeepsNothing) {
    WriteBytes(dir.File("raw.smp"), PatternBytes(300));
    reporters.answers = {kAnswerNo};
    const std::size_t openBefore = OpenFileCount();

    TSMPFile smp(dir.File("raw.smp"), 8000, kNarrowMono8, std::nullopt, ask);

    EXPECT_EQ(OpenFileCount(), openBefore);
    EXPECT_EQ(smp.valid, 0);
    EXPECT_EQ(smp.buffer, nullptr);
    EXPECT_EQ(reporters.questions, std::vector<std::string>{dir.File("raw.smp")});
    EXPECT_TRUE(reporters.errors.empty());  // the load shows nothing itself
    ASSERT_TRUE(smp.outcome.failure);
    EXPECT_EQ(smp.outcome.failure->code, kErrDeclined);
    EXPECT_EQ(smp.outcome.failure->fileName, dir.File("raw.smp"));
}

TEST_F(SmpTest, EmptyHeaderlessFileLoadedOnYesGivesAnEmptyBuffer) {
    WriteBytes(dir.File("empty.smp"), {});
    reporters.answers = {kAnswerYes};
    TSMPFile smp(dir.File("empty.smp"), 8000, kNarrowMono8, std::nullopt, ask);
    ASSERT_EQ(smp.valid, 1);
    ASSERT_NE(smp.buffer, nullptr);
    EXPECT_EQ(smp.buffer->Size(), 0u);
    EXPECT_EQ(smp.description.rate, 8000);
}

struct AnswerCase {
    const char* name;
    std::uint16_t answer;
    bool loadsThisFile;
    bool asksNextTime;
    bool loadsNextUnasked;  // what happens to the next file when nobody is asked
};

const AnswerCase kAnswerCases[] = {
    {"Yes", kAnswerYes, true, true, false},
    {"Always", kAnswerAlways, true, false, true},
    {"No", kAnswerNo, false, true, false},
    {"Never", kAnswerNever, false, false, false},
    {"ClosedWithoutAButton", kAnswerNone, true, true, false},
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SmpAnswer : public SmpTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SmpAnswer, IsRememberedForLaterFilesOnlyWhenAlwaysOrNever) {
    const AnswerCase& c = GetParam();
    WriteBytes(dir.File("first.smp"), PatternBytes(10));
    WriteBytes(dir.File("second.smp"), PatternBytes(20));

    reporters.answers = {c.answer};
    TSMPFile first(dir.File("first.smp"), 8000, kNarrowMono8, std::nullopt, ask);
    EXPECT_EQ(first.valid, c.loadsThisFile ? 1 : 0);
    EXPECT_EQ(answers.Last(), c.answer);

    // The next question would be answered Yes; whether it is put at all
    // shows what was remembered.
    reporters.answers = {kAnswerYes};
    TSMPFile second(dir.File("second.smp"), 8000, kNarrowMono8, std::nullopt, ask);
    EXPECT_EQ(reporters.questions.size(), c.asksNextTime ? 2u : 1u);
    EXPECT_EQ(second.valid, c.asksNextTime || c.loadsNextUnasked ? 1 : 0);

    // A file with its header is never asked about, whatever was answered.
    TSMPFile withHeader;
    withHeader.SetName(dir.File("third.smp"));
    withHeader.SetData(NewBuffer(PatternBytes(5)), 8000);
    withHeader.Save();
    TSMPFile third(dir.File("third.smp"), 8000, kNarrowMono8, std::nullopt, ask);
    EXPECT_EQ(third.valid, 1);
    EXPECT_EQ(reporters.questions.size(), c.asksNextTime ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, SmpAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
