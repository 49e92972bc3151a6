// Every edit on the way through the real program, into each format and back
// to a WAV, read by libsndfile and by sox as the independent readers: the
// rate, channels and frames, the loop, the volume (the "inst" gain) and the
// name each format holds, and the data where an edit chooses them.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "clirun.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

namespace {

constexpr int kFrames = 2000;
constexpr std::uint32_t kRate = 22050;

// The source: 16-bit stereo, the right channel half the left, a loop from
// 300 to 1500, volume 48, named "Lead".
int Left(int frame) { return (frame * 37 % 4000 - 2000) * 8; }
int Right(int frame) { return Left(frame) / 2; }

Bytes SourceWav() {
    std::vector<int> values;
    for (int i = 0; i < kFrames; ++i) {
        values.push_back(Left(i));
        values.push_back(Right(i));
    }
    return fixture::WrittenWav(fixture::Pcm(kRate, 16, 2), fixture::Pcm16(values),
                               {.loopBegin = 300, .loopEnd = 1500, .volume = 48, .name = "Lead"});
}

// What libsndfile and sox read of a WAV.
struct TReadBack {
    int rate = 0;
    int channels = 0;
    long frames = 0;
    std::optional<std::pair<unsigned, unsigned>> loop;  // begin, the frame after the end
    // The volume's two chunks as the test reads them itself (libsndfile
    // reads neither): the "inst" gain in dB and the "xtra" volume (0 to 256).
    std::optional<int> gain;
    std::optional<int> xtraVolume;
    std::string title;
    int soxRate = 0;
    int soxChannels = 0;
    long soxSamples = 0;
    std::vector<int> data;  // as sox gives it in 16 bits, interleaved
};

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
        ::pclose(pipe);
    }
    return out;
}

TReadBack ReadBack(const std::string& path) {
    TReadBack back;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) return back;
    back.rate = info.samplerate;
    back.channels = info.channels;
    back.frames = info.frames;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
        instrument.loop_count > 0)
        back.loop = {instrument.loops[0].start, instrument.loops[0].end};
    if (const char* title = sf_get_string(file, SF_STR_TITLE)) back.title = title;
    sf_close(file);

    const Bytes bytes = ReadBytes(path);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const std::uint32_t size = fixture::GetLE(bytes, at + 4, 4);
        if (id == "inst" && size >= 3) back.gain = static_cast<std::int8_t>(bytes[at + 10]);
        if (id == "xtra" && size >= 8) back.xtraVolume = fixture::GetLE(bytes, at + 14, 2);
        at += 8 + size + (size & 1);
    }

    back.soxRate = std::atoi(Shell("soxi -r '" + path + "'").c_str());
    back.soxChannels = std::atoi(Shell("soxi -c '" + path + "'").c_str());
    back.soxSamples = std::atol(Shell("soxi -s '" + path + "'").c_str());
    const std::string raw = path + ".raw";
    Shell("sox '" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    const Bytes samples = ReadBytes(raw);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        back.data.push_back(static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8));
    return back;
}

// One edit, and the sample it makes as a 16-bit WAV would hold it.
struct TEditRow {
    const char* name;
    std::string option;
    std::uint32_t rate = kRate;
    long frames = kFrames;
    std::optional<std::pair<unsigned, unsigned>> loop = std::pair{300u, 1500u};
    int volume = 48;
    std::string title = "Lead";
    int firstFrame = 0;  // where the data start in the source
    int channel = -1;    // the channel taken, -1 for both
    bool checkData = false;
};

// A destination format, as the round trip meets it.
struct TFormat {
    const char* extension;
    const char* keep;  // options for the way in
    bool wide;         // 16 bits and stereo kept
    bool instrument;   // loop, volume and name kept
    bool rateKept;
};

// The value sox reads back of frame `frame` in the channel `which` (0 or 1,
// or the mix in a mono file made of both).
int Expected(const TEditRow& row, const TFormat& format, int frame, int which) {
    const int source = row.firstFrame + frame;
    const int channel = row.channel >= 0 ? row.channel : which;
    int value = channel == 0 ? Left(source) : Right(source);
    if (!format.wide && row.channel < 0) value = (Left(source) + Right(source)) / 2;
    if (format.wide) return value;
    // Narrowed to 8 bits, rounded half up, as a conversion narrows.
    return static_cast<int>(std::floor(value / 256.0 + 0.5)) * 256;
}

