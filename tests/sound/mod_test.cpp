#include "sound/modules/mod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sound/moduletesting.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::ModModule;
using fixture::ModSample;
using fixture::Pcm8;

std::vector<int> Values(std::size_t count, int seed) {
    std::vector<int> values;
    for (std::size_t j = 0; j < count; ++j)
        values.push_back(static_cast<int>((seed * 13 + j * 7) % 256) - 128);
    return values;
}

// A big-endian word of a MOD header.
void PutBE16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value);
}

// The rate that ScreamTracker 3, Impulse Tracker and MikMod give each
// finetune of a MOD sample, -8 to 7.
constexpr std::uint32_t kTrackerRates[16] = {7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
                                             8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757};

// Sixteen samples, one for each finetune, with every kind of loop field: the
// rate of each finetune, lengths and loops in words, a loop of one word (two
// bytes) or none being no loop, and the data signed on disk, unsigned in the
// buffer. The slots after them are empty and keep their numbers.
TEST(MODReader, GivesEveryFieldAndEveryByteOf31SamplesWithEachFinetune) {
    ModModule source;
    source.title = "finetunes";
    source.orders = {0, 1, 0};
    std::vector<TSampleDescription> expected;
    for (int i = 0; i < 16; ++i) {
        ModSample sample;
        sample.finetune = i - 8;
        sample.name = "finetune " + std::to_string(i - 8);
        sample.values = Values(2u * (i + 2), i);
        sample.volume = static_cast<std::uint8_t>(i == 15 ? 64 : i * 4);
        const auto words = static_cast<std::uint16_t>(i + 2);
        std::optional<TSampleLoop> loop;
        switch (i % 4) {
            case 0: sample.loopLength = 1; break;  // two bytes: no loop
            case 1: sample.loopLength = 0; break;
            case 2:
                sample.loopStart = 1;
                sample.loopLength = 2;
                loop = Loop(2, 6);
                break;
            case 3:
                sample.loopStart = 0;
                sample.loopLength = words;
                loop = Loop(0, 2u * words);
                break;
        }
        source.samples.push_back(sample);
        expected.push_back(Description(kTrackerRates[i], 1, 8, loop, sample.volume, sample.name));
    }

    TempDir dir;
    auto module = OpenWritten(dir, "finetunes.mod", fixture::Mod(source).bytes);
    ASSERT_NE(module, nullptr);
    const TModuleListing& listing = module->Listing();
    EXPECT_EQ(listing.format, "MOD (M.K., 4 channels)");
    EXPECT_EQ(listing.title, "finetunes");
    EXPECT_FALSE(listing.IsDamaged());
    ASSERT_EQ(listing.samples.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const TModuleSample& sample = listing.samples[i];
        EXPECT_EQ(sample.number, i + 1);
        if (i < 16) {
            EXPECT_EQ(sample.description, expected[i]);
            EXPECT_EQ(sample.frames, source.samples[i].values.size());
            EXPECT_EQ(SampleData(*module, i), Pcm8(source.samples[i].values));
        } else {
            EXPECT_TRUE(sample.IsEmpty());
            EXPECT_EQ(sample.description, Description(8363, 1, 8, {}, 0, ""));
            EXPECT_TRUE(ReadsNothing(*module, i));
        }
    }
}

// The trackers' table is no rule: each of its rates lies within 8 cents of
// 8363 × 2^(ft/96), the finetune's own tuning, and so does FinetuneRate.
TEST(MODReader, EachFinetuneRateIsTheTrackersAndNearItsTuning) {
    for (int finetune = -8; finetune <= 7; ++finetune) {
        SCOPED_TRACE(finetune);
        EXPECT_EQ(FinetuneRate(finetune), kTrackerRates[finetune + 8]);
        const double cents = 1200 * std::log2(FinetuneRate(finetune) / 8363.0) - 12.5 * finetune;
        EXPECT_LE(std::abs(cents), 8.0);
    }
}

// Soundtracker's 15 samples: no tag, the patterns from 600, the loop start
// in bytes and the loop length in words.
TEST(MODReader, ReadsThe15SampleFormWithItsLoopStartInBytes) {
    ModModule source;
    source.tag = "";
    source.title = "old song";
    source.orders = {0, 1};
    ModSample looped;
    looped.name = "st-01:bass";
    looped.values = Values(20, 1);
    looped.volume = 48;
    looped.loopStart = 3;  // bytes
    looped.loopLength = 4;
    ModSample plain;
    plain.name = "st-01:snare";
    plain.values = Values(10, 2);
    source.samples = {looped, ModSample{}, plain};

    TempDir dir;
    auto module = OpenWritten(dir, "old.mod", fixture::Mod(source).bytes);
    ASSERT_NE(module, nullptr);
    const TModuleListing& listing = module->Listing();
    EXPECT_EQ(listing.format, "MOD (15 samples)");
    EXPECT_EQ(listing.title, "old song");
    EXPECT_FALSE(listing.IsDamaged());
    ASSERT_EQ(listing.samples.size(), 15u);
    EXPECT_EQ(listing.samples[0].description,
              Description(8363, 1, 8, Loop(3, 11), 48, "st-01:bass"));
    EXPECT_EQ(SampleData(*module, 0), Pcm8(looped.values));
    EXPECT_TRUE(listing.samples[1].IsEmpty());
    EXPECT_EQ(listing.samples[2].description, Description(8363, 1, 8, {}, 64, "st-01:snare"));
    EXPECT_EQ(SampleData(*module, 2), Pcm8(plain.values));
}

