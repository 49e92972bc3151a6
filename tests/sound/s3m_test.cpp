#include "sound/modules/s3m.h"

#include <gtest/gtest.h>

#include <functional>

#include "sound/moduletesting.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::kSmp16Bit;
using fixture::kSmpLoop;
using fixture::kSmpStereo;
using fixture::Pcm16;
using fixture::Pcm8;
using fixture::S3mModule;
using fixture::S3mSample;

S3mSample Sample(std::string name, std::uint8_t flags, std::vector<int> values) {
    S3mSample sample;
    sample.name = std::move(name);
    sample.flags = flags;
    sample.values = std::move(values);
    return sample;
}

// Every kind of instrument an S3M holds, in a module whose data are signed
// and in one whose data are unsigned: every field of the listing and every
// byte of the data, which come out unsigned for 8 bits and signed for 16.
TEST(S3MReader, GivesEveryFieldAndEveryByteOfEachKindOfSample) {
    const std::vector<int> mono8 = {-128, -100, -1, 0, 1, 50, 127, 99, -77, 3, 4, 5};
    const std::vector<int> mono16 = {-32768, -1, 0, 1, 32767, 1234, -4321};
    const std::vector<int> stereo8 = {-128, 127, -1, 1, 0, 0, 100, -100, 5, 6, 7, -8};  // 6 frames
    const std::vector<int> stereo16 = {-32768, 32767, 256, -256, 1, -1, 1000, 2000, -3, 4};

    for (const std::uint8_t format : {fixture::kS3mSigned, fixture::kS3mUnsigned}) {
        SCOPED_TRACE(format == fixture::kS3mSigned ? "signed" : "unsigned");
        S3mModule source;
        source.title = "Test Song";
        source.sampleFormat = format;
        S3mSample kick = Sample("kick 8-bit looped", kSmpLoop, mono8);
        kick.loopBegin = 2;
        kick.loopEnd = 10;
        kick.volume = 40;
        kick.c2Speed = 22050;
        S3mSample slot = Sample("-- a message line --", 0, {});
        slot.type = 0;
        // Loop points without the loop flag are no loop.
        S3mSample snare = Sample("snare 16-bit", kSmp16Bit, mono16);
        snare.loopBegin = 1;
        snare.loopEnd = 3;
        snare.c2Speed = 44100;
        snare.volume = 0;
        S3mSample pad = Sample("pad stereo looped", kSmpStereo | kSmpLoop, stereo8);
        pad.loopEnd = 6;  // exclusive: the loop runs to the last frame
        pad.c2Speed = 16574;
        S3mSample wide = Sample("wide stereo 16", kSmpStereo | kSmp16Bit, stereo16);
        wide.c2Speed = 8000;
        S3mSample organ = Sample("organ", 0, {});
        organ.type = 2;
        S3mSample silent = Sample("no data", 0, {});
        source.samples = {kick, slot, snare, pad, wide, organ, silent};

        TempDir dir;
        auto module = OpenWritten(dir, "song.s3m", fixture::S3m(source).bytes);
        ASSERT_NE(module, nullptr);
        const TModuleListing& listing = module->Listing();
        EXPECT_EQ(listing.format, "S3M (ScreamTracker 3)");
        EXPECT_EQ(listing.title, "Test Song");
        EXPECT_FALSE(listing.IsDamaged());
        ASSERT_EQ(listing.samples.size(), 7u);

        const struct {
            TSampleDescription description;
            std::uint64_t frames;
            Bytes data;
        } expected[] = {
            {Description(22050, 1, 8, Loop(2, 10), 40, "kick 8-bit looped"), 12, Pcm8(mono8)},
            {Description(0, 1, 8, {}, 64, "-- a message line --"), 0, {}},
            {Description(44100, 1, 16, {}, 0, "snare 16-bit"), 7, Pcm16(mono16)},
            {Description(16574, 2, 8, Loop(0, 6), 64, "pad stereo looped"), 6, Pcm8(stereo8)},
            {Description(8000, 2, 16, {}, 64, "wide stereo 16"), 5, Pcm16(stereo16)},
            {Description(0, 1, 8, {}, 64, "organ"), 0, {}},
            {Description(8363, 1, 8, {}, 64, "no data"), 0, {}},
        };
        for (std::size_t i = 0; i < listing.samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            const TModuleSample& sample = listing.samples[i];
            EXPECT_EQ(sample.number, i + 1);
            EXPECT_EQ(sample.description, expected[i].description);
            EXPECT_EQ(sample.frames, expected[i].frames);
            EXPECT_EQ(sample.DataBytes(), expected[i].data.size());
            EXPECT_TRUE(sample.damage.empty());
            EXPECT_EQ(SampleData(*module, i), expected[i].data);
        }
        EXPECT_EQ(
            listing.samples[5].remarks,
            std::vector<std::string>{"sample 6 is an AdLib instrument, which holds no samples"});
        EXPECT_TRUE(ReadsNothing(*module, 1));
    }
}

