// An instrument's loop, volume and name survive the trip from .smp to WAV
// and back, and a WAV's smpl, inst and INAM reach the .smp. The WAVs written
// are also read back by libsndfile, an independent reader of "smpl" and
// "INAM".

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <random>

#include "platform/endian.h"
#include "sound/conversion/convert.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/instrumentcases.h"
#include "support/testsupport.h"

namespace {

using fixture::Cat;
using fixture::Slice;

// What libsndfile makes of a WAV's instrument: the first loop (its end one
// past the loop, as libsndfile counts it) and the title.
struct SndfileView {
    int channels = 0;
    sf_count_t frames = 0;
    int loops = 0;
    int mode = 0;
    unsigned start = 0, end = 0;
    std::string title;
};

SndfileView ReadWithSndfile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    SndfileView view;
    if (file == nullptr) return view;
    view.channels = info.channels;
    view.frames = info.frames;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        view.loops = instrument.loop_count;
        view.mode = instrument.loops[0].mode;
        view.start = instrument.loops[0].start;
        view.end = instrument.loops[0].end;
    }
    if (const char* title = sf_get_string(file, SF_STR_TITLE)) view.title = title;
    sf_close(file);
    return view;
}

// Converts `source` of `from` into `destination` of `to` as the programs do.
void ConvertFile(const std::string& source, FileType from, const std::string& destination,
                 FileType to, bool keepFormat = false) {
    const auto loaded = LoadSample(source, from, TLoadPurpose::ConversionTo(to, 0, keepFormat));
    ASSERT_TRUE(loaded->valid);
    const auto written = NewSampleFile(to);
    written->SetName(destination);
    if (auto* smp = dynamic_cast<TSMPFile*>(written.get())) smp->SetSampleName(destination);
    ConvertSample(*loaded, *written);
    ASSERT_TRUE(written->valid);
}

class InstrumentRoundTrip : public ::testing::TestWithParam<InstrumentCase> {
protected:
    CapturingReporters reporters;
    TempDir dir;
};

