// Whether a file is already what its format's writer makes of it: what the
// writers write is, and every way a file of the same format can differ from
// that is not.
#include "sound/formats/writtenform.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>

#include "sound/formats/formattable.h"
#include "sound/formats/samplefile.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Besides the PCM itself, a writer gets a loop, a volume and a name to store. The 60 bytes that
// Written passes make 60 frames of Lead(1, 8) but 15 of Lead(2, 16), at four bytes a frame.
TSampleDescription Lead(std::uint16_t channels, std::uint16_t bits) {
    TSampleDescription description;
    description.rate = 22050;
    description.channels = channels;
    description.bits = bits;
    description.loop = TSampleLoop{10, 40, TLoopKind::kForward};
    description.volume = 32;
    description.name = "Lead";
    return description;
}

// What the row's writer writes of 60 bytes of `description`.
Bytes Written(const TempDir& dir, FileType type, const TSampleDescription& description) {
    const auto file = FormatOf(type)->create();
    // Save takes no path, so the name has to be set before it.
    file->SetName(dir.File(std::string("written.") + std::string(ExtensionOf(type))));
    file->SetData(NewBuffer(PatternBytes(60, 3)), description);
    file->Save();
    EXPECT_TRUE(file->valid);
    return ReadBytes(file->name);
}

// One file and the answer expected of it. The same bytes can stand in two rows with different
// answers: a 16-bit SMP is in form when its format is kept, and not when it is to be narrowed.
struct FormCase {
    const char* name;
    FileType type;
    // A function and not the bytes themselves: the table is built before the tests run, while
    // Written needs the temporary directory of the running test.
    std::function<Bytes(const TempDir&)> file;
    bool keepFormat;
    bool inForm;
};

