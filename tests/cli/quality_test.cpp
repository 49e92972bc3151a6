// --fit st3, --dither and --normalize through the real program: what
// ScreamTracker 3 loads whole, and the notes -v gives.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "clirun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

// A 440 Hz tone of `frames` 16-bit mono frames at `rate`, at `amplitude`,
// with a "smpl" loop over frames [begin, end).
Bytes ToneWav(std::uint32_t rate, std::uint32_t frames, int amplitude, std::uint32_t begin,
              std::uint32_t end) {
    std::vector<int> values;
    // The product starts from a double, so 440 * i / rate is never an integer division.
    for (std::uint32_t i = 0; i < frames; ++i)
        values.push_back(static_cast<int>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * i / rate))));
    // The loop end in a "smpl" chunk is inclusive, hence end - 1: a loop over [100, 9000) is
    // stored as 100 to 8999. The first argument of SmplBody is the sample period in nanoseconds,
    // 22675 at 44100 Hz.
    return fixture::Riff({{"fmt ", fixture::FmtBody(fixture::Pcm(rate, 16, 1))},
                          {"data", fixture::Pcm16(values)},
                          {"smpl", fixture::SmplBody(1000000000 / rate, {{0, begin, end - 1}})}});
}

// ReadSmp fills these by position, so the member order here and the order of its return list must
// change together.
struct Smp {
    std::uint32_t frames, loopBegin, loopEnd, c2Speed;
    std::uint8_t flags, volume;
};

Smp ReadSmp(const std::string& path) {
    const Bytes file = ReadBytes(path);
    EXPECT_GE(file.size(), 80u);
    // ASSERT_GE cannot be used in a function that returns a value, so a short file is recorded as
    // a failure and yields zeros instead of reads past its end.
    if (file.size() < 80) return {};
    return {fixture::GetLE(file, 16, 4),
            fixture::GetLE(file, 20, 4),
            fixture::GetLE(file, 24, 4),
            fixture::GetLE(file, 32, 4),
            file[31],
            file[28]};
}

TEST(CliFitST3, LongSampleIsResampledToFitWithItsPitchAndLoop) {
    TempDir dir;
    const std::uint32_t frames = 3 * 44100;
    WriteBytes(dir.File("long.wav"), ToneWav(44100, frames, 12000, 60000, 120000));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v --fit st3 long.wav -o long.smp", &said), 0);
    const Smp smp = ReadSmp(dir.File("long.smp"));
    EXPECT_LE(smp.frames, 64000u);
    EXPECT_EQ(ReadBytes(dir.File("long.smp")).size(), 80u + smp.frames);
    const double ratio = static_cast<double>(smp.frames) / frames;
    EXPECT_NEAR(smp.c2Speed, 44100 * ratio, 1.0);
    EXPECT_EQ(smp.flags, fixture::kSmpLoop);
    EXPECT_NEAR(smp.loopBegin, 60000 * ratio, 1.0);
    EXPECT_NEAR(smp.loopEnd, 120000 * ratio, 1.0);
    EXPECT_NE(
        said.find("resampled 44100 -> " + std::to_string(smp.c2Speed) + " Hz to fit 64,000 bytes"),
        std::string::npos)
        << said;
    // The tone is still A4 at the new C2 speed.
    std::string info;
    ASSERT_EQ(RunCli(dir, "info --pitch long.smp", &info), 0);
    EXPECT_NE(info.find("note:              A4"), std::string::npos) << info;
}