TEST_P(InstrumentRoundTrip, SmpToWavToSmpKeepsLoopVolumeNameSpeedAndData) {
    const InstrumentCase& c = GetParam();
    const Bytes original = fixture::Smp(c.header, c.data);
    WriteBytes(dir.File("lead.smp"), original);

    ConvertFile(dir.File("lead.smp"), kTypeSmp, dir.File("lead.wav"), kTypeWav);
    EXPECT_EQ(ReadBytes(dir.File("lead.wav")), c.Wav());
    const SndfileView view = ReadWithSndfile(dir.File("lead.wav"));
    EXPECT_EQ(view.channels, static_cast<int>(c.Channels()));
    EXPECT_EQ(view.frames, c.Frames());
    EXPECT_EQ(view.title, c.header.sampleName);
    if (c.header.flags & fixture::kSmpLoop) {
        EXPECT_EQ(view.loops, 1);
        EXPECT_EQ(view.mode, SF_LOOP_FORWARD);
        EXPECT_EQ(view.start, c.header.loopBegin);
        EXPECT_EQ(view.end, c.header.loopEnd);
    } else {
        EXPECT_EQ(view.loops, 0);
    }

    ConvertFile(dir.File("lead.wav"), kTypeWav, dir.File("back.smp"), kTypeSmp, true);
    // The DOS name follows the file, and an unnamed sample takes its file's
    // name; everything else is the original's.
    Bytes expected = original;
    fixture::PutText(expected, 1, std::string("back.smp\0\0\0\0", 12));
    if (c.header.sampleName.empty()) fixture::PutText(expected, 48, "back.smp");
    // A 16-bit .smp written here says the sign of its data.
    if (c.header.flags & fixture::kSmp16Bit)
        fixture::PutText(expected, 36, fixture::kSmpUnsignedTag);
    EXPECT_EQ(ReadBytes(dir.File("back.smp")), expected);
    EXPECT_TRUE(reporters.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Instruments, InstrumentRoundTrip, ::testing::ValuesIn(InstrumentCases()),
                         [](const auto& info) { return info.param.name; });

// A sampler's WAV: loop 1000-1999 in "smpl", -6 dB in "inst", "Lead" in INAM.
Bytes SamplerWav(const std::vector<fixture::SmplLoop>& loops, std::size_t frames = 3000) {
    return fixture::Riff({{"fmt ", fixture::FmtBody(fixture::Mono8(22050))},
                          {"data", PatternBytes(frames, 7)},
                          {"smpl", fixture::SmplBody(45351, loops)},
                          {"inst", fixture::InstBody(-6)},
                          {"LIST", fixture::InfoListBody("Lead")}});
}

TEST(WavInstrument, SmplInstAndInamBecomeTheSmpLoopVolumeAndNameAndComeBack) {
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("lead.wav"), SamplerWav({{0, 1000, 1999}}));
    ConvertFile(dir.File("lead.wav"), kTypeWav, dir.File("lead.smp"), kTypeSmp);
    const Bytes smp = ReadBytes(dir.File("lead.smp"));
    ASSERT_GE(smp.size(), 80u);
    EXPECT_EQ(smp[31], fixture::kSmpLoop);
    EXPECT_EQ(GetLE32(&smp[20]), 1000u);
    EXPECT_EQ(GetLE32(&smp[24]), 2000u);
    EXPECT_EQ(smp[28], 32);  // 64 at -6 dB
    EXPECT_EQ(Slice(smp, 48, 5), (Bytes{'L', 'e', 'a', 'd', 0}));

    ConvertFile(dir.File("lead.smp"), kTypeSmp, dir.File("back.wav"), kTypeWav);
    const SndfileView view = ReadWithSndfile(dir.File("back.wav"));
    EXPECT_EQ(view.start, 1000u);
    EXPECT_EQ(view.end, 2000u);  // libsndfile's count: dwEnd 1999 plus one
    EXPECT_EQ(view.title, "Lead");
    EXPECT_EQ(
        ReadBytes(dir.File("back.wav")),
        fixture::WrittenWav(fixture::Mono8(22050), PatternBytes(3000, 7),
                            {.loopBegin = 1000, .loopEnd = 2000, .volume = 32, .name = "Lead"}));
    EXPECT_TRUE(reporters.errors.empty());
}

// Where the loop lands in a .smp made from a WAV, for the "smpl" chunks
// that real files hold. Frames 3000; loops named as the chunk names them.
TEST(WavInstrument, LoopPointsAtTheEdges) {
    CapturingReporters reporters;
    TempDir dir;
    struct Case {
        const char* name;
        Bytes wav;
        std::optional<TSampleLoop> loop;
        std::optional<TSampleLoop> sustain = std::nullopt;
    };
    Bytes cutShort = SamplerWav({{0, 1000, 1999}});
    // The "smpl" chunk's size stays; its last loop field is gone, and the
    // chunks after it are not found.
    cutShort.resize(cutShort.size() - fixture::ChunkBytes({"inst", fixture::InstBody(-6)}).size() -
                    fixture::ChunkBytes({"LIST", fixture::InfoListBody("Lead")}).size() - 4);
    const Case cases[] = {
        {"EndIsTheLastFrame", SamplerWav({{0, 1000, 2999}}), TSampleLoop{1000, 3000}},
        {"EndBeyondTheSampleIsCut", SamplerWav({{0, 1000, 5000}}), TSampleLoop{1000, 3000}},
        {"BeginAtTheEndIsNoLoop", SamplerWav({{0, 1000, 999}}), std::nullopt},
        {"BeginBeyondTheSampleIsNoLoop", SamplerWav({{0, 3000, 3500}}), std::nullopt},
        {"NoLoops", SamplerWav({}), std::nullopt},
        // As OpenMPT and Schism Tracker write them: the sustain loop first.
        {"TwoLoopsAreTheSustainLoopThenTheLoop", SamplerWav({{1, 100, 199}, {0, 1000, 1999}}),
         TSampleLoop{1000, 2000}, TSampleLoop{100, 200, TLoopKind::kPingPong}},
        {"ThreeLoopsTheFirstTwoCount",
         SamplerWav({{0, 100, 199}, {2, 1000, 1999}, {0, 2000, 2999}}),
         TSampleLoop{1000, 2000, TLoopKind::kBackward}, TSampleLoop{100, 200}},
        {"PingPongIsKeptAsSuch", SamplerWav({{1, 1000, 1999}}),
         TSampleLoop{1000, 2000, TLoopKind::kPingPong}},
        {"CutShortIsNoLoop", cutShort, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("in.wav"), c.wav);
        TWAVFile wav(dir.File("in.wav"));
        ASSERT_EQ(wav.valid, 1);
        EXPECT_EQ(wav.description.loop, c.loop);
        EXPECT_EQ(wav.description.sustainLoop, c.sustain);
    }
    EXPECT_TRUE(reporters.errors.empty());
}

