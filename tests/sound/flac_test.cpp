// FLAC through libsndfile: the sound, and the instrument where trackers
// keep it ("riff" APPLICATION blocks, the LOOPSTART/LOOPLENGTH and TITLE
// comments); damaged metadata; what the writer makes, read back by
// libsndfile and sox.
#include "sound/formats/flac.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "sound/sample/errors.h"
#include "support/fixtures.h"
#include "support/flacfixtures.h"
#include "support/testsupport.h"

namespace {

using namespace fixture;

// Frames are interleaved. Each channel has its own step per frame (0.01 for the first, 0.014 for
// the second), so swapped or doubled channels would show. The result depends only on the
// arguments, so a test may call it again instead of keeping the values.
std::vector<short> Sweep(std::size_t frames, unsigned channels, int bits) {
    std::vector<short> values;
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const double v = 0.8 * std::sin(static_cast<double>(i) * (0.01 + 0.004 * c));
            // With 8 bits the values are rounded to multiples of 256: a peak of 0.8 gives 26213.6
            // / 256 = 102.4, thus 102 * 256 = 26112. The low byte is then zero, and going to 8
            // bits and back loses nothing.
            const int step = bits == 8 ? 256 : 1;
            values.push_back(static_cast<short>(std::lround(v * 32767 / step) * step));
        }
    return values;
}

// A FLAC of `values` written by libsndfile, the independent encoder.
Bytes SndfileFlac(const TempDir& dir, const std::vector<short>& values, unsigned channels, int bits,
                  int rate = 22050) {
    // The name is the same for each call, so a later call in the same directory replaces the file.
    // Callers work on the returned bytes.
    const std::string path = dir.File("made.flac");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_FLAC | (bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the way out after a failed
    // open is written by hand.
    if (out == nullptr) return {};
    // libsndfile counts frames here, not values: 140002 values in two channels are 70001 frames.
    sf_writef_short(out, values.data(), static_cast<sf_count_t>(values.size() / channels));
    sf_close(out);
    return ReadBytes(path);
}

// The buffer's form of 16-bit values: 8-bit data unsigned bytes.
Bytes Held(const std::vector<short>& values, int bits) {
    std::vector<int> ints(values.begin(), values.end());
    if (bits == 16) return Pcm16(ints);
    // Exact for what Sweep makes with 8 bits, as 26112 / 256 = 102; other values would be cut
    // towards zero. An 8-bit sweep may also be asked for with `bits` 16, to compare with a reader
    // that widens it.
    for (int& v : ints) v /= 256;
    return Pcm8(ints);
}

// The stereo 16-bit argument is the widest form the load may keep, not one it must produce: 16-bit
// stereo has to come through unnarrowed, and 8-bit or mono files have to stay as they are.
TEST(FlacLoad, DecodesLibsndfilesFlacKeepingEightBitsAsEightBits) {
    CapturingReporters reporters;
    TempDir dir;
    for (const int bits : {8, 16}) {
        for (const unsigned channels : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            // An odd frame count leaves a remainder with an even block or segment size, so the
            // tail is checked as well.
            const auto values = Sweep(70001, channels, bits);  // several FLAC blocks, segments
            WriteBytes(dir.File("a.flac"), SndfileFlac(dir, values, channels, bits));
            TFLACFile flac(dir.File("a.flac"), kNarrowStereo16);
            ASSERT_EQ(flac.valid, 1);
            EXPECT_EQ(flac.description.rate, 22050u);
            EXPECT_EQ(flac.description.channels, channels);
            EXPECT_EQ(flac.description.bits, bits);
            EXPECT_EQ(BufferBytes(*flac.buffer), Held(values, bits));
            EXPECT_TRUE(flac.outcome.notes.empty());
        }
    }
}

// ---- the instrument ----

struct InstrumentCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    // Put into the stream in this order, which lets a row place comments ahead of the riff blocks
    // that must still win.
    std::vector<Bytes> blocks;
    // The end is one past the last frame. A "smpl" record of 100 to 299 gives 100 to 300, and
    // LOOPSTART=10 with LOOPLENGTH=90 gives 10 + 90 = 100.
    std::optional<TSampleLoop> loop;
    // 64 is what a file that tells no volume loads with; an "xtra" volume of 128 comes out as 32.
    std::uint8_t volume;
    std::string sampleName;
};