Bytes Changed(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// The names become part of gtest's test names, so each must be unique and hold only letters,
// digits and underscores. A file taken straight from Written is in form, except a 16-bit SMP or
// 8SVX whose format is not kept.
const FormCase kCases[] = {
    {"WavAsWritten", kTypeWav, [](const TempDir& d) { return Written(d, kTypeWav, Lead(2, 16)); },
     false, true},
    {"WavOf24Bits", kTypeWav, [](const TempDir&) { return Wav(Pcm(22050, 24, 1), Bytes(60, 0)); },
     false, false},
    {"WavOfFloat", kTypeWav, [](const TempDir&) { return Wav(Float(22050, 32, 1), Bytes(60, 0)); },
     false, false},
    {"WavExtensible", kTypeWav,
     [](const TempDir&) { return Wav(Pcm(22050, 16, 2, kTagExtensible), Bytes(60, 0)); }, false,
     false},
    {"WavOfThreeChannels", kTypeWav,
     [](const TempDir&) { return Wav(Pcm(22050, 16, 3), Bytes(60, 0)); }, false, false},
    {"Rifx", kTypeWav, [](const TempDir&) { return Rifx(Mono8(22050), Bytes(60, 0)); }, false,
     false},
    {"WavWithAnotherChunk", kTypeWav,
     [](const TempDir& d) {
         return Cat({Written(d, kTypeWav, Lead(1, 8)),
                     ChunkBytes({"LIST", Cat({Text("INFO"), ChunkBytes({"ISFT", Text("x\0")})})})});
     },
     false, false},
    {"WavWithFactBeforeData", kTypeWav,
     [](const TempDir&) {
         // The fact chunk gives 60 frames, which agrees with 60 bytes of 8-bit mono, so the row
         // turns on the chunk being there and not on a wrong count.
         return Riff({{"fmt ", FmtBody(Mono8(8000))}, {"fact", LE32(60)}, {"data", Bytes(60, 0)}});
     },
     false, false},
    {"SmpAsWritten", kTypeSmp, [](const TempDir& d) { return Written(d, kTypeSmp, Lead(1, 8)); },
     false, true},
    {"SmpOf16BitsKept", kTypeSmp,
     [](const TempDir& d) { return Written(d, kTypeSmp, Lead(2, 16)); }, true, true},
    {"SmpOf16BitsNarrowed", kTypeSmp,
     [](const TempDir& d) { return Written(d, kTypeSmp, Lead(2, 16)); }, false, false},
    {"SmpOf16BitsUntagged", kTypeSmp,
     [](const TempDir&) {
         SmpHeader header;
         header.flags = kSmp16Bit;
         return Smp(header, Bytes(60, 0));
     },
     true, false},
    {"SmpWithoutHeader", kTypeSmp, [](const TempDir&) { return Bytes(100, 7); }, false, false},
    {"SampleVision", kTypeSmp,
     [](const TempDir&) {
         return SampleVision("x", {1, 2}, 8000);
     },
     true, false},
    {"AiffAsWritten", kTypeAiff,
     [](const TempDir& d) { return Written(d, kTypeAiff, Lead(2, 16)); }, false, true},
    {"AiffOf24Bits", kTypeAiff, [](const TempDir&) { return Aiff(1, 24, 22050, Bytes(60, 0)); },
     false, false},
    {"AifcSowt", kTypeAiff,
     [](const TempDir&) {
         // The header agrees with the data: 30 mono frames of 16 bits are 60 bytes. What sets the
         // file apart is the AIFF-C form with its sowt type, which marks little-endian samples.
         return Form("AIFC", {{"COMM", AifcCommBody(1, 30, 16, Extended80(8000), "sowt")},
                              {"SSND", SsndBody(Bytes(60, 0))}});
     },
     false, false},
    {"AiffWithAnAnnotation", kTypeAiff,
     [](const TempDir&) {
         return Aiff(1, 8, 8000, Bytes(60, 0), {{"ANNO", Text("made")}});
     },
     false, false},
    {"EightSvxAsWritten", kType8svx,
     [](const TempDir& d) { return Written(d, kType8svx, Lead(1, 8)); }, false, true},
    {"SixteenSvKept", kType8svx,
     [](const TempDir& d) { return Written(d, kType8svx, Lead(2, 16)); }, true, true},
    {"SixteenSvNarrowed", kType8svx,
     [](const TempDir& d) { return Written(d, kType8svx, Lead(2, 16)); }, false, false},
    {"EightSvxCompressed", kType8svx,
     [](const TempDir&) {
         // Compression 1 is 8SVX's Fibonacci delta coding: a pad byte, a starting value, then two
         // 4-bit codes to the byte. The two bytes of 0x99 thus unpack to the 4 samples that
         // oneShot announces.
         Vhdr vhdr;
         vhdr.oneShot = 4;
         vhdr.compression = 1;
         return Svx("8SVX", vhdr, {0, 0, 0x99, 0x99});
     },
     false, false},
    {"ItsAsWritten", kTypeIts, [](const TempDir& d) { return Written(d, kTypeIts, Lead(2, 16)); },
     false, true},
    {"ItsWithAnotherDosName", kTypeIts,
     [](const TempDir& d) {
         // The DOS name starts at byte 4, after the IMPS tag. This is the one row that alters a
         // written file and still expects it in form, so the check must not depend on that field.
         return Changed(Written(d, kTypeIts, Lead(1, 8)), [](Bytes& f) { PutText(f, 4, "other"); });
     },
     false, true},
    {"ItsCompressed", kTypeIts,
     [](const TempDir&) {
         ItSample sample;
         sample.storage = ItStorage::kIt214;
         sample.values = std::vector<int>(100, 3);
         return Its(sample);
     },
     false, false},
    {"ItsUnsigned", kTypeIts,
     [](const TempDir&) {
         ItSample sample;
         sample.isSigned = false;
         sample.values = std::vector<int>(100, 3);
         return Its(sample);
     },
     false, false},
    {"FlacAsWritten", kTypeFlac,
     [](const TempDir& d) { return Written(d, kTypeFlac, Lead(2, 16)); }, false, true},
    {"FlacOfAnotherWriter", kTypeFlac,
     [](const TempDir& d) {
         const std::string path = d.File("other.flac");
         SF_INFO info{};
         info.samplerate = 8000;
         info.channels = 1;
         info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
         SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
         short samples[16] = {};
         sf_writef_short(out, samples, 16);
         // Closing has to come before the read, as libsndfile finishes the file only then.
         sf_close(out);
         return ReadBytes(path);
     },
     false, false},
};

// gtest finds this by argument-dependent lookup, so it has to stay in FormCase's namespace;
// without it a failure would show the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class WrittenForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(WrittenForm, IsWhatTheWriterWrites) {
    const FormCase& c = GetParam();
    TempDir dir;
    // The name has no extension, so the format comes from the row's type alone. It also keeps
    // clear of the written.* file that Written leaves in the same directory.
    const std::string path = dir.File("sample");
    WriteBytes(path, c.file(dir));
    const TSampleFormat& format = *FormatOf(c.type);
    // Rewrites answers the opposite question, whether the file would have to be written anew,
    // hence the negation.
    EXPECT_EQ(format.Rewrites(path, c.keepFormat), !c.inForm);
}

INSTANTIATE_TEST_SUITE_P(Files, WrittenForm, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WrittenForm, RawDataAreAlwaysInTheirFormAndADamagedFileInNone) {
    TempDir dir;
    WriteBytes(dir.File("x"), Bytes(10, 1));
    EXPECT_FALSE(FormatOf(kTypeSam)->Rewrites(dir.File("x"), false));
    EXPECT_TRUE(FormatOf(kTypeWav)->Rewrites(dir.File("x"), false));
    // A file that is not there is answered with true, not with an exception.
    EXPECT_TRUE(FormatOf(kTypeAiff)->Rewrites(dir.File("missing"), false));
}

}  // namespace