// Where a module's records put its data, and how it says they are stored:
// data from 1 MiB on (the memory segment's high byte), a slot whose
// parapointer is 0 (no record, so nothing is read for it), sample-format
// values other than 1 and 2 (unsigned, as ScreamTracker takes anything but
// 1), and a 16-bit stereo sample longer than one buffer segment holds, whose
// right channel starts half-way through the data.
TEST(S3MReader, FindsEachSamplesDataWhereItsRecordSaysAndHowTheHeaderSays) {
    std::vector<int> long16;
    for (int i = 0; i < 2 * 20000; ++i) long16.push_back((i * 7919) % 65536 - 32768);
    const std::vector<int> short8 = {-128, -5, 0, 5, 127, 64};

    const struct {
        const char* name;
        std::uint8_t sampleFormat;
        std::vector<S3mSample> samples;
        std::function<void(fixture::S3mFile&)> change;
        std::vector<Bytes> data;  // of each slot; empty for one without data
    } cases[] = {
        {"data past 1 MiB",
         fixture::kS3mSigned,
         {Sample("far", 0, short8), Sample("farther", 0, short8)},
         [](fixture::S3mFile& file) {
             // A MiB of something else before the data: each memory segment
             // moves by 0x10000 paragraphs, its high byte from 0 to 1.
             fixture::Insert(file.bytes, file.dataAt[0], Bytes(std::size_t{1} << 20, 0x55));
             for (const std::size_t at : file.recordAt) {
                 const std::size_t segment = (std::size_t{file.bytes[at + 13]} << 16 |
                                              fixture::GetLE(file.bytes, at + 14, 2)) +
                                             0x10000;
                 file.bytes[at + 13] = static_cast<std::uint8_t>(segment >> 16);
                 fixture::PutLE(file.bytes, at + 14, static_cast<std::uint32_t>(segment & 0xFFFF),
                                2);
             }
         },
         {Pcm8(short8), Pcm8(short8)}},
        {"a parapointer of 0",
         fixture::kS3mUnsigned,
         {Sample("gone", 0, short8), Sample("kept", 0, short8)},
         [](fixture::S3mFile& file) { fixture::PutLE(file.bytes, file.tableAt, 0, 2); },
         {{}, Pcm8(short8)}},
        {"sample format 0",
         0,
         {Sample("zero", kSmp16Bit, {-32768, -1, 0, 32767})},
         {},
         {Pcm16({-32768, -1, 0, 32767})}},
        {"sample format 3", 3, {Sample("three", 0, short8)}, {}, {Pcm8(short8)}},
        {"sample format 255", 255, {Sample("all", 0, short8)}, {}, {Pcm8(short8)}},
        {"16-bit stereo over a segment",
         fixture::kS3mSigned,
         {Sample("long", kSmpStereo | kSmp16Bit, long16)},
         {},
         {Pcm16(long16)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S3mModule source;
        source.title = "Test";
        // The fixture stores other format values as unsigned, as the
        // reader should take them.
        source.sampleFormat = c.sampleFormat;
        source.samples = c.samples;
        fixture::S3mFile file = fixture::S3m(source);
        if (c.change) c.change(file);
        TempDir dir;
        auto module = OpenWritten(dir, "song.s3m", file.bytes);
        ASSERT_NE(module, nullptr);
        const TModuleListing& listing = module->Listing();
        EXPECT_FALSE(listing.IsDamaged());
        ASSERT_EQ(listing.samples.size(), c.data.size());
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            EXPECT_EQ(listing.samples[i].number, i + 1);
            EXPECT_TRUE(listing.samples[i].remarks.empty());
            EXPECT_EQ(SampleData(*module, i), c.data[i]);
        }
    }
}

// Loops and volumes as ScreamTracker plays them: a volume above 64 is 64, a
// loop end past the sample stops at its end, a loop that ends where it
// begins is none.
TEST(S3MReader, CutsLoopsToTheSampleAndVolumesTo64) {
    const struct {
        const char* name;
        std::uint32_t begin;
        std::uint32_t end;
        std::uint8_t volume;
        std::optional<TSampleLoop> loop;
        std::uint8_t expectedVolume;
    } cases[] = {
        {"whole sample", 0, 8, 64, Loop(0, 8), 64},
        {"end past the sample", 3, 5000, 65, Loop(3, 8), 64},
        {"empty loop", 4, 4, 255, std::nullopt, 64},
        {"begin past the end", 6, 2, 12, std::nullopt, 12},
        {"begin past the sample", 9, 12, 64, std::nullopt, 64},
    };
    S3mModule source;
    for (const auto& c : cases) {
        S3mSample sample = Sample(c.name, kSmpLoop, {1, 2, 3, 4, 5, 6, 7, 8});
        sample.loopBegin = c.begin;
        sample.loopEnd = c.end;
        sample.volume = c.volume;
        source.samples.push_back(sample);
    }
    TempDir dir;
    auto module = OpenWritten(dir, "loops.s3m", fixture::S3m(source).bytes);
    ASSERT_NE(module, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(module->Listing().samples[i].description.loop, cases[i].loop);
        EXPECT_EQ(module->Listing().samples[i].description.volume, cases[i].expectedVolume);
    }
}

// The record of an S3M instrument is a .smp header: its full 32-bit C2 speed
// and its 28-byte name without a terminating zero come out whole.
TEST(S3MReader, TakesTheWholeC2SpeedAndAFullLengthName) {
    S3mModule source;
    source.title = std::string(28, 'T');
    S3mSample sample = Sample(std::string(28, 'N'), 0, {1, 2});
    sample.c2Speed = 0x1AC44;
    source.samples = {sample};
    TempDir dir;
    auto module = OpenWritten(dir, "names.s3m", fixture::S3m(source).bytes);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Listing().title, std::string(28, 'T'));
    EXPECT_EQ(module->Listing().samples[0].description.name, std::string(28, 'N'));
    EXPECT_EQ(module->Listing().samples[0].description.rate, 0x1AC44u);
}