// The rows expect comment keys to match in either case, a "riff" block to beat a comment wherever
// it stands, and a loop to be cut to the 1000 frames of the test's sample: 900 + 5000 would end at
// 5900 and ends at 1000.
const InstrumentCase kInstrumentCases[] = {
    {"RiffBlocksLikeAWavsChunks",
     {RiffBlock({"smpl", SmplBody(45351, {{0, 100, 299}})}), RiffBlock({"xtra", XtraBody(128)}),
      RiffBlock({"LIST", InfoListBody("Lead")})},
     TSampleLoop{100, 300, TLoopKind::kForward},
     32,
     "Lead"},
    {"CommentsWithoutRiffBlocks",
     {CommentsBlock({"title=Pad", "LOOPSTART=10", "LoopLength=90"})},
     TSampleLoop{10, 100, TLoopKind::kForward},
     64,
     "Pad"},
    {"RiffBlocksBeforeComments",
     {CommentsBlock({"TITLE=Other", "LOOPSTART=10", "LOOPLENGTH=90"}),
      RiffBlock({"smpl", SmplBody(45351, {{1, 200, 399}})}),
      RiffBlock({"LIST", InfoListBody("Lead")})},
     TSampleLoop{200, 400, TLoopKind::kPingPong},
     64,
     "Lead"},
    {"LoopPastTheEndIsCut",
     {CommentsBlock({"LOOPSTART=900", "LOOPLENGTH=5000"})},
     TSampleLoop{900, 1000, TLoopKind::kForward},
     64,
     ""},
    {"CommentsThatAreNoNumbersAreNoLoop",
     {CommentsBlock({"LOOPSTART=ten", "LOOPLENGTH=90", "LOOPSTART"})},
     std::nullopt,
     64,
     ""},
    {"ZeroLengthIsNoLoop", {CommentsBlock({"LOOPSTART=10", "LOOPLENGTH=0"})}, std::nullopt, 64, ""},
    {"OtherApplicationsArePassedOver",
     {FlacBlock(kFlacApplication, Cat({Text("ATCH"), Bytes(20, 7)})),
      FlacBlock(kFlacPadding, Bytes(100, 0))},
     std::nullopt,
     64,
     ""},
};

// GoogleTest finds this by the argument's type and prints the name for a parameter, where it would
// otherwise dump the object's bytes.
void PrintTo(const InstrumentCase& c, std::ostream* os) { *os << c.name; }

class FlacInstrument : public ::testing::TestWithParam<InstrumentCase> {};

// The sound is the same for each row, and its check at the end shows that the added blocks, which
// move the audio frames further into the file, do not disturb decoding.
TEST_P(FlacInstrument, ComesFromRiffBlocksElseComments) {
    const InstrumentCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    const Bytes stream = SndfileFlac(dir, Sweep(1000, 1, 8), 1, 8);
    WriteBytes(dir.File("i.flac"), WithMetadata(stream, c.blocks));
    TFLACFile flac(dir.File("i.flac"));
    ASSERT_EQ(flac.valid, 1);
    EXPECT_EQ(flac.description.loop, c.loop);
    EXPECT_EQ(flac.description.volume, c.volume);
    EXPECT_EQ(flac.description.name, c.sampleName);
    EXPECT_EQ(BufferBytes(*flac.buffer), Held(Sweep(1000, 1, 8), 8));
}