// A sample of any length fits: 48 Mi frames (three times the 16 Mi at which
// the fit once failed), read in pieces, at a peak far below the 48 MiB the
// sample itself takes. The peak is held against the same fit of a sample of
// 1 Mi frames run first, so that what the program takes whatever the size (a
// sanitizer's shadow memory among it) counts on both sides. (The files are
// sparse: silence.)
TEST(CliFitST3, ASampleOfAnyLengthFitsInBoundedMemory) {
    TempDir dir;
    const auto peakKiB = [] {
        // The largest of the processes this test has waited for.
        struct rusage usage {};
        EXPECT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        return usage.ru_maxrss;
    };
    WriteBytes(dir.File("small.sam"), {});
    ASSERT_EQ(::truncate(dir.File("small.sam").c_str(), off_t{1} << 20), 0);
    ASSERT_EQ(RunCli(dir, "convert --fit st3 --rate 44100 small.sam -o small.smp"), 0);
    const long smallPeak = peakKiB();

    constexpr off_t kFrames = off_t{48} << 20;
    WriteBytes(dir.File("huge.sam"), {});
    ASSERT_EQ(::truncate(dir.File("huge.sam").c_str(), kFrames), 0);
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v --fit st3 --rate 44100 huge.sam -o huge.smp", &said), 0)
        << said;
    const Smp smp = ReadSmp(dir.File("huge.smp"));
    EXPECT_EQ(smp.frames, 64000u);
    EXPECT_EQ(smp.c2Speed, 56u);  // 44100 × 64000 / 50331648 is 56.08
    const Bytes file = ReadBytes(dir.File("huge.smp"));
    EXPECT_EQ(Bytes(file.begin() + 80, file.end()), Bytes(64000, 128));
    EXPECT_LT(peakKiB() - smallPeak, 16 * 1024) << "KiB more at the peak than for 1 Mi frames";
}

TEST(CliFitST3, FastSampleGetsAC2SpeedScreamTracker3Plays) {
    TempDir dir;
    // The 9,600 frames fit as they are; what forces the resampling is the rate, as 96,000 lies
    // above 65,535. At that top speed about 6,553 frames remain.
    WriteBytes(dir.File("fast.wav"), ToneWav(96000, 9600, 12000, 100, 9000));
    ASSERT_EQ(RunCli(dir, "convert --fit st3 fast.wav -o fast.smp"), 0);
    const Smp smp = ReadSmp(dir.File("fast.smp"));
    EXPECT_LE(smp.c2Speed, 65535u);
    EXPECT_NEAR(smp.frames, 9600.0 * smp.c2Speed / 96000, 1.0);
}

// The resampled length, C2 speed and loop to the frame: the speed and the
// loop points scaled by the ratio and rounded to the nearest, and a C2
// speed of 65536, one above the limit, brought down.
TEST(CliFitST3, SpeedAndLoopAreScaledAndRoundedToTheNearest) {
    const struct {
        std::uint32_t frames, rate, begin, end;
        Smp fitted;
    } cases[] = {
        // 64000 / 100001 of 44100 is 28223.7; of 3, 1.92; of 99999, 63998.7.
        {100001, 44100, 3, 99999, {64000, 2, 63999, 28224, fixture::kSmpLoop, 64}},
        // 65535 / 65536 of 1000 frames is 999.98: 999 frames, and 65536 ×
        // 999 / 1000 is 65470.5; the loop's 500 × 0.999 is 499.5, rounded up.
        {1000, 65536, 500, 900, {999, 500, 899, 65470, fixture::kSmpLoop, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate));
        TempDir dir;
        WriteBytes(dir.File("in.wav"), ToneWav(c.rate, c.frames, 12000, c.begin, c.end));
        ASSERT_EQ(RunCli(dir, "convert --fit st3 in.wav -o out.smp"), 0);
        const Smp smp = ReadSmp(dir.File("out.smp"));
        EXPECT_EQ(smp.frames, c.fitted.frames);
        EXPECT_EQ(smp.c2Speed, c.fitted.c2Speed);
        EXPECT_EQ(smp.flags, c.fitted.flags);
        EXPECT_EQ(smp.loopBegin, c.fitted.loopBegin);
        EXPECT_EQ(smp.loopEnd, c.fitted.loopEnd);
        EXPECT_EQ(ReadBytes(dir.File("out.smp")).size(), 80u + c.fitted.frames);
    }
}

TEST(CliFitST3, SampleThatFitsIsTheFileAPlainConversionWrites) {
    TempDir dir;
    // Both 20,000 bytes and 22,050 Hz are within the limits, so the option has nothing to change.
    WriteBytes(dir.File("short.wav"), ToneWav(22050, 20000, 12000, 100, 19000));
    ASSERT_EQ(RunCli(dir, "convert --fit st3 short.wav -o fitted.smp"), 0);
    ASSERT_EQ(RunCli(dir, "convert short.wav -o plain.smp"), 0);
    EXPECT_EQ(ReadBytes(dir.File("fitted.smp")).size(), 80u + 20000u);
    // The DOS name differs with the file name; the rest is the same.
    Bytes fitted = ReadBytes(dir.File("fitted.smp")), plain = ReadBytes(dir.File("plain.smp"));
    fitted.erase(fitted.begin() + 1, fitted.begin() + 13);
    plain.erase(plain.begin() + 1, plain.begin() + 13);
    EXPECT_EQ(fitted, plain);
    // Other types and --keep-format are refused.
    EXPECT_EQ(RunCli(dir, "convert --fit st3 short.wav -o x.sam"), 2);
    EXPECT_EQ(RunCli(dir, "convert --fit st3 --keep-format short.wav -o x.smp"), 2);
    EXPECT_EQ(RunCli(dir, "convert --fit it short.wav -o x.smp"), 2);
}