// What real files hold in their instrument chunks, and what a load makes of
// it: 3000 frames of 8-bit mono data, then the chunks of each case.
TEST(WavInstrument, ChunksAsRealFilesWriteThem) {
    CapturingReporters reporters;
    TempDir dir;
    Bytes noLoopsCounted = fixture::SmplBody(45351, {{0, 100, 199}});
    fixture::PutLE(noLoopsCounted, 28, 0, 4);  // cSampleLoops 0, a loop record after it
    const Bytes oddText =
        fixture::Cat({fixture::Text("INFO"),
                      fixture::ChunkBytes({"ISFT", Cat({fixture::Text("abcd"), Bytes{0}})}),
                      fixture::ChunkBytes({"INAM", Cat({fixture::Text("Lead"), Bytes{0}})})});
    const Bytes high(4, 0xC0);  // a byte that as a gain would be -64 dB
    // Every chunk counts, however many come before it.
    std::vector<fixture::Chunk> manyLists(9, {"LIST", fixture::Text("adtl")});
    manyLists.push_back({"smpl", fixture::SmplBody(45351, {{0, 100, 199}})});
    manyLists.push_back({"LIST", fixture::InfoListBody("Last")});
    struct Case {
        const char* name;
        std::vector<fixture::Chunk> chunks;
        std::optional<TSampleLoop> loop;
        std::uint8_t volume;
        std::string sampleName;
    };
    const Case cases[] = {
        {"dwEnd 0xFFFFFFFF runs to the end",
         {{"smpl", fixture::SmplBody(45351, {{0, 10, 0xFFFFFFFF}})}},
         TSampleLoop{10, 3000},
         64,
         ""},
        {"no loops counted is no loop", {{"smpl", noLoopsCounted}}, std::nullopt, 64, ""},
        {"INFO text of odd length before INAM", {{"LIST", oddText}}, std::nullopt, 64, "Lead"},
        {"xtra 129 is 32", {{"xtra", fixture::XtraBody(129)}}, std::nullopt, 32, ""},
        {"xtra 130 is 33", {{"xtra", fixture::XtraBody(130)}}, std::nullopt, 33, ""},
        {"xtra 254 is 64", {{"xtra", fixture::XtraBody(254)}}, std::nullopt, 64, ""},
        {"xtra 300 is 64", {{"xtra", fixture::XtraBody(300)}}, std::nullopt, 64, ""},
        {"xtra beats inst",
         {{"inst", fixture::InstBody(-6)}, {"xtra", fixture::XtraBody(160)}},
         std::nullopt,
         40,
         ""},
        {"nine LIST chunks before smpl", manyLists, TSampleLoop{100, 200}, 64, "Last"},
        {"inst of two bytes holds no gain",
         {{"LIST", high}, {"inst", {60, 0}}, {std::string(high.begin(), high.end()), {}}},
         std::nullopt,
         64,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixture::Chunk> chunks = {{"fmt ", fixture::FmtBody(fixture::Mono8(22050))},
                                              {"data", PatternBytes(3000, 7)}};
        chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
        WriteBytes(dir.File("in.wav"), fixture::Riff(chunks));
        TWAVFile wav(dir.File("in.wav"));
        ASSERT_EQ(wav.valid, 1);
        EXPECT_EQ(wav.description.loop, c.loop);
        EXPECT_EQ(wav.description.volume, c.volume);
        EXPECT_EQ(wav.description.name, c.sampleName);
    }
    EXPECT_TRUE(reporters.errors.empty());
}

TEST(WavInstrument, WhatADestinationCannotHoldIsSaid) {
    TSampleDescription held = TSampleDescription::Mono8(8000);
    EXPECT_TRUE(ConversionNotes(held, kTypeSam).empty());
    held.loop = TSampleLoop{10, 20, TLoopKind::kPingPong};
    held.volume = 40;
    held.name = "Lead";
    EXPECT_EQ(ConversionNotes(held, kTypeSam),
              std::vector<std::string>{"dropped the loop (10 to 20), the volume 40 and the name "
                                       "\"Lead\": a .sam file holds no loop, volume or name"});
    EXPECT_EQ(ConversionNotes(held, kTypeSmp),
              std::vector<std::string>{"the ping-pong loop became a forward loop"});
    held.loop->kind = TLoopKind::kForward;
    EXPECT_TRUE(ConversionNotes(held, kTypeWav).empty());
}

// One sound as 16-bit data written unsigned (ScreamTracker 3) and signed
// (some trackers' writers): both load as the same samples.
TEST(SmpSign, SignedAndUnsignedSixteenBitDataLoadAsTheSameSound) {
    CapturingReporters reporters;
    TempDir dir;
    for (const InstrumentCase& c : InstrumentCases()) {
        if (c.Bits() != 16) continue;
        SCOPED_TRACE(c.name);
        Bytes signedData = c.data;
        for (std::size_t i = 1; i < signedData.size(); i += 2) signedData[i] ^= 0x80;
        WriteBytes(dir.File("unsigned.smp"), fixture::Smp(c.header, c.data));
        WriteBytes(dir.File("signed.smp"), fixture::Smp(c.header, signedData));
        for (const TNarrowTarget widest : {kNarrowStereo16, kNarrowMono8}) {
            TSMPFile fromUnsigned(dir.File("unsigned.smp"), 0, widest);
            TSMPFile fromSigned(dir.File("signed.smp"), 0, widest);
            ASSERT_EQ(fromUnsigned.valid & fromSigned.valid, 1);
            EXPECT_EQ(BufferBytes(*fromSigned.buffer), BufferBytes(*fromUnsigned.buffer));
            if (widest.bits == 16) {
                EXPECT_EQ(BufferBytes(*fromUnsigned.buffer), c.WavData());
            }
        }
    }
}

// The test's shortcut against the rule itself, both readings summed the
// long way, on near ties: steps within one half of the range, where the
// readings agree, and one or two steps across it whose distances from half
// the range add up to -1, 0 or 1, so that any step counted wrong flips the
// answer. Runs of every length up to a few vectors, split into two calls per
// channel, put the crossings in every lane, the tail and the seam.
std::vector<std::uint16_t> NearTieRun(std::mt19937& random, std::size_t count,
                                      const std::vector<std::pair<std::size_t, int>>& crossings) {
    const auto pick = [&random](int low, int high) {
        return static_cast<std::uint16_t>(low + static_cast<int>(random() % (high - low + 1)));
    };
    std::vector<std::uint16_t> words;
    bool upper = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto crossing = std::find_if(crossings.begin(), crossings.end(),
                                           [i](const auto& c) { return c.first == i + 1; });
        if (crossing == crossings.end()) {
            words.push_back(upper ? pick(32768, 65535) : pick(0, 32767));
            continue;
        }
        // This word and the next make a step of 32768 + e into the other half.
        const int e = crossing->second;
        const std::uint16_t before =
            upper ? pick(std::max(32768, 32768 + e), std::min(65535, 65535 + e))
                  : pick(std::max(0, -e), std::min(32767, 32767 - e));
        words.push_back(before);
        words.push_back(
            static_cast<std::uint16_t>(upper ? before - 32768 - e : before + 32768 + e));
        upper = !upper;
        ++i;
    }
    words.resize(count);
    return words;
}

