/*
 * Checks what can be told about a sample file without loading it whole: its description, and the
 * short stretch at its start from which the pitch is found. Each test writes a file into a
 * temporary directory and reads its description; the later ones pass that description on to the
 * reader of the start, so the two calls must come in this order. The results are compared with
 * hand-written values, with a full playback load of the same file, or with the known pitch of a
 * generated tone. Two tests use files of about 3 GiB to show that size does not matter.
 */
#include "sound/formats/sampleinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "sound/analysis/pitch.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/ifffixtures.h"
#include "support/testsupport.h"
#include "support/tones.h"

namespace {

using namespace fixture;

// The kinds that need no decoder; the decoded WAV kinds are described in
// widewav_test next to their loads.
TEST(SampleInfo, DescribesEachKindFromItsHeader) {
    CapturingReporters reporters;
    TempDir dir;
    SmpHeader wide;
    wide.flags = kSmpStereo | kSmp16Bit | kSmpLoop;
    wide.loopBegin = 10;
    wide.loopEnd = 90;
    // 96000 does not fit in 16 bits: a reader that took only the low word would report 30464.
    wide.c2Speed = 96000;
    wide.sampleName = "strings";
    wide.dosName = "STRINGS.SMP";
    wide.length = 100;  // 400 bytes declared, 300 there: 50 whole frames
    struct Case {
        const char* name;
        FileType kind;
        Bytes file;
        TSampleInfo expected;
    };
    // The expected values are written out by hand, not taken from a load, so an error shared by
    // the loader and the description cannot hide. One byte a frame makes frames and data length
    // both 151.
    TSampleInfo wav;
    wav.codec = "PCM", wav.channels = 1, wav.bits = 8, wav.frames = 151, wav.rate = 22050;
    wav.dataOffset = 44, wav.dataLength = 151, wav.declaredLength = 151, wav.asItStands = true;
    TSampleInfo smp;
    smp.codec = "PCM", smp.channels = 2, smp.bits = 16, smp.frames = 50, smp.rate = 96000;
    // The data length is what the file holds after the 80-byte header, the declared length what
    // the header claims: 100 frames of 4 bytes. The frames follow the smaller one, 300 / 4 = 75 at
    // first sight, but see the planar layout: only 50 are whole in both channels, as the right
    // channel starts 200 bytes in and has 100 bytes left.
    smp.dataOffset = 80, smp.dataLength = 300, smp.declaredLength = 400, smp.hasHeader = true;
    smp.flags = wide.flags, smp.stereo = smp.sixteenBit = smp.loop = true;
    smp.loopBegin = 10, smp.loopEnd = 90, smp.volume = 64, smp.c2Speed = 96000;
    smp.sampleName = "strings", smp.dosName = "STRINGS.SMP";
    // Without a header the rate can only be the 8000 handed to the call, and the whole file counts
    // as data. The same expectation serves the headerless .smp and the .sam.
    TSampleInfo raw;
    raw.codec = "PCM", raw.channels = 1, raw.bits = 8, raw.frames = 300, raw.rate = 8000;
    raw.dataLength = raw.declaredLength = 300, raw.asItStands = true;
    const Case cases[] = {
        {"Wav", kTypeWav, Mono8Wav(22050, PatternBytes(151)), wav},
        {"Smp16BitStereoLooped", kTypeSmp, Smp(wide, PatternBytes(300)), smp},
        {"SmpWithoutHeader", kTypeSmp, PatternBytes(300), raw},
        {"Sam", kTypeSam, PatternBytes(300), raw},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.file);
        TSampleInfo info;
        // The 8000 given here must lose to a rate found in a header, as the expected 22050 and
        // 96000 show.
        ASSERT_TRUE(ReadSampleInfo(path, c.kind, 8000, info)) << c.name;
        const TSampleInfo& e = c.expected;
        EXPECT_EQ(info.codec, e.codec) << c.name;
        EXPECT_EQ(info.channels, e.channels) << c.name;
        EXPECT_EQ(info.bits, e.bits) << c.name;
        EXPECT_EQ(info.frames, e.frames) << c.name;
        EXPECT_EQ(info.rate, e.rate) << c.name;
        // The duration follows from the other two numbers, for example 300 / 8000 = 0.0375 seconds
        // for the raw files.
        EXPECT_DOUBLE_EQ(info.seconds, static_cast<double>(e.frames) / e.rate) << c.name;
        EXPECT_EQ(info.dataOffset, e.dataOffset) << c.name;
        EXPECT_EQ(info.dataLength, e.dataLength) << c.name;
        EXPECT_EQ(info.declaredLength, e.declaredLength) << c.name;
        EXPECT_EQ(info.asItStands, e.asItStands) << c.name;
        EXPECT_EQ(info.hasHeader, e.hasHeader) << c.name;
        EXPECT_EQ(info.flags, e.flags) << c.name;
        EXPECT_EQ(info.stereo, e.stereo) << c.name;
        EXPECT_EQ(info.sixteenBit, e.sixteenBit) << c.name;
        EXPECT_EQ(info.loop, e.loop) << c.name;
        EXPECT_EQ(info.loopBegin, e.loopBegin) << c.name;
        EXPECT_EQ(info.loopEnd, e.loopEnd) << c.name;
        EXPECT_EQ(info.c2Speed, e.c2Speed) << c.name;
        EXPECT_EQ(info.sampleName, e.sampleName) << c.name;
        EXPECT_EQ(info.dosName, e.dosName) << c.name;
    }
    // Describing a file puts nothing to the user, not even the question that a headerless .smp
    // raises on loading.
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(reporters.questions.empty());
}

