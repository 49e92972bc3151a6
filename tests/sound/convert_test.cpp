#include "sound/conversion/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/endian.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

enum class Kind { Wav, Sam, Smp };

const std::uint16_t kRate = 22050;
const char* kSampleName = "converted sample";

// The file names of one kind; the sample name and the DOS name field of an
// .smp depend on them, so a round trip uses the same last component.
std::string FileName(Kind kind) {
    switch (kind) {
        case Kind::Wav: return "sample.wav";
        case Kind::Sam: return "sample.sam";
        case Kind::Smp: return "sample.smp";
    }
    return {};
}

// A file of `kind` that holds `samples` (unsigned, as in memory) at kRate,
// from the reference encoder: the conversions' output must equal it.
void WriteSource(Kind kind, const std::string& path, const Bytes& samples) {
    switch (kind) {
        case Kind::Wav: WriteBytes(path, fixture::Mono8Wav(kRate, samples)); break;
        case Kind::Sam: WriteBytes(path, fixture::Sam(samples)); break;
        case Kind::Smp:
            WriteBytes(path, fixture::WrittenSmp(FileName(kind), kSampleName, kRate, samples));
            break;
    }
}

// Loads `source` of kind `from`, converts it into `destination` of kind `to`
// and checks the conversion's own promises: the destination shares the
// source's buffer (two owners), and the source's bytes are as they were.
void Convert(Kind from, Kind to, const std::string& source, const std::string& destination) {
    // Each object is one owner; the shared buffer is released by whichever
    // object goes last, which ASan watches.
    std::unique_ptr<TWAVFile> wavIn;
    std::unique_ptr<TSAMFile> samIn;
    std::unique_ptr<TSMPFile> smpIn;
    TBigBuffer* buffer = nullptr;
    switch (from) {
        case Kind::Wav:
            wavIn = std::make_unique<TWAVFile>(source);
            buffer = wavIn->buffer;
            break;
        case Kind::Sam:
            samIn = std::make_unique<TSAMFile>(source);
            buffer = samIn->buffer;
            break;
        case Kind::Smp:
            smpIn = std::make_unique<TSMPFile>(source, 0);
            buffer = smpIn->buffer;
            break;
    }
    ASSERT_NE(buffer, nullptr);
    const Bytes before = BufferBytes(*buffer);

    TWAVFile wavOut;
    TSAMFile samOut;
    TSMPFile smpOut;
    wavOut.SetName(destination);
    samOut.SetName(destination);
    smpOut.SetName(destination);
    smpOut.SetSampleName(kSampleName);
    if (from == Kind::Sam && to == Kind::Wav) ConvertSAMToWAV(*samIn, wavOut, kRate);
    if (from == Kind::Smp && to == Kind::Wav) ConvertSMPToWAV(*smpIn, wavOut);
    if (from == Kind::Sam && to == Kind::Smp) ConvertSAMToSMP(*samIn, smpOut, kRate);
    if (from == Kind::Wav && to == Kind::Smp) ConvertWAVToSMP(*wavIn, smpOut);
    if (from == Kind::Wav && to == Kind::Sam) ConvertWAVToSAM(*wavIn, samOut);
    if (from == Kind::Smp && to == Kind::Sam) ConvertSMPToSAM(*smpIn, samOut);
    const TBigBuffer* shared = to == Kind::Wav   ? wavOut.buffer
                               : to == Kind::Sam ? samOut.buffer
                                                 : smpOut.buffer;

    EXPECT_EQ(shared, buffer);
    EXPECT_FALSE(buffer->Release());  // two owners: this takes one away ...
    buffer->AddRef();                 // ... and gives it back
    EXPECT_EQ(wavOut.valid & samOut.valid & smpOut.valid, 1);
    // Source destroyed first: the destination still holds the bytes.
    wavIn.reset(), samIn.reset(), smpIn.reset();
    EXPECT_EQ(BufferBytes(*buffer), before);
}

// The data part of a file of `kind`, as the file holds it (for a WAV the
// "data" chunk's N bytes, without the pad byte after odd data).
Bytes FileData(Kind kind, const Bytes& file) {
    if (kind == Kind::Wav) return fixture::Slice(file, 44, GetLE32(&file[40]));
    return Bytes(file.begin() + (kind == Kind::Smp ? 80 : 0), file.end());
}