TEST(CliQualityOptions, NormalizeGivesTheLevelBackInTheVolumeAndDitherRepeats) {
    TempDir dir;
    // -12 dBFS: a quarter of full scale.
    WriteBytes(dir.File("quiet.wav"), ToneWav(22050, 22050, 8192, 100, 20000));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v --normalize quiet.wav -o quiet.smp", &said), 0);
    // Raising the peak from 8192 to full scale is a gain of about 4, so the volume goes from 64
    // down to 64 / 4 = 16 and the sample plays as loud as before.
    EXPECT_EQ(ReadSmp(dir.File("quiet.smp")).volume, 16);
    EXPECT_NE(said.find("normalised"), std::string::npos) << said;
    ASSERT_EQ(RunCli(dir, "convert -v --normalize quiet.wav -o quiet.sam", &said), 0);
    EXPECT_NE(said.find("holds no volume"), std::string::npos) << said;

    ASSERT_EQ(RunCli(dir, "convert --dither quiet.wav -o a.smp"), 0);
    ASSERT_EQ(RunCli(dir, "convert --dither quiet.wav -o b.smp"), 0);
    ASSERT_EQ(RunCli(dir, "convert quiet.wav -o plain.smp"), 0);
    Bytes a = ReadBytes(dir.File("a.smp")), b = ReadBytes(dir.File("b.smp"));
    // With the DOS names cut out, the two dithered files must agree byte for byte, which rules out
    // noise that differs from run to run.
    a.erase(a.begin() + 1, a.begin() + 13);
    b.erase(b.begin() + 1, b.begin() + 13);
    EXPECT_EQ(a, b);
    EXPECT_NE(ReadBytes(dir.File("a.smp")), ReadBytes(dir.File("plain.smp")));
}

// A quiet sample at volume 1 cannot have its level given back (no volume
// goes below 1): -v says how much of it the volume gives back, not that it
// gives it back.
TEST(CliQualityOptions, NormalizeSaysWhenTheVolumeCannotGiveTheLevelBack) {
    TempDir dir;
    std::vector<int> quiet;
    for (int i = 0; i < 22050; ++i)
        quiet.push_back(static_cast<int>(std::lround(300 * std::sin(i * 0.1))));
    WriteBytes(dir.File("quiet.wav"),
               fixture::Riff({{"fmt ", fixture::FmtBody(fixture::Pcm(22050, 16, 1))},
                              {"data", fixture::Pcm16(quiet)},
                              {"xtra", fixture::XtraBody(4)}}));  // volume 1
    for (const std::string options : {"--normalize", "--normalize --fit st3"}) {
        SCOPED_TRACE(options);
        std::string said;
        ASSERT_EQ(RunCli(dir, "convert -v " + options + " quiet.wav -o quiet.smp", &said), 0);
        EXPECT_EQ(ReadSmp(dir.File("quiet.smp")).volume, 1);
        EXPECT_NE(said.find("normalised: level +40.7 dB, volume 1 gives back 0.0 dB of it"),
                  std::string::npos)
            << said;
    }
}

// --volume sets the volume the source plays at; normalising then gives its
// level back from that volume, whether or not the data are fitted too.
TEST(CliQualityOptions, NormalizeGivesTheLevelBackFromTheVolumeGiven) {
    TempDir dir;
    WriteBytes(dir.File("half.wav"), ToneWav(22050, 22050, 8192, 0, 100));
    for (const std::string options : {"--normalize", "--normalize --fit st3"}) {
        SCOPED_TRACE(options);
        std::string said;
        ASSERT_EQ(RunCli(dir, "convert -v --volume 32 " + options + " half.wav -o half.smp", &said),
                  0);
        EXPECT_EQ(ReadSmp(dir.File("half.smp")).volume, 8);
        EXPECT_NE(said.find("normalised: level +12.0 dB, volume 8 gives it back"),
                  std::string::npos)
            << said;
        std::filesystem::remove(dir.File("half.smp"));
    }
}

}  // namespace