TEST(SampleInfo, RefusesWhatALoadRefusesWithItsCode) {
    TempDir dir;
    SmpHeader packed;
    packed.pack = 1;
    const struct {
        const char* name;
        FileType kind;
        Bytes file;
        std::uint16_t code;
    } cases[] = {
        {"PackedSmp", kTypeSmp, Smp(packed, PatternBytes(10)), kErrUnreadable},
        {"NoRiff", kTypeWav, PatternBytes(100), kErrNotWave},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.File(c.name), c.file);
        TSampleInfo info;
        const TSoundOutcome outcome = ReadSampleInfo(dir.File(c.name), c.kind, 0, info);
        EXPECT_EQ(outcome.Code(), c.code) << c.name;
        EXPECT_EQ(outcome.failure->fileName, dir.File(c.name)) << c.name;
    }
    TSampleInfo info;
    // This name was never written to the directory, so opening fails before any format is looked
    // at.
    EXPECT_EQ(ReadSampleInfo(dir.File("missing"), kTypeSam, 0, info).Code(), kErrOpen);
}

// A sample larger than any buffer (a sparse 3 GiB file) is described at once:
// nothing but the header is read.
TEST(SampleInfo, ReadsTheHeaderAloneOfAHugeFile) {
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("huge.wav");
    // 3221225472 bytes, beyond what a signed 32-bit length can hold.
    const std::uint32_t declared = 0xC0000000u;
    Bytes header = Mono8Wav(44100, {});
    // Offset 40 is the length field of the data chunk in a plain 44-byte WAV header. The file is
    // then stretched to match, so the declared length is really there and is not cut down.
    PutLE(header, 40, declared, 4);
    WriteBytes(path, header);
    std::filesystem::resize_file(path, 44 + std::uint64_t{declared});
    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeWav, 0, info));
    EXPECT_EQ(info.frames, declared);
    EXPECT_EQ(info.codec, "PCM");
}