struct ConversionCase {
    Kind from;
    Kind to;
    std::size_t size;
};

const char* KindName(Kind kind) {
    const char* names[] = {"Wav", "Sam", "Smp"};
    return names[static_cast<int>(kind)];
}

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << KindName(c.from) << " to " << KindName(c.to) << ", " << c.size << " bytes";
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, WritesTheSourceBytesAndConvertsBackToTheSameFile) {
    const ConversionCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "back");
    const Bytes samples = PatternBytes(c.size, 41);
    const std::string source = dir.File(FileName(c.from));
    const std::string converted = dir.File(FileName(c.to));
    const std::string back = dir.File("back/" + FileName(c.from));
    WriteSource(c.from, source, samples);

    ASSERT_NO_FATAL_FAILURE(Convert(c.from, c.to, source, converted));
    const Bytes written = ReadBytes(converted);
    // Bit 7 is inverted exactly where one side is a .sam file.
    EXPECT_EQ(FileData(c.to, written), c.to == Kind::Sam ? Inverted(samples) : samples);
    if (c.to == Kind::Wav) {
        EXPECT_EQ(GetLE32(&written[40]), c.size);
    }
    if (c.to == Kind::Smp) {
        EXPECT_EQ(GetLE32(&written[16]), c.size);
    }

    ASSERT_NO_FATAL_FAILURE(Convert(c.to, c.from, converted, back));
    // A WAV that went through an .smp comes back with the sample name the
    // .smp gave it; everything else comes back as it was.
    const Bytes expected =
        c.from == Kind::Wav && c.to == Kind::Smp
            ? fixture::WrittenWav(fixture::Mono8(kRate), samples, {.name = kSampleName})
            : ReadBytes(source);
    EXPECT_EQ(ReadBytes(back), expected);
    EXPECT_TRUE(reporters.errors.empty());
}

std::vector<ConversionCase> AllConversions() {
    std::vector<ConversionCase> cases;
    const std::pair<Kind, Kind> pairs[] = {{Kind::Sam, Kind::Wav}, {Kind::Smp, Kind::Wav},
                                           {Kind::Sam, Kind::Smp}, {Kind::Wav, Kind::Smp},
                                           {Kind::Wav, Kind::Sam}, {Kind::Smp, Kind::Sam}};
    for (const auto& [from, to] : pairs)
        // The last size spans more segments than a save writes in one call.
        for (std::size_t size : {0, 1, 64000, 64001, 2 * 64000 + 5, 17 * 64000 + 3})
            cases.push_back({from, to, size});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<ConversionCase>& info) {
    return std::string(KindName(info.param.from)) + "To" + KindName(info.param.to) + "Of" +
           std::to_string(info.param.size);
}

INSTANTIATE_TEST_SUITE_P(PairsAndSizes, Conversion, ::testing::ValuesIn(AllConversions()),
                         CaseName);

TEST(ConversionFormat, WavDestinationGets8BitMonoAtTheRate) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("in.sam"), PatternBytes(10));
    TSAMFile sam(dir.File("in.sam"));
    TWAVFile fromSam;
    fromSam.SetName(dir.File("sam.wav"));
    ConvertSAMToWAV(sam, fromSam, 8363);
    EXPECT_EQ(fromSam.Format(), (TPCMWaveFormat{1, 1, 8363, 8363, 1, 8}));

    TSMPFile smp;
    smp.SetData(NewBuffer(PatternBytes(10)), 44100);
    TWAVFile fromSmp;
    fromSmp.SetName(dir.File("smp.wav"));
    ConvertSMPToWAV(smp, fromSmp);
    TWAVFile reloaded(dir.File("smp.wav"));
    EXPECT_EQ(reloaded.Format(), (TPCMWaveFormat{1, 1, 44100, 44100, 1, 8}));
}