INSTANTIATE_TEST_SUITE_P(Instruments, FlacInstrument, ::testing::ValuesIn(kInstrumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files ----

struct DamageCase {
    // The later fields have defaults, so a row that gives a name and a damage alone expects a load
    // without failure and without notes.
    const char* name;
    // Of a 1000-frame 8-bit FLAC with one comments block after STREAMINFO.
    std::function<void(Bytes&)> damage;
    std::uint16_t code = 0;  // 0: loads
    const char* reason = "";
    // Compared only when the load succeeds, as `reason` is only when it fails.
    std::size_t notes = 0;
};

// "fLaC" (4), STREAMINFO (4 + 34), then the comments block at 42.
constexpr std::size_t kCommentsAt = 42;

// A metadata block starts with a byte holding a last-block bit and a seven-bit type, then a
// three-byte big-endian length. Erasing 38 bytes at 4 therefore takes out STREAMINFO whole (4 +
// 34), and 0xFF at 42 makes type 127. The byte at 46 is the low byte of the vendor text's
// little-endian length, which as 255 runs past the block.
const DamageCase kDamageCases[] = {
    {"NoMarker", [](Bytes& f) { f[0] = 'X'; }, kErrNotFormat, "no 'fLaC' marker"},
    {"Empty", [](Bytes& f) { f.clear(); }, kErrNotFormat, "no 'fLaC' marker"},
    {"AnId3TagBeforeTheStream",
     [](Bytes& f) {
         // A ten-byte ID3 header whose last four bytes give the size 20, then those 20 bytes: the
         // marker moves to offset 30.
         Insert(f, 0, Cat({Text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 20}, Bytes(20, 0)}));
     }},
    {"StreamInfoTooShort",
     [](Bytes& f) {
         // The low two bytes of the STREAMINFO length, which turn 34 into 20.
         f[6] = 0;
         f[7] = 20;
     },
     kErrNotFormat, "its STREAMINFO block is too short"},
    {"FirstBlockIsNoStreamInfo", [](Bytes& f) { Erase(f, 4, 38); }, kErrNotFormat,
     "no STREAMINFO block"},
    {"ABlockLyingAboutItsSizeEndsTheWalkWithANote",
     [](Bytes& f) {
         // The upper two of the three length bytes, so the block claims at least 0xFFFF00 =
         // 16776960 bytes, far more than the file has.
         f[kCommentsAt + 1] = 0xFF;
         f[kCommentsAt + 2] = 0xFF;
     },
     0, "", 1},
    {"ReservedBlockType", [](Bytes& f) { f[kCommentsAt] = 0xFF; }, kErrNotFormat,
     "a metadata block of the reserved type 127"},
    {"CommentLengthsBeyondTheirBlockArePassedOver", [](Bytes& f) { f[kCommentsAt + 4] = 0xFF; }},
    {"FramesCutShortGiveWhatIsThere", [](Bytes& f) { f.resize(f.size() - 200); }, 0, "", 1},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class FlacDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FlacDamage, LoadsWhatIsThereOrReportsItsCode) {
    const DamageCase& c = GetParam();
    CapturingReporters reporters;
    TempDir dir;
    Bytes file = WithMetadata(SndfileFlac(dir, Sweep(1000, 1, 8), 1, 8),
                              {CommentsBlock({"TITLE=x", "LOOPSTART=1", "LOOPLENGTH=5"})});
    c.damage(file);
    const std::string path = dir.File("damaged.flac");
    WriteBytes(path, file);
    // Counted after the file is written and just before the load, so a difference later comes from
    // the load.
    const std::size_t openBefore = OpenFileCount();
    TFLACFile flac(path);
    const std::vector<ReportedFailure> errors = FailuresOf(flac.outcome);
    if (c.code != 0) {
        EXPECT_EQ(OpenFileCount(), openBefore);  // closed on every way out
        EXPECT_EQ(flac.valid, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        if (*c.reason != '\0') {
            EXPECT_EQ(errors[0].reason, c.reason);
        }
        // The checks below read the buffer, which a failed load need not have.
        return;
    }
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(flac.valid, 1);
    EXPECT_EQ(flac.outcome.notes.size(), c.notes);
    const Bytes whole = Held(Sweep(1000, 1, 8), 8);
    // Has to come before the count of open files, because reading the buffer to its end is what
    // lets the file go.
    const Bytes got = BufferBytes(*flac.buffer);
    // The buffer was a view of the file, which goes once it is read whole.
    EXPECT_EQ(OpenFileCount(), openBefore);
    // Damage may shorten the sound but not change the frames that do come. The size is checked
    // first to keep the slice within `whole`.
    ASSERT_LE(got.size(), whole.size());
    EXPECT_EQ(got, Slice(whole, 0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, FlacDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the writer ----

TSampleDescription Lead(std::uint16_t channels, std::uint16_t bits) {
    TSampleDescription description;
    description.rate = 32000;
    description.channels = channels;
    description.bits = bits;
    description.loop = TSampleLoop{200, 700, TLoopKind::kForward};
    description.volume = 40;
    description.name = "Lead";
    return description;
}

// `data` must already have the channels and bits that `description` states. A second call in the
// same directory replaces the file of the first.
std::string Saved(const TempDir& dir, const Bytes& data, const TSampleDescription& description) {
    TFLACFile flac;
    flac.SetName(dir.File("written.flac"));
    flac.SetData(NewBuffer(data), description);
    flac.Save();
    EXPECT_EQ(flac.valid, 1);
    return flac.name;
}

TEST(FlacSave, LibsndfileSoxAndOurLoadReadTheSoundBackWithTheInstrument) {
    CapturingReporters reporters;
    TempDir dir;
    for (const std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const auto values = Sweep(100003, 2, bits);
        const Bytes data = Held(values, bits);
        const std::string path = Saved(dir, data, Lead(2, bits));

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 32000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, 100003);
        std::vector<short> read(values.size());
        // Reading as shorts puts 8-bit samples in the high byte, so 102 comes back as 26112 and
        // the comparison with `values` holds for both depths.
        sf_readf_short(file, read.data(), info.frames);
        const char* title = sf_get_string(file, SF_STR_TITLE);
        EXPECT_STREQ(title != nullptr ? title : "", "Lead");
        sf_close(file);
        EXPECT_EQ(read, values);

        const std::string raw = dir.File("sox.raw");
        const std::string command = "sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0)
            << command << " (scripts/install-deps installs sox)";
        // sox is told to write signed 16-bit data whatever the file's depth, hence 16 here even in
        // the 8-bit pass.
        EXPECT_EQ(ReadBytes(raw), Held(values, 16));

        TFLACFile loaded(path, kNarrowStereo16);
        ASSERT_EQ(loaded.valid, 1);
        EXPECT_EQ(loaded.description, Lead(2, bits));
        EXPECT_EQ(BufferBytes(*loaded.buffer), data);
    }
}

// LOOPSTART and LOOPLENGTH by themselves give one forward loop, so this covers what they cannot
// carry: a second loop and a ping-pong kind.
TEST(FlacSave, BothLoopsWithTheirKindsComeBack) {
    CapturingReporters reporters;
    TempDir dir;
    TSampleDescription description = Lead(1, 16);
    description.loop->kind = TLoopKind::kPingPong;
    // Apart from the main loop in both range and kind, so that exchanging the two would fail the
    // comparison.
    description.sustainLoop = TSampleLoop{10, 90, TLoopKind::kForward};
    const std::string path = Saved(dir, Held(Sweep(1000, 1, 16), 16), description);
    TFLACFile loaded(path, kNarrowStereo16);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.description, description);
}

// No frames is still a valid sample: the load has to give a buffer of size 0, not a null one.
TEST(FlacSave, AnEmptySampleIsAStreamWithNoFrames) {
    CapturingReporters reporters;
    TempDir dir;
    TSampleDescription plain = TSampleDescription::Mono8(8000);
    const std::string path = Saved(dir, {}, plain);
    TFLACFile loaded(path);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.buffer->Size(), 0u);
}

TEST(FlacSave, ARateNoFlacFrameHoldsIsRefusedAndNothingWritten) {
    CapturingReporters reporters;
    TempDir dir;
    const auto mono16 = [](std::uint32_t rate) {
        TSampleDescription description = TSampleDescription::Mono8(rate);
        description.bits = 16;
        return description;
    };
    // A FLAC frame header can give a rate in Hz up to 65535, or in tens of Hz up to 655350. 65536
    // and 88026 are too large for the first and no multiple of ten, 655360 is one step past the
    // second, and 0 is no rate.
    const std::uint32_t rates[] = {0, 65536, 88026, 655360, 700000};
    for (const std::uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        TFLACFile flac;
        flac.SetName(dir.File("refused.flac"));
        flac.SetData(NewBuffer(Held(Sweep(1000, 1, 16), 16)), mono16(rate));
        flac.Save();
        EXPECT_EQ(flac.valid, 0);
        EXPECT_EQ(flac.outcome.Code(), kErrWrite);
        EXPECT_NE(flac.outcome.failure->reason.find("not " + std::to_string(rate) + " Hz"),
                  std::string::npos);
        // The name is used by no successful save here, so a file under it could only come from a
        // refused one.
        EXPECT_FALSE(FileExists(flac.name));
    }
    // The accepted edges: 65535 is the last in Hz, 88020 is 8802 tens, and 655350 is 65535 tens.
    for (const std::uint32_t rate : {1u, 65535u, 88020u, 655350u}) {
        SCOPED_TRACE(rate);
        const std::string path = Saved(dir, Held(Sweep(1000, 1, 16), 16), mono16(rate));
        TFLACFile loaded(path, kNarrowStereo16);
        ASSERT_EQ(loaded.valid, 1);
        EXPECT_EQ(loaded.description.rate, rate);
    }
}

TEST(FlacLoad, ReadsWhatSoxWrites) {
    CapturingReporters reporters;
    TempDir dir;
    const auto values = Sweep(5000, 2, 16);
    WriteBytes(dir.File("in.raw"), Held(values, 16));
    const std::string theirs = dir.File("sox.flac");
    // Raw data has no header, so rate, sign, depth, channels and byte order must all be told to
    // sox and match what Held wrote.
    const std::string command =
        "sox -t raw -r 44100 -e signed -b 16 -c 2 -L '" + dir.File("in.raw") + "' '" + theirs + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TFLACFile loaded(theirs, kNarrowStereo16);
    ASSERT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.description.rate, 44100u);
    EXPECT_EQ(BufferBytes(*loaded.buffer), Held(values, 16));
}

}  // namespace
