// The table of sample formats: each row reads what its writer writes, its
// probe knows its own files from the others', and the names, extensions and
// lists that the programs show come from the rows.
#include "sound/formats/formattable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sound/formats/sampleload.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"

namespace {

TEST(FormatTable, EachRowReadsWhatItsWriterWroteAndItsProbeKnowsItsOwnFiles) {
    TempDir dir;
    const Bytes data = PatternBytes(300, 7);
    for (const TSampleFormat& format : SampleFormats()) {
        SCOPED_TRACE(format.name);
        // A row that is only read (Ogg, MP3) has its probe tried on the
        // others' files below.
        if (!format.Written()) continue;
        const std::unique_ptr<TSampleFile> written = format.create();
        written->SetName(dir.File(std::string("sample.") + std::string(format.Extension())));
        written->SetData(NewBuffer(data), TSampleDescription::Mono8(8000));
        written->Save();
        ASSERT_TRUE(written->outcome.Ok());

        TLoadPurpose purpose;
        purpose.rate = 8000;
        const auto loaded = format.load(written->name, purpose, kNarrowMono8);
        ASSERT_TRUE(loaded->outcome.Ok());
        EXPECT_EQ(BufferBytes(*loaded->buffer), data);
        EXPECT_EQ(loaded->description.rate, 8000u);

        // A row with a probe takes its own files and none of the others';
        // raw data (no probe) take anything.
        for (const TSampleFormat& other : SampleFormats())
            EXPECT_EQ(FileHasFormat(other, written->name),
                      other.probe == nullptr || other.type == format.type)
                << other.name;
    }
    EXPECT_FALSE(FileHasFormat(SampleFormats()[kTypeSam], dir.File("missing")));
}

TEST(FormatTable, NamesAndExtensionsAreTheRows) {
    const struct {
        const char* text;
        std::optional<FileType> byName;
        std::optional<FileType> byExtension;
    } cases[] = {
        {"wav", kTypeWav, std::nullopt},
        {"SMP", kTypeSmp, std::nullopt},
        {"x.Sam", std::nullopt, kTypeSam},
        {"dir/take.two.WAV", std::nullopt, kTypeWav},
        {"dir.smp/noextension", std::nullopt, std::nullopt},
        {"notes.txt", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTypeName(c.text), c.byName);
        EXPECT_EQ(TypeFromExtension(c.text), c.byExtension);
    }
    for (const TSampleFormat& format : SampleFormats()) {
        EXPECT_EQ(TypeName(format.type), std::string(format.name));
        EXPECT_EQ(ExtensionOf(format.type), format.Extension());
        EXPECT_EQ(FormatOf(format.type), &format);
    }
    EXPECT_EQ(FormatOf(static_cast<std::uint8_t>(SampleFormats().size())), nullptr);
    EXPECT_EQ(TypeName(255), std::string("?"));
    EXPECT_EQ(NewSampleFile(255), nullptr);
    EXPECT_EQ(TypeNamesText({kTypeWav, kTypeSam, kTypeSmp}), "wav, sam or smp");
    EXPECT_EQ(TypeNamesText({kTypeSmp, kTypeWav}), "smp or wav");
    EXPECT_EQ(IndexOfType(WrittenTypes(), kTypeSmp), 2);
    EXPECT_EQ(IndexOfType(WrittenTypes(), 200), -1);
}

}  // namespace

namespace {

// What a file holds names its type where its name says another or none;
// raw data stay raw unless a clear mark says otherwise.
TEST(FormatTable, TypeByContentKnowsEachFormatByWhatAFileHolds) {
    using namespace fixture;
    TempDir dir;
    const Bytes wav = Mono8Wav(8000, Bytes(64, 128));
    const Bytes aiff = Aiff(1, 8, 8000, Bytes(64, 0));
    const Bytes id3 = Cat({Text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 10}, Bytes(10, 0)});
    const Bytes mpegSync = Cat({Bytes{0xFF, 0xFB, 0x90, 0x64}, Bytes(60, 0)});
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<FileType> named;
        std::optional<FileType> expected;
    } cases[] = {
        {"WavNamedWav", wav, kTypeWav, kTypeWav},
        {"AiffNamedWav", aiff, kTypeWav, kTypeAiff},
        {"WavWithoutExtension", wav, std::nullopt, kTypeWav},
        {"WavNamedSam", wav, kTypeSam, kTypeWav},
        {"RawNamedSam", Bytes(64, 7), kTypeSam, kTypeSam},
        {"RawThatBeginsLikeAnMpegFrameNamedSam", mpegSync, kTypeSam, kTypeSam},
        {"HeaderlessSmp", Bytes(64, 7), kTypeSmp, kTypeSmp},
        {"MpegFrameWithoutExtension", mpegSync, std::nullopt, kTypeMp3},
        {"TaggedMp3NamedWav", Cat({id3, mpegSync}), kTypeWav, kTypeMp3},
        {"TaggedFlac", Cat({id3, Text("fLaC"), Bytes(40, 0)}), kTypeFlac, kTypeFlac},
        {"TaggedFlacWithoutExtension", Cat({id3, Text("fLaC"), Bytes(40, 0)}), std::nullopt,
         kTypeFlac},
        {"SampleVisionNamedWav", SampleVision("x", {1, 2, 3}, 8000), kTypeWav, kTypeSmp},
        {"ItsNamedSmp", Cat({Text("IMPS"), Bytes(76, 0)}), kTypeSmp, kTypeIts},
        {"EightSvxNamedAiff", Svx("8SVX", {}, Bytes(8, 0)), kTypeAiff, kType8svx},
        {"NothingKnown", Bytes(64, 7), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("file"), c.bytes);
        EXPECT_EQ(TypeByContent(dir.File("file"), c.named), c.expected);
    }
    EXPECT_EQ(TypeByContent(dir.File("missing"), kTypeAiff), kTypeAiff);
}

}  // namespace
