// Impulse Tracker samples (.its): every storage the header names (through the
// IT sample reader the module reader uses), both loops with their kinds,
// damaged files, and what the writer makes, read back by our load and, as a
// WAV, by libsndfile.
#include "sound/formats/its.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <optional>

#include "sound/conversion/convert.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/modules.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Interleaved frames, in the range of `bits`.
std::vector<int> Values(std::size_t frames, unsigned channels, bool sixteenBit) {
    // The remainder keeps the values in -scale..scale, so -128 or -32768 never occurs. At 8 bits
    // the first two are 13 - 127 = -114 and 7932 % 255 - 127 = -100. The longest list here, 140000
    // values, keeps the product near 1.1 billion, within a 32-bit long.
    std::vector<int> values;
    const int scale = sixteenBit ? 32767 : 127;
    for (std::size_t i = 0; i < frames * channels; ++i)
        values.push_back(static_cast<int>((static_cast<long>(i) * 7919 + 13) % (2 * scale + 1)) -
                         scale);
    return values;
}

// The bytes a loaded buffer should hold: signed PCM at the given width, whatever storage the file
// used.
Bytes Held(const std::vector<int>& values, bool sixteenBit) {
    return sixteenBit ? Pcm16(values) : Pcm8(values);
}

// `name` also ends the test's name, where GoogleTest takes only letters, digits and underscores
// and wants no name twice.
struct StorageCase {
    const char* name;
    ItSample sample;
};

// Storage other than plain gets 40000 frames, more than one compressed block per channel: 32768 +
// 7232 samples at 8 bits, 16384 + 16384 + 7232 at 16.
ItSample Sample(bool sixteenBit, bool stereo, ItStorage storage = ItStorage::kPlain) {
    ItSample sample;
    sample.sixteenBit = sixteenBit;
    sample.stereo = stereo;
    sample.storage = storage;
    sample.values = Values(storage == ItStorage::kPlain ? 3000 : 40000, stereo ? 2 : 1, sixteenBit);
    return sample;
}

// Works on its own copy, so a table entry can start from Sample and change a field in one
// expression.
ItSample With(ItSample sample, const std::function<void(ItSample&)>& change) {
    change(sample);
    return sample;
}

// ADPCM stores each sample as one of 16 steps from the one before, so its case brings a walk made
// for that in place of the numbers from Values. The odd count, 5001, leaves half of the last byte
// unused.
const StorageCase kStorageCases[] = {
    {"Signed8", Sample(false, false)},
    {"Unsigned8", With(Sample(false, false), [](ItSample& s) { s.isSigned = false; })},
    {"Signed16Stereo", Sample(true, true)},
    {"Unsigned16", With(Sample(true, false), [](ItSample& s) { s.isSigned = false; })},
    {"Delta16", With(Sample(true, false), [](ItSample& s) { s.delta = true; })},
    {"BigEndian16", With(Sample(true, true), [](ItSample& s) { s.bigEndian = true; })},
    {"It214Eight", Sample(false, false, ItStorage::kIt214)},
    {"It214SixteenStereo", Sample(true, true, ItStorage::kIt214)},
    {"It215Eight", Sample(false, true, ItStorage::kIt215)},
    {"It215Sixteen", Sample(true, false, ItStorage::kIt215)},
    {"Adpcm4", With(Sample(false, false, ItStorage::kAdpcm),
                    [](ItSample& s) { s.values = Adpcm4Walk(5001, 3); })},
};

