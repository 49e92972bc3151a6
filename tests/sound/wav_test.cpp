#include "sound/formats/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "platform/endian.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

const TPCMWaveFormat kMono22050 = TPCMWaveFormat::Mono8(22050);

using namespace fixture;

// A chunk as it stands in a file: header, body and the pad byte after an odd
// body (left off when `pad` is false, as some writers do).
Bytes Chunk(const char (&id)[5], const Bytes& body, bool pad = true) {
    return ChunkBytes({id, body, pad});
}

Bytes Id(const char (&id)[5]) { return Text(id); }

void SetLE32(Bytes& file, std::size_t at, std::uint32_t value) { PutLE(file, at, value, 4); }

// Writes `data` with `format` through TWAVFile::Save, the writer under test.
Bytes SavedWav(const TempDir& dir, const Bytes& data, const TPCMWaveFormat& format) {
    TWAVFile wav;
    wav.SetName(dir.File("written.wav"));
    wav.SetData(NewBuffer(data), format);
    wav.Save();
    EXPECT_EQ(wav.valid, 1);
    return ReadBytes(wav.name);
}

class WavRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WavRoundTrip, SaveWritesTheCanonicalLayoutAndLoadGivesItBackByteForByte) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = PatternBytes(GetParam(), 17);
    const Bytes file = SavedWav(dir, data, kMono22050);

    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    const std::uint32_t pad = n % 2;
    // 22050 = 0x5622; tag 1, 1 channel, 22050, 22050, align 1, 8 bits.
    const Bytes record = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0};
    // Odd data are followed by a zero pad byte, which the RIFF size counts
    // and the "data" size does not.
    const Bytes expected = Cat({Id("RIFF"), LE32(n + pad + 36), Id("WAVE"), Id("fmt "), LE32(16),
                                record, Id("data"), LE32(n), data, Bytes(pad, 0)});
    ASSERT_EQ(file, expected);
    ASSERT_EQ(file, Mono8Wav(22050, data));

    TWAVFile loaded(dir.File("written.wav"));
    ASSERT_EQ(loaded.valid, 1);
    ASSERT_NE(loaded.buffer, nullptr);
    EXPECT_EQ(loaded.Format(), kMono22050);
    EXPECT_EQ(BufferBytes(*loaded.buffer), data);

    loaded.SetName(dir.File("again.wav"));
    loaded.Save();
    EXPECT_EQ(loaded.valid, 1);
    EXPECT_EQ(ReadBytes(dir.File("again.wav")), file);

    // Saving over the very file that was loaded replaces it with itself.
    loaded.SetName(dir.File("written.wav"));
    loaded.Save();
    EXPECT_EQ(ReadBytes(dir.File("written.wav")), file);
    EXPECT_TRUE(loaded.outcome.Ok());
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, WavRoundTrip,
                         ::testing::Values(0, 1, 150, 64000, 64001, 2 * 64000 + 5));

TEST(WavLoad, MissingFileReportsCode1WithThePath) {
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("no such file.wav");
    TWAVFile wav(path);
    EXPECT_EQ(wav.valid, 0);
    EXPECT_EQ(wav.buffer, nullptr);
    const std::vector<ReportedFailure> errors = FailuresOf(wav.outcome);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, kErrOpen);
    EXPECT_EQ(errors[0].fileName, path);
    EXPECT_TRUE(reporters.errors.empty());  // a load shows nothing itself
}

// Damage done to a valid file: 151 data bytes of 8-bit mono at 22050 without
// the pad byte after them, as some writers leave it off. The "fmt " chunk is
// at 12, its record at 20, the "data" chunk at 36 and the data at 44.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::uint16_t code;       // 0: loads
    const char* reason = "";  // the check that failed, when it is worth naming
    std::size_t dataBytes = 151;
    std::optional<TPCMWaveFormat> format = std::nullopt;
};

Bytes DataChunkOf(const Bytes& file) { return Bytes(file.begin() + 36, file.end()); }