// ModPlug's ADPCM4 (pack byte 4) is decoded; ScreamTracker's own ADPCM and
// packings nobody defined are skipped with a note, as damage.
TEST(S3MReader, DecodesModPlugAdpcmAndSkipsOtherPackings) {
    fixture::S3mModule module;
    const std::vector<int> values = fixture::Adpcm4Walk(777, 2);
    module.samples = {{.name = "adpcm", .values = values, .pack = fixture::kSmpPackedAdpcm4},
                      {.name = "dp30", .values = {1, 2, 3}, .pack = 1},
                      {.name = "two", .values = {1, 2, 3}, .pack = 2}};
    TempDir dir;
    auto s3m = OpenWritten(dir, "packed.s3m", fixture::S3m(module).bytes);
    ASSERT_NE(s3m, nullptr);
    const auto& samples = s3m->Listing().samples;
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].frames, values.size());
    EXPECT_TRUE(samples[0].damage.empty());
    EXPECT_EQ(SampleData(*s3m, 0), fixture::Pcm8(values));
    EXPECT_EQ(samples[1].damage,
              std::vector<std::string>{"sample 2 skipped: its data are packed (ADPCM), which "
                                       "cannot be read"});
    EXPECT_EQ(samples[2].damage,
              std::vector<std::string>{"sample 3 skipped: its data are packed (pack byte 2), "
                                       "which cannot be read"});
}

}  // namespace