// GoogleTest finds this through the argument's namespace and prints the case's name in place of a
// dump of its bytes.
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class ItsStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(ItsStorage, LoadsTheSamplesAsTheBufferHoldsThem) {
    const StorageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    WriteBytes(dir.File("a.its"), Its(c.sample));
    // Allowing 16-bit stereo keeps the load from narrowing these samples, so the buffer can be
    // compared at the file's own width and channels.
    TITSFile its(dir.File("a.its"), kNarrowStereo16);
    ASSERT_EQ(its.valid, 1);
    EXPECT_EQ(its.description.rate, 8363u);
    EXPECT_EQ(its.description.channels, c.sample.stereo ? 2 : 1);
    EXPECT_EQ(its.description.bits, c.sample.sixteenBit ? 16 : 8);
    EXPECT_EQ(BufferBytes(*its.buffer), Held(c.sample.values, c.sample.sixteenBit));
    EXPECT_TRUE(its.outcome.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Storages, ItsStorage, ::testing::ValuesIn(kStorageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ItsLoad, TheInstrumentAndAGlobalVolumeThatIsNotKept) {
    CapturingReporters reporters;
    TempDir dir;
    ItSample sample = Sample(true, true);
    sample.name = "Strings";
    sample.loop = ItLoop{100, 2000, false};
    sample.sustain = ItLoop{10, 500, true};
    sample.volume = 48;
    sample.globalVolume = 32;
    sample.c5Speed = 22050;
    WriteBytes(dir.File("i.its"), Its(sample));
    // Without a second argument the load narrows to 8-bit mono, although the file is 16-bit
    // stereo. Loop points count frames, so 100..2000 and 10..500 stay as they were.
    TITSFile its(dir.File("i.its"));
    ASSERT_EQ(its.valid, 1);
    EXPECT_TRUE(its.description.IsMono8());
    EXPECT_EQ(its.description.rate, 22050u);
    EXPECT_EQ(its.description.loop, (TSampleLoop{100, 2000, TLoopKind::kForward}));
    EXPECT_EQ(its.description.sustainLoop, (TSampleLoop{10, 500, TLoopKind::kPingPong}));
    EXPECT_EQ(its.description.volume, 48);
    EXPECT_EQ(its.description.name, "Strings");
    // Dropping the global volume is no failure: the load stays valid, and the single note says
    // what was lost.
    ASSERT_EQ(its.outcome.notes.size(), 1u);
    EXPECT_EQ(its.outcome.notes[0], "its global volume 32 (of 64) is not kept");
}

// ---- damaged files ----

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;  // of a 3000-frame 8-bit .its
    std::uint16_t code = 0;              // 0: loads
    // The defaults describe an undamaged load, so an entry gives only what its damage changes.
    // Where `code` is not 0, `frames` and `notes` are not looked at.
    std::size_t frames = 3000;
    std::size_t notes = 0;
};

// The header takes 80 bytes, with flags at 18, the length at 48 and the data offset at 72; 3000
// bytes of sample follow. A cut to 1080 bytes thus leaves 1000 frames and a note. A cleared sample
// flag is a valid way to say "empty" and gets no note, while a data pointer past the end gives the
// same 0 frames with one.
const DamageCase kDamageCases[] = {
    {"NotMarked", [](Bytes& f) { f[0] = 'X'; }, kErrNotFormat},
    {"ShorterThanItsHeader", [](Bytes& f) { f.resize(79); }, kErrNotFormat},
    {"CutDataLoadWhatIsThereWithANote", [](Bytes& f) { f.resize(80 + 1000); }, 0, 1000, 1},
    {"DataPointerPastTheEnd", [](Bytes& f) { PutLE(f, 72, 0x7FFFFFFF, 4); }, 0, 0, 1},
    {"NoSampleFlagIsAnEmptySample", [](Bytes& f) { f[18] &= 0xFE; }, 0, 0, 0},
    {"LengthBeyondTheDataIsCut", [](Bytes& f) { PutLE(f, 48, 0xFFFFFFFF, 4); }, 0, 3000, 1},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ItsDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ItsDamage, LoadsWhatIsThereOrReportsItsCode) {
    const DamageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    const ItSample sample = Sample(false, false);
    Bytes file = Its(sample);
    c.damage(file);
    WriteBytes(dir.File("d.its"), file);
    TITSFile its(dir.File("d.its"));
    if (c.code != 0) {
        EXPECT_EQ(its.valid, 0);
        EXPECT_EQ(its.outcome.Code(), c.code);
        return;
    }
    ASSERT_EQ(its.valid, 1);
    // At 8-bit mono a frame is one byte, so `frames` also counts the bytes expected from the start
    // of the undamaged data.
    EXPECT_EQ(BufferBytes(*its.buffer), Slice(Held(sample.values, false), 0, c.frames));
    EXPECT_EQ(its.outcome.notes.size(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(Files, ItsDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A count of 3 puts the next block's count at offset 85, amid the first block's own packed bytes.
// The load still succeeds with fewer frames; the buffer is 8-bit mono, so its size in bytes can be
// held against the 40000 frames.
TEST(ItsLoad, CompressedBlocksTooShortForTheirSamplesEndTheSampleWithANote) {
    CapturingReporters reporters;
    TempDir dir;
    Bytes file = Its(Sample(false, false, ItStorage::kIt214));
    PutLE(file, 80, 3, 2);  // the first block's byte count: far too few
    WriteBytes(dir.File("b.its"), file);
    TITSFile its(dir.File("b.its"));
    ASSERT_EQ(its.valid, 1);
    EXPECT_LT(its.buffer->Size(), 40000u);
    EXPECT_FALSE(its.outcome.notes.empty());
}

// A block whose byte count lies whole in the file but whose bits end before
// its samples do is found by the load, which fails with what is wrong (the
// header alone counts the block's samples).
TEST(ItsLoad, ABlockWhoseBitsEndBeforeItsSamplesFailsTheLoad) {
    CapturingReporters reporters;
    TempDir dir;
    // 16-bit: held as it stands for 16-bit stereo, narrowed as it is read
    // for 8-bit mono.
    Bytes file = Its(Sample(true, false, ItStorage::kIt214));
    // The blocks start after the 80-byte header. 40000 samples at 16 bits make blocks of 16384,
    // 16384 and 7232, so this is the middle one.
    const std::size_t second = 80 + 2 + GetLE(file, 80, 2);
    // The count drops by two while the file keeps its length, so the shortage shows only when the
    // block's bits are unpacked.
    PutLE(file, second, GetLE(file, second, 2) - 2, 2);
    WriteBytes(dir.File("c.its"), file);
    for (const TNarrowTarget widest : {kNarrowMono8, kNarrowStereo16}) {
        TITSFile its(dir.File("c.its"), widest);
        EXPECT_EQ(its.valid, 0);
        EXPECT_EQ(its.outcome.Code(), kErrOpen);
        ASSERT_TRUE(its.outcome.failure);
        EXPECT_EQ(its.outcome.failure->reason,
                  "its compressed data break off in block 2 of a channel");
    }
}

// ---- the writer ----

TSampleDescription Strings(std::uint16_t channels, std::uint16_t bits) {
    // These values mirror `expected` in the header test below and have to change with it. The loop
    // kinds are the reverse of the load test's: here the main loop is the ping-pong one.
    TSampleDescription description;
    description.rate = 22050;
    description.channels = channels;
    description.bits = bits;
    description.loop = TSampleLoop{100, 2000, TLoopKind::kPingPong};
    description.sustainLoop = TSampleLoop{10, 500, TLoopKind::kForward};
    description.volume = 48;
    description.name = "Strings";
    return description;
}

// `description` must state the channels and bits that `data` really have. The check is an EXPECT
// because GoogleTest's ASSERT macros need a function that returns void.
std::string Saved(const TempDir& dir, const Bytes& data, const TSampleDescription& description) {
    TITSFile its;
    its.SetName(dir.File("strings.its"));
    its.SetData(NewBuffer(data), description);
    its.Save();
    EXPECT_EQ(its.valid, 1);
    return its.name;
}

// The fixture's writer serves as the reference: whole files are compared, so header and data must
// agree to the byte. `dosName` has to match the file name that Saved picks.
TEST(ItsSave, WritesTheHeaderAnImpulseTrackerSampleHasAndSignedData) {
    CapturingReporters reporters;
    TempDir dir;
    ItSample expected = Sample(true, true);
    expected.name = "Strings";
    expected.dosName = "strings.its";
    expected.loop = ItLoop{100, 2000, true};
    expected.sustain = ItLoop{10, 500, false};
    expected.volume = 48;
    expected.c5Speed = 22050;
    const std::string path = Saved(dir, Held(expected.values, true), Strings(2, 16));
    EXPECT_EQ(ReadBytes(path), Its(expected));
}

TEST(ItsSave, LoadGivesItBackAndAWavOfItIsWhatLibsndfileReads) {
    CapturingReporters reporters;
    TempDir dir;
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::vector<int> values = Values(70000, 2, bits == 16);  // across segment seams
        const Bytes data = Held(values, bits == 16);
        TSampleDescription description = Strings(2, bits);
        description.name = std::string(30, 'n');  // cut to 25
        const std::string path = Saved(dir, data, description);
        TITSFile loaded(path, kNarrowStereo16);
        ASSERT_EQ(loaded.valid, 1);
        // Only the file has the shortened name, so the expected description must be cut the same
        // way before the two can be equal.
        description.name.resize(kITSNameLength);
        EXPECT_EQ(loaded.description, description);
        EXPECT_EQ(BufferBytes(*loaded.buffer), data);

        TWAVFile wav;
        wav.SetName(dir.File("strings.wav"));
        ConvertSample(loaded, wav);
        ASSERT_EQ(wav.valid, 1);
        // libsndfile wants the format field zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(wav.name.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 22050);
        std::vector<short> read(values.size());
        // sf_readf_short counts frames, not single values, so 70000 of them fill the 140000
        // shorts.
        EXPECT_EQ(sf_readf_short(file, read.data(), info.frames), 70000);
        sf_close(file);
        // libsndfile widens an 8-bit sample into the upper byte of a short: the value -100 is read
        // as -25600.
        const int scale = bits == 16 ? 1 : 256;
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(read[i], values[i] * scale) << "sample " << i;
    }
}

}  // namespace