// The C2 speed is 32 bits wide: rates above 65535 survive wav to smp to wav.
TEST(ConversionFormat, WavRateIsTheWholeC2SpeedAndComesBack) {
    CapturingReporters reporters;
    TempDir dir;
    for (std::uint32_t rate : {44100u, 96000u, 0x12345678u}) {
        const Bytes data = PatternBytes(5);
        WriteBytes(dir.File("in.wav"), fixture::Mono8Wav(rate, data));
        TWAVFile wav(dir.File("in.wav"));
        TSMPFile smp;
        smp.SetName(dir.File("out.smp"));
        smp.SetSampleName(dir.File("in.wav"));
        ConvertWAVToSMP(wav, smp);
        EXPECT_EQ(ReadBytes(smp.name), fixture::WrittenSmp("out.smp", "in.wav", rate, data));

        TSMPFile reloaded(dir.File("out.smp"), 0);
        EXPECT_EQ(reloaded.description.rate, rate);
        TWAVFile back;
        back.SetName(dir.File("back.wav"));
        ConvertSMPToWAV(reloaded, back);
        EXPECT_EQ(ReadBytes(back.name),
                  fixture::WrittenWav(fixture::Mono8(rate), data, {.name = "in.wav"}));
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// A 16-bit stereo WAV is loaded narrowed, so .sam and .smp receive one 8-bit
// frame per source frame: (256 + 256) / 2 is one step, (-32768 + 32767) / 2
// rounds to 0.
TEST(ConversionFormat, SixteenBitStereoWavBecomesOneByteAFrame) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("in.wav"),
               fixture::Wav(fixture::Pcm(44100, 16, 2),
                            fixture::Pcm16({256, 256, -32768, 32767, -512, 0})));
    TWAVFile wav(dir.File("in.wav"));
    ASSERT_EQ(wav.valid, 1);
    const Bytes narrowed = {129, 128, 127};
    TSAMFile sam;
    sam.SetName(dir.File("out.sam"));
    ConvertWAVToSAM(wav, sam);
    EXPECT_EQ(ReadBytes(dir.File("out.sam")), fixture::Sam(narrowed));
    TSMPFile smp;
    smp.SetName(dir.File("out.smp"));
    smp.SetSampleName("in.wav");
    ConvertWAVToSMP(wav, smp);
    EXPECT_EQ(ReadBytes(smp.name), fixture::WrittenSmp("out.smp", "in.wav", 44100, narrowed));
}

// The name a tracker shows is the source's file name, not its directories.
TEST(ConversionFormat, SmpSampleNameIsTheSourcesFileNameCutTo27) {
    CapturingReporters reporters;
    TempDir dir;
    const struct {
        const char* sourcePath;
        const char* field;
    } cases[] = {
        {"/home/me/samples/drums/kick.wav", "kick.wav"},
        {"kick.wav", "kick.wav"},
        // No drives or backslash directories here: ':' and '\' belong to the name.
        {"C:\\SND\\DRUM.SAM", "C:\\SND\\DRUM.SAM"},
        {"/a/kick_drum_01_very_long_name_indeed.wav", "kick_drum_01_very_long_name"},
    };
    for (const auto& c : cases) {
        TSAMFile sam;
        sam.buffer = NewBuffer(PatternBytes(3));
        TSMPFile smp;
        smp.SetName(dir.File("out.smp"));
        smp.SetSampleName(c.sourcePath);
        ConvertSAMToSMP(sam, smp, 8363);
        EXPECT_EQ(ReadBytes(smp.name),
                  fixture::WrittenSmp("out.smp", c.field, 8363, PatternBytes(3)))
            << c.sourcePath;
    }
}

TEST(ConversionFailure, UnwritableDestinationNamesItselfAndLeavesTheSourceUsable) {
    CapturingReporters reporters;
    TempDir dir;
    const Bytes samples = PatternBytes(64000 + 1);
    auto source = std::make_unique<TWAVFile>();
    source->SetData(NewBuffer(samples), TPCMWaveFormat::Mono8(kRate));
    const std::string missing = dir.File("no such dir/out.sam");
    {
        TSAMFile destination;
        destination.SetName(missing);
        ConvertWAVToSAM(*source, destination);
        EXPECT_EQ(destination.valid, 0);
        const std::vector<ReportedFailure> errors = FailuresOf(destination.outcome);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kErrWrite);
        EXPECT_EQ(errors[0].fileName, missing);
    }
    EXPECT_EQ(source->valid, 1);
    EXPECT_EQ(BufferBytes(*source->buffer), samples);
    EXPECT_TRUE(source->buffer->Release());  // the destination gave its share back
    source->buffer->AddRef();
}

}  // namespace