TEST(MODTags, GiveTheChannelsOfEachTrackerAndNothingElse) {
    const struct {
        const char* tag;
        unsigned channels;  // 0: not a tag
        bool paired;
    } cases[] = {
        {"M.K.", 4, false}, {"M!K!", 4, false},     {"M&K!", 4, false},  {"N.T.", 4, false},
        {"FLT4", 4, false}, {"FLT8", 8, true},      {"CD61", 6, false},  {"CD81", 8, false},
        {"OKTA", 8, false}, {"OCTA", 8, false},     {"1CHN", 1, false},  {"6CHN", 6, false},
        {"8CHN", 8, false}, {"10CH", 10, false},    {"32CH", 32, false}, {"16CN", 16, false},
        {"TDZ3", 3, false}, {"33CH", 0, false},     {"0CHN", 0, false},  {"04CH", 0, false},
        {"TDZ0", 0, false}, {"M.K ", 0, false},     {"m.k.", 0, false},  {"FA08", 0, false},
        {"SCRM", 0, false}, {"\0\0\0\0", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto tag = ParseModTag(reinterpret_cast<const std::uint8_t*>(c.tag));
        ASSERT_EQ(tag.has_value(), c.channels != 0);
        if (!tag) continue;
        EXPECT_EQ(tag->channels, c.channels);
        EXPECT_EQ(tag->pairedPatterns, c.paired);
    }
}

// The channels of a tag size the pattern area, and so decide where the
// samples begin; FLT8's order entries count 4-channel halves, two to a
// pattern (an odd highest entry is the second half of the pattern it
// shares); an order entry past 127 ends the count.
TEST(MODReader, FindsTheSamplesAfterPatternsOfEachSize) {
    const struct {
        const char* tag;
        unsigned channels;
        std::vector<std::uint8_t> orders;
        int storedPatterns;
    } cases[] = {
        {"M!K!", 4, {0, 1, 2}, -1},     {"6CHN", 6, {0, 3}, -1},    {"12CH", 12, {1, 0}, -1},
        {"TDZ3", 3, {0}, -1},           {"CD81", 8, {2, 2, 0}, -1}, {"FLT8", 4, {0, 2, 2}, 4},
        {"M.K.", 4, {0, 1, 200, 5}, 2}, {"FLT8", 4, {0, 1}, 2},     {"FLT8", 4, {2, 0, 3}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ModModule source;
        source.tag = c.tag;
        source.channels = c.channels;
        source.orders = c.orders;
        source.storedPatterns = c.storedPatterns;
        ModSample sample;
        sample.values = Values(64, 3);
        source.samples = {sample};
        TempDir dir;
        auto module = OpenWritten(dir, "tag.mod", fixture::Mod(source).bytes);
        ASSERT_NE(module, nullptr);
        EXPECT_FALSE(module->Listing().IsDamaged());
        EXPECT_EQ(SampleData(*module, 0), Pcm8(sample.values));
    }
}

// What passes for a Soundtracker module without a tag, and what does not.
TEST(MODSoundtrackerCheck, TakesPlainSoundtrackerHeadersOnly) {
    ModModule good;
    good.tag = "";
    good.orders = {0, 1};
    ModSample sample;
    sample.values = Values(100, 4);
    good.samples = {sample};
    const Bytes valid = fixture::Mod(good).bytes;

    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool looksLike;
    } cases[] = {
        {"valid", [](Bytes&) {}, true},
        {"control character in the title", [](Bytes& b) { b[3] = 7; }, false},
        {"volume above 64", [](Bytes& b) { b[20 + 25] = 65; }, false},
        {"finetune byte above 15", [](Bytes& b) { b[20 + 24] = 16; }, false},
        {"loop start past the sample", [](Bytes& b) { b[20 + 26] = 1; }, false},
        {"no song", [](Bytes& b) { b[470] = 0; }, false},
        {"order entry 128", [](Bytes& b) { b[472 + 100] = 128; }, false},
        {"every sample empty", [](Bytes& b) { b[20 + 22] = b[20 + 23] = 0; }, false},
        {"pattern area past the end", [](Bytes& b) { b.resize(600 + 2 * 1024 - 1); }, false},
        {"file ends with the patterns", [](Bytes& b) { b.resize(600 + 2 * 1024); }, true},
        // Each bound itself passes, and one past it does not.
        {"finetune byte 15", [](Bytes& b) { b[20 + 24] = 15; }, true},
        {"64 KiB sample", [](Bytes& b) { PutBE16(b, 20 + 22, 0x8000); }, true},
        {"longer sample", [](Bytes& b) { PutBE16(b, 20 + 22, 0x8001); }, false},
        {"64 KiB loop", [](Bytes& b) { PutBE16(b, 20 + 28, 0x8000); }, true},
        {"longer loop", [](Bytes& b) { PutBE16(b, 20 + 28, 0x8001); }, false},
        {"loop start at the sample's end", [](Bytes& b) { PutBE16(b, 20 + 26, 100); }, true},
        {"loop start one past it", [](Bytes& b) { PutBE16(b, 20 + 26, 101); }, false},
        {"song of 128", [](Bytes& b) { b[470] = 128; }, true},
        {"song of 129", [](Bytes& b) { b[470] = 129; }, false},
        {"order entry 127 with its patterns there",
         [](Bytes& b) {
             b[472 + 100] = 127;
             b.resize(600 + 128 * 1024);
         },
         true},
        {"text", [](Bytes& b) { std::fill(b.begin(), b.end(), 'a'); }, false},
        {"zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = valid;
        c.damage(bytes);
        EXPECT_EQ(LooksLikeSoundtracker(bytes.data(), bytes.size(), bytes.size()), c.looksLike);
    }
}

}  // namespace