const DamageCase kDamageCases[] = {
    {"NotRiff", [](Bytes& f) { f[0] = 'X'; }, kErrNotWave, "no RIFF header"},
    {"RiffButNotWave", [](Bytes& f) { std::memcpy(&f[8], "AVI ", 4); }, kErrNotWave,
     "a RIFF file of form 'AVI ', not WAVE"},
    {"EmptyFile", [](Bytes& f) { f.clear(); }, kErrNotWave},
    {"EndsInsideRiffHeader", [](Bytes& f) { f.resize(11); }, kErrNotWave},
    {"OddChunkBeforeFmtIsSkippedWithItsPad",
     [](Bytes& f) {
         Insert(f, 12, Chunk("junk", {1, 2, 3}));
     },
     0},
    {"ListBetweenFmtAndData",
     [](Bytes& f) {
         Insert(f, 36, Chunk("LIST", Cat({Id("INFO"), Chunk("ISFT", {'x', 0})})));
     },
     0},
    {"Fmt18ThenFactBeforeData",
     [](Bytes& f) {
         SetLE32(f, 16, 18);
         Insert(f, 36, Cat({{0, 0}, Chunk("fact", LE32(151))}));
     },
     0},
    // The extensible form is decoded by its subformat, which is garbage here.
    {"Fmt40ExtensibleWithAnUnknownSubformatIsUnreadable",
     [](Bytes& f) {
         SetLE32(f, 16, 40);
         f[20] = 0xFE, f[21] = 0xFF;
         Insert(f, 36, Bytes(24, 0x5A));
     },
     kErrUnreadable},
    {"Fmt14IsRefused",
     [](Bytes& f) {
         SetLE32(f, 16, 14);
         Erase(f, 34, 2);
     },
     kErrNotWave, "'fmt ' chunk shorter than 16 bytes"},
    {"EndsInsideFmt", [](Bytes& f) { f.resize(30); }, kErrNotWave,
     "the file ends inside its 'fmt ' chunk"},
    {"NoData", [](Bytes& f) { f.resize(36); }, kErrNotWave, "no 'data' chunk after 'fmt '"},
    {"NoFmt", [](Bytes& f) { Erase(f, 12, 24); }, kErrNotWave, "no 'fmt ' chunk"},
    {"DataOnlyBeforeFmt",
     [](Bytes& f) {
         const Bytes fmt(f.begin() + 12, f.begin() + 36);
         Bytes data = DataChunkOf(f);
         data.push_back(0);  // its pad byte, now that a chunk follows
         f = Cat({Bytes(f.begin(), f.begin() + 12), data, fmt});
     },
     kErrNotWave},
    {"DataBeforeFmtIsPassedOverForTheOneBehindIt",
     [](Bytes& f) { Insert(f, 12, Chunk("data", Bytes(9, 0xEE))); }, 0},
    {"DataSizeBeyondTheFileIsClamped", [](Bytes& f) { SetLE32(f, 40, 100000); }, 0},
    {"StreamedDataSizeIsClamped", [](Bytes& f) { SetLE32(f, 40, 0xFFFFFFFF); }, 0},
    {"TruncatedDataLoadsWhatIsThere", [](Bytes& f) { f.resize(44 + 100); }, 0, "", 100},
    {"WrongRiffSizeIsIgnored", [](Bytes& f) { SetLE32(f, 4, 36); }, 0},
    {"ListAndFactAfterOddDataWithoutPad",
     [](Bytes& f) {
         f = Cat({f, Chunk("LIST", Cat({Id("INFO"), Chunk("INAM", {'d', 'r', 'u', 'm', 0})})),
                  Chunk("fact", LE32(151))});
     },
     0},
    // More chunk headers than one read of the walk holds, some across the
    // seams between reads; zeros are nameless chunks of size 0.
    {"ManySmallChunksBeforeFmt",
     [](Bytes& f) {
         const Bytes one = Chunk("junk", {7});
         Bytes many;
         for (int i = 0; i < 20000; ++i) many.insert(many.end(), one.begin(), one.end());
         Insert(f, 12, many);
     },
     0},
    {"ZerosBeforeFmtAndBeforeDataArePassedOver",
     [](Bytes& f) {
         Insert(f, 36, Bytes(100000, 0));
         Insert(f, 12, Bytes(200000, 0));
     },
     0},
    {"ZerosThatAreNoWholeHeadersShiftTheChunks", [](Bytes& f) { Insert(f, 12, Bytes(70004, 0)); },
     kErrNotWave},
    {"HugeUnknownChunkBeforeFmtEndsTheWalk",
     [](Bytes& f) {
         Insert(f, 12, Cat({Id("junk"), LE32(0xFFFFFFF0)}));
     },
     kErrNotWave},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class WavDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(WavDamage, LoadsWhatIsThereOrReportsItsCode) {
    const DamageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    const Bytes data = PatternBytes(151, 5);
    Bytes file = Riff({{"fmt ", FmtBody(fixture::Mono8(22050))}, {"data", data, false}});
    c.damage(file);
    const std::string path = dir.File("damaged.wav");
    WriteBytes(path, file);

    const std::size_t openBefore = OpenFileCount();
    auto loaded = std::make_unique<TWAVFile>(path);
    TWAVFile& wav = *loaded;

    const std::vector<ReportedFailure> errors = FailuresOf(wav.outcome);
    if (c.code != 0) {
        EXPECT_EQ(OpenFileCount(), openBefore);  // closed on every way out
        EXPECT_EQ(wav.valid, 0);
        EXPECT_EQ(wav.buffer, nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        EXPECT_EQ(errors[0].fileName, path);
        if (*c.reason != '\0') {
            EXPECT_EQ(errors[0].reason, c.reason);
        }
        return;
    }
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(wav.valid, 1);
    ASSERT_NE(wav.buffer, nullptr);
    EXPECT_EQ(wav.Format(), c.format.value_or(kMono22050));
    EXPECT_EQ(BufferBytes(*wav.buffer),
              Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.dataBytes)));
    // A buffer that is a view keeps its file open until it goes.
    loaded.reset();
    EXPECT_EQ(OpenFileCount(), openBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, WavDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