TEST(SmpSign, TestAgreesWithSummingBothReadings) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t count = 4 + trial % 40;
        const int total = trial % 3 - 1;
        const int first = static_cast<int>(random() % 60001) - 30000;
        // One channel holds both crossings, or each holds one.
        const bool shared = trial % 2 == 0;
        const std::size_t at = 1 + random() % (count / 2 - 1);
        const std::size_t later = count / 2 + 1 + random() % (count - 1 - count / 2);
        std::vector<std::pair<std::size_t, int>> crossings[2];
        crossings[0] = {{at, first}};
        crossings[shared ? 0 : 1].push_back({shared ? later : at, total - first});

        TSMPSignTest sign;
        long long unsignedSum = 0, signedSum = 0;
        for (unsigned channel = 0; channel < 2; ++channel) {
            const std::vector<std::uint16_t> words = NearTieRun(random, count, crossings[channel]);
            std::vector<std::uint8_t> bytes;
            for (const std::uint16_t word : words) {
                bytes.push_back(static_cast<std::uint8_t>(word));
                bytes.push_back(static_cast<std::uint8_t>(word >> 8));
            }
            for (std::size_t i = 1; i < count; ++i) {
                unsignedSum += std::abs(words[i] - words[i - 1]);
                signedSum += std::abs(static_cast<std::int16_t>(words[i]) -
                                      static_cast<std::int16_t>(words[i - 1]));
            }
            const std::size_t split = random() % (count + 1);
            sign.AddRun(channel, bytes.data(), split);
            sign.AddRun(channel, bytes.data() + 2 * split, count - split);
        }
        ASSERT_EQ(unsignedSum - signedSum, 2 * total) << "trial " << trial;  // a near tie
        ASSERT_EQ(sign.Signed(), signedSum < unsignedSum) << "trial " << trial;
    }
}