namespace {

// -v says what each conversion loses: the bits and channels narrowed, the
// rate a .sam cannot hold, and what ScreamTracker 3 would not load of a
// .smp (until --fit st3 makes it fit); nothing for a file carried whole.
TEST(CliVerbose, SaysWhatEachConversionLoses) {
    TempDir dir;
    WriteBytes(dir.File("voice.wav"), ToneWav(16000, 1600, 8000, 0, 100));
    WriteBytes(dir.File("long.wav"), fixture::Mono8Wav(22050, PatternBytes(132380)));
    WriteBytes(dir.File("fast.wav"), fixture::Mono8Wav(96000, PatternBytes(1000)));
    WriteBytes(dir.File("plain.wav"), fixture::Mono8Wav(8000, PatternBytes(1000)));
    const struct {
        const char* args;
        const char* line;
    } cases[] = {
        {"voice.wav -o voice.sam",
         "voice.wav -> voice.sam (narrowed 16-bit mono to 8-bit mono; dropped the rate 16000 Hz: "
         "give --rate 16000 to read it back; dropped the loop (0 to 100): a .sam file holds no "
         "loop, volume or name)\n"},
        {"long.wav -o long.smp",
         "long.wav -> long.smp (ScreamTracker 3 loads at most 64,000 bytes of a sample, and this "
         "one has 132,380; --fit st3 makes it fit)\n"},
        {"fast.wav -o fast.smp",
         "fast.wav -> fast.smp (ScreamTracker 3 plays a C2 speed of at most 65535, and this one "
         "is 96000; --fit st3 makes it fit)\n"},
        {"plain.wav -o plain.smp", "plain.wav -> plain.smp\n"},
        {"--keep-format voice.wav -o voice.smp", "voice.wav -> voice.smp\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string said;
        ASSERT_EQ(RunCli(dir, std::string("convert -v ") + c.args, &said), 0);
        EXPECT_EQ(said, c.line);
    }
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v --fit st3 long.wav -o fit.smp", &said), 0);
    EXPECT_EQ(said.find("loads at most"), std::string::npos) << said;
}

}  // namespace

namespace {

// A sine of `frames` bytes at a few cycles per hundred frames: unsigned
// bytes (128 the zero line) as given, or with bit 7 flipped, signed.
Bytes SineBytes(std::size_t frames, bool signedBytes) {
    Bytes bytes;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<std::uint8_t>(
            128 + std::lround(100 * std::sin(2 * std::numbers::pi * 3 * i / 100.0)));
        bytes.push_back(signedBytes ? value ^ 0x80 : value);
    }
    return bytes;
}

// --unsigned reads and writes .sam bytes as they stand; data given as
// signed that read clearly better as unsigned are said to be so, whether or
// not -v is given, and noise or signed data are not.
TEST(CliUnsigned, RawBytesAsTheyStandAndANoteWhereTheSignReadsWrong) {
    TempDir dir;
    const Bytes sine = SineBytes(4000, false);
    WriteBytes(dir.File("unsigned.sam"), sine);
    WriteBytes(dir.File("signed.sam"), SineBytes(4000, true));
    WriteBytes(dir.File("noise.sam"), PatternBytes(4000, 9));
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert --unsigned --rate 8000 unsigned.sam -o a.wav", &said), 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadBytes(dir.File("a.wav")), fixture::Mono8Wav(8000, sine));
    ASSERT_EQ(RunCli(dir, "convert --unsigned a.wav -o back.sam", &said), 0);
    EXPECT_EQ(ReadBytes(dir.File("back.sam")), sine);

    ASSERT_EQ(RunCli(dir, "convert unsigned.sam -o b.wav", &said), 0);
    EXPECT_EQ(said,
              "kestrelle-cli: unsigned.sam reads as unsigned data, not the signed bytes of a .sam: "
              "give --unsigned if it holds them\n");
    for (const char* quiet : {"signed.sam", "noise.sam"}) {
        ASSERT_EQ(RunCli(dir, std::string("convert ") + quiet + " -o c.wav", &said), 0);
        EXPECT_EQ(said, "") << quiet;
    }
}

}  // namespace