// 16-bit samples of `values` in a .smp's planar form: all of the left
// channel's, then all of the right's, unsigned as ScreamTracker 3 writes them
// (or signed, as some other trackers do).
Bytes SmpPlanar16(const std::vector<float>& values, unsigned channels, bool asSigned) {
    // A channel's samples start at byte 2 * c and lie 2 * channels bytes apart: in stereo the
    // right channel's are at 2, 6, 10 and so on. Flipping the top bit of the high byte turns
    // signed into unsigned, so 0x0000 becomes 0x8000 and -32768 becomes 0.
    const Bytes interleaved = tones::Pcm16(values, channels);
    Bytes planar;
    for (unsigned c = 0; c < channels; ++c)
        for (std::size_t i = 2 * c; i + 1 < interleaved.size(); i += 2 * channels)
            planar.insert(planar.end(),
                          {interleaved[i],
                           static_cast<std::uint8_t>(interleaved[i + 1] ^ (asSigned ? 0 : 0x80))});
    return planar;
}

// What info hears the pitch from: the start of the sample, exactly as a
// playback load holds it (the same bytes, form and loop), so that it finds
// the very pitch that the whole loaded sample has, for each kind of file.
TEST(SampleInfo, TheStartOfASampleIsWhatAPlaybackLoadHoldsWithTheSamePitch) {
    CapturingReporters reporters;
    TempDir dir;
    constexpr std::uint32_t kRate =
        22000;  // 220 Hz: a period of 100 frames, loops of whole periods
    // Three seconds: more than the two that the pitch depends on.
    const std::vector<float> tone = tones::Tone(tones::Wave::kSawtooth, 220, kRate, 3.0, 0.5, 0.01);
    const Bytes pcm8 = tones::Pcm8(tone);
    SmpHeader looped;
    looped.flags = kSmpLoop;
    looped.c2Speed = kRate;
    // The loop spans 400 frames, four whole periods of the tone, so repeating it makes no jump in
    // the wave.
    looped.loopBegin = 1000;
    looped.loopEnd = 1400;
    SmpHeader stereo16;
    stereo16.flags = kSmpStereo | kSmp16Bit;
    stereo16.c2Speed = kRate;
    SmpHeader mono16 = stereo16;
    mono16.flags = kSmp16Bit;
    std::vector<int> ints(tone.size());
    // Full scale becomes 8000000, just inside the 24-bit limit of 8388607. The shifts below bring
    // it to 31250 for 16 bits and 122 for 8 bits, so the integer forms all hold the same wave.
    for (std::size_t i = 0; i < tone.size(); ++i) ints[i] = static_cast<int>(tone[i] * 8000000);
    std::vector<double> doubles(tone.begin(), tone.end());
    std::vector<int> ints16(tone.size()), ints8(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) {
        ints16[i] = ints[i] >> 8;
        ints8[i] = ints[i] >> 16;
    }
    Vhdr svxHeader;
    svxHeader.oneShot = static_cast<std::uint32_t>(tone.size());
    svxHeader.rate = kRate;
    const struct {
        const char* name;
        FileType kind;
        Bytes file;
    } cases[] = {
        {"Sam", kTypeSam, Sam(pcm8)},
        {"SmpWithoutHeader", kTypeSmp, pcm8},
        {"SmpLooped", kTypeSmp, Smp(looped, pcm8)},
        {"Smp16BitStereoUnsigned", kTypeSmp, Smp(stereo16, SmpPlanar16(tone, 2, false))},
        {"Smp16BitSigned", kTypeSmp, Smp(mono16, SmpPlanar16(tone, 1, true))},
        {"Wav8Bit", kTypeWav, Mono8Wav(kRate, pcm8)},
        {"Wav16BitStereoLooped", kTypeWav,
         WrittenWav(Pcm(kRate, 16, 2), tones::Pcm16(tone, 2), {2000, 2300, 64, ""})},
        {"Wav24BitDecoded", kTypeWav, Wav(Pcm(kRate, 24, 1), Pcm24(ints))},
        {"WavFloatDecoded", kTypeWav, Wav(Float(kRate, 32, 1), Float32(doubles))},
        {"Aiff16Bit", kTypeAiff, Aiff(1, 16, kRate, Pcm16BE(ints16))},
        {"Aiff24BitDecoded", kTypeAiff, Aiff(1, 24, kRate, Pcm24BE(ints))},
        {"8svx", kType8svx, Svx("8SVX", svxHeader, Pcm8Signed(ints8))},
        {"SampleVision", kTypeSmp, SampleVision("saw", ints16, kRate)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.file);
        // The rate given equals the tone's own, so the kinds that store no rate are described
        // correctly too.
        TLoadPurpose purpose = TLoadPurpose::Playback(kRate);
        purpose.ask = [](const TXSound&) { return kAnswerAlways; };  // the headerless .smp loads
        const auto loaded = LoadSample(path, c.kind, purpose);
        ASSERT_TRUE(loaded && loaded->valid);
        TSampleInfo info;
        // The description read here tells ReadSampleStart how to read the file, so it has to
        // succeed first.
        ASSERT_TRUE(ReadSampleInfo(path, c.kind, kRate, info));
        TSampleStart start;
        ASSERT_TRUE(ReadSampleStart(path, info, PitchFrames(kRate), start));

        const TSampleDescription& whole = loaded->description;
        EXPECT_EQ(start.description.rate, whole.rate);
        EXPECT_EQ(start.description.channels, whole.channels);
        EXPECT_EQ(start.description.bits, whole.bits);
        EXPECT_EQ(start.description.loop, whole.loop);
        const Bytes wholeBytes = BufferBytes(*loaded->buffer);
        const Bytes startBytes = BufferBytes(*start.buffer);
        // The exact size is checked apart from the contents, because the comparison below covers
        // only as many bytes as the start holds and would pass for one that is too short.
        EXPECT_EQ(startBytes.size(), PitchFrames(kRate) * whole.BytesPerFrame());
        EXPECT_TRUE(std::equal(startBytes.begin(), startBytes.end(), wholeBytes.begin()));
        const std::optional<TPitch> heard = FindPitch(*start.buffer, start.description);
        const std::optional<TPitch> played = FindPitch(*loaded->buffer, whole);
        ASSERT_TRUE(heard && played);
        // Equal bytes and an equal form must give exactly the same number, so no tolerance is
        // allowed here. The next check ties it to the real tone, in case both results are wrong
        // alike.
        EXPECT_EQ(heard->hz, played->hz);
        EXPECT_NEAR(heard->hz, 220, 0.1);
    }
    EXPECT_TRUE(reporters.errors.empty());
    EXPECT_TRUE(reporters.questions.empty());
}

// A sample larger than any buffer can still be heard: only its start is read.
TEST(SampleInfo, TheStartOfAHugeSampleIsReadAlone) {
    CapturingReporters reporters;
    TempDir dir;
    const std::string path = dir.File("huge.sam");
    WriteBytes(path, Sam(tones::Pcm8(tones::Tone(tones::Wave::kSine, 440, 8000, 3.0))));
    // The shift is done in 64 bits, since 3 << 30 overflows a 32-bit int. The part added after the
    // three seconds of tone reads as zeros.
    std::filesystem::resize_file(path, std::uint64_t{3} << 30);
    TSampleInfo info;
    ASSERT_TRUE(ReadSampleInfo(path, kTypeSam, 8000, info));
    TSampleStart start;
    ASSERT_TRUE(ReadSampleStart(path, info, PitchFrames(8000), start));
    // One byte a frame at 8000 Hz: 16000 bytes are two seconds, all within the tone that was
    // written.
    EXPECT_EQ(start.buffer->Size(), 16000);
    const std::optional<TPitch> pitch = FindPitch(*start.buffer, start.description);
    ASSERT_TRUE(pitch);
    EXPECT_EQ(pitch->note, "A4");
    EXPECT_TRUE(reporters.errors.empty());
}

}  // namespace