// A module ripper's sample: marked "SCRI" but with the sample type byte.
TEST(SmpMarker, ScriWithTheSampleTypeIsAHeaderAndOtherTypesAreNot) {
    CapturingReporters reporters;
    TempDir dir;
    fixture::SmpHeader header;
    header.marker = "SCRI";
    header.sampleName = "ripped";
    header.c2Speed = 16574;
    const Bytes data = PatternBytes(500, 3);
    WriteBytes(dir.File("ripped.smp"), fixture::Smp(header, data));
    TSMPFile ripped(dir.File("ripped.smp"), 8000, kNarrowMono8, std::nullopt, AskQuestion);
    ASSERT_EQ(ripped.valid, 1);
    EXPECT_TRUE(reporters.questions.empty());
    EXPECT_EQ(ripped.description.rate, 16574u);
    EXPECT_EQ(ripped.description.name, "ripped");
    EXPECT_EQ(BufferBytes(*ripped.buffer), data);

    header.type = 2;  // an AdLib instrument: no sample header
    WriteBytes(dir.File("adlib.smp"), fixture::Smp(header, data));
    reporters.answers = {kAnswerNo};
    TSMPFile adlib(dir.File("adlib.smp"), 8000, kNarrowMono8, std::nullopt, AskQuestion);
    EXPECT_EQ(reporters.questions, std::vector<std::string>{dir.File("adlib.smp")});
}

}  // namespace