TEST(CliEdits, EveryEditThroughEveryFormatAndBack) {
    const TEditRow rows[] = {
        {"Loop", "--loop 100:900", kRate, kFrames, std::pair{100u, 900u}},
        {"LoopInSeconds", "--loop 0.01s:", kRate, kFrames, std::pair{221u, 2000u}},
        {"LoopRemoved", "--loop none", kRate, kFrames, std::nullopt},
        {"Volume", "--volume 20", kRate, kFrames, std::pair{300u, 1500u}, 20},
        {"Name", "--name Bell", kRate, kFrames, std::pair{300u, 1500u}, 48, "Bell"},
        {"Retune", "--retune 8363", 8363},
        {"Resample", "--resample 11025", 11025, kFrames / 2, std::pair{150u, 750u}},
        {"Trim", "--trim 200:1200", kRate, 1000, std::pair{100u, 1000u}, 48, "Lead", 200, -1, true},
        {"Left", "--channel left", kRate, kFrames, std::pair{300u, 1500u}, 48, "Lead", 0, 0, true},
        {"RightOfATrim", "--channel right --trim 1000:", kRate, 1000, std::pair{0u, 500u}, 48,
         "Lead", 1000, 1, true},
    };
    const TFormat formats[] = {
        {"wav", "", true, true, true},
        {"smp", "", false, true, true},
        {"smp", "--keep-format", true, true, true},
        {"sam", "", false, false, false},
    };
    TempDir dir;
    WriteBytes(dir.File("source.wav"), SourceWav());
    for (const TEditRow& row : rows) {
        for (const TFormat& format : formats) {
            SCOPED_TRACE(std::string(row.name) + " into ." + format.extension + " " + format.keep);
            const std::string out = std::string("out.") + format.extension;
            std::string said;
            ASSERT_EQ(
                RunCli(dir, "convert " + row.option + " " + format.keep + " source.wav -o " + out,
                       &said),
                0)
                << said;
            std::string back = out;
            if (std::string(format.extension) != "wav") {
                back = "back.wav";
                ASSERT_EQ(RunCli(dir, "convert --rate 8000 " + out + " -o back.wav", &said), 0)
                    << said;
            }
            const TReadBack read = ReadBack(dir.File(back));
            const int channels = format.wide && row.channel < 0 ? 2 : 1;
            const int rate = format.rateKept ? static_cast<int>(row.rate) : 8000;
            EXPECT_EQ(read.rate, rate);
            EXPECT_EQ(read.soxRate, rate);
            EXPECT_EQ(read.channels, channels);
            EXPECT_EQ(read.soxChannels, channels);
            EXPECT_EQ(read.frames, row.frames);
            EXPECT_EQ(read.soxSamples, row.frames);
            if (format.instrument) {
                EXPECT_EQ(read.loop, row.loop);
                EXPECT_EQ(read.gain, std::lround(20 * std::log10(row.volume / 64.0)));
                EXPECT_EQ(read.xtraVolume, row.volume * 4);
                EXPECT_EQ(read.title, row.title);
            } else {
                EXPECT_EQ(read.loop, std::nullopt);
                EXPECT_EQ(read.title, "");
            }
            if (!row.checkData) continue;
            ASSERT_EQ(read.data.size(), static_cast<std::size_t>(row.frames * channels));
            for (int frame = 0; frame < row.frames; ++frame)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(read.data[frame * channels + c], Expected(row, format, frame, c))
                        << "frame " << frame << " channel " << c;
        }
    }
}

// What each edit did beyond its word, as -v says it, and the slips refused
// before anything is written.
TEST(CliEdits, VerboseNotesAndRefusals) {
    TempDir dir;
    WriteBytes(dir.File("source.wav"), SourceWav());
    std::string said;
    ASSERT_EQ(RunCli(dir, "convert -v --trim 1000:5000 source.wav -o cut.smp", &said), 0);
    EXPECT_EQ(said,
              "source.wav -> cut.smp (narrowed 16-bit stereo to 8-bit mono; --trim 1000:5000 ends "
              "at the sample's end, frame 2000; the loop 300 to 1500 moved to 0 to 500 by "
              "--trim)\n");
    ASSERT_EQ(RunCli(dir, "convert -v --volume 10 --loop 10:20 source.wav -o x.sam", &said), 0);
    EXPECT_NE(said.find("dropped the loop (10 to 20), the volume 10 and the name \"Lead\""),
              std::string::npos)
        << said;
    // A file the trim leaves nothing of fails alone, and nothing is written.
    EXPECT_EQ(RunCli(dir, "convert --trim 3000: source.wav -o none.smp", &said), 1);
    EXPECT_NE(said.find("Error writing file none.smp: --trim leaves no frame of its 2000"),
              std::string::npos)
        << said;
    EXPECT_FALSE(FileExists(dir.File("none.smp")));
    const char* refused[] = {
        "--loop 500:100",   "--loop 5",     "--trim x:",    "--volume 65",
        "--channel middle", "--resample 0", "--retune 1.5", "--loop 1.5:2",
    };
    for (const char* option : refused) {
        SCOPED_TRACE(option);
        EXPECT_EQ(RunCli(dir, std::string("convert ") + option + " source.wav -o r.smp", &said), 2)
            << said;
        EXPECT_FALSE(FileExists(dir.File("r.smp")));
    }
    // With an edit a file of the destination's own type is converted too.
    ASSERT_EQ(RunCli(dir, "convert --name Other source.wav -o other.wav", &said), 0) << said;
    EXPECT_EQ(ReadBack(dir.File("other.wav")).title, "Other");
}

}  // namespace
