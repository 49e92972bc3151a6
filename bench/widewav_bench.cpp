// Narrowing a large 16-bit stereo WAV to an 8-bit mono .smp (load through
// the decoder, convert, save) against its nearest peer, sox doing the same
// job to raw unsigned bytes, and against the limit for any job on that file:
// a streaming copy of it through one reused 1 MiB buffer (as `dd bs=1M`
// copies; the copy through a 64000-byte buffer, the peer once used, is shown
// beside it). The same job with dither and with normalising is held against
// the plain one; normalising also on a source at a quarter of full scale,
// whose gain is not unity, against the plain job on that source.
//
// Every measurement runs in a child process of its own (this program again
// with --child, or sox), interleaved, so each has its own peak resident set
// (ru_maxrss from wait4). Figures are medians over the repeats.
//
//   widewav_bench [--megabytes N] [--repeats N] [--dir DIR] [--sox PATH]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "platform/endian.h"
#include "sound/conversion/convert.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/sample/buffer.h"

namespace {

constexpr double kSoxGoal = 5.0;        // at least this many times faster than sox
constexpr double kCopyGoal = 1.5;       // at most this many times the streaming copy
constexpr double kDitherGoal = 1.5;     // dither: at most this many times plain
constexpr double kNormalizeGoal = 1.3;  // normalising: at most this many times plain
constexpr std::uint64_t kPeakSlack = 2u << 20;
constexpr std::uint32_t kRate = 44100;

// ---- child side -----------------------------------------------------------

void Narrow(const std::string& from, const std::string& to, TNarrowOptions options) {
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, kRate);
    purpose.options = options;
    const std::unique_ptr<TSampleFile> source = LoadSample(from, kTypeWav, purpose);
    if (!source->valid) Fail("the source did not load");
    TSMPFile destination;
    destination.SetName(to);
    destination.SetSampleName(from);
    ConvertSample(*source, destination);
    if (!destination.valid) Fail("the destination was not written");
}

int ChildMain(const std::string& job, const std::string& from, const std::string& to) {
    const auto start = std::chrono::steady_clock::now();
    if (job == "copy")
        StreamingCopy(from, to, kCopyBlock);
    else if (job == "copy-64000")
        StreamingCopy(from, to, kSegmentCopyBlock);
    else
        Narrow(from, to,
               {.dither = job == "dither",
                .normalize = job == "normalize" || job == "normalize-quiet"});
    std::printf("%.9f\n", Seconds(std::chrono::steady_clock::now() - start));
    return 0;
}

// ---- parent side ----------------------------------------------------------

// 16-bit stereo noise of `bytes` data bytes behind the canonical header.
void WriteSource(const std::string& path, std::uint32_t bytes) {
    const TPCMWaveFormat format{1, 2, kRate, kRate * 4, 4, 16};
    WriteNoiseFile(path, WavHeader(format.ToBytes(), bytes), bytes);
}

// The same noise at a quarter of full scale (-12 dB).
void WriteQuietSource(const std::string& path, std::uint32_t bytes) {
    WriteSource(path, bytes);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path);
    std::vector<std::uint8_t> block(1 << 20);
    for (off_t at = 44; at < off_t{bytes} + 44;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), at);
        if (got <= 0) Fail("cannot read " + path);
        for (ssize_t i = 0; i + 1 < got; i += 2) {
            const auto value = static_cast<std::int16_t>(GetLE16(block.data() + i));
            PutLE16(block.data() + i, static_cast<std::uint16_t>(value / 4));
        }
        if (::pwrite(fd, block.data(), static_cast<std::size_t>(got), at) != got)
            Fail("cannot write " + path);
        at += got;
    }
    if (::close(fd) != 0) Fail("cannot write " + path);
}

int ParentMain(int argc, char** argv) {
    const TBenchOptions options =
        ParseBenchOptions(argc, argv, {}, {"sox"},
                          "widewav_bench [--megabytes N] [--repeats N] [--dir DIR] [--sox PATH]");
    const std::uint32_t megabytes = options.megabytes;
    const int repeats = options.repeats;
    const std::uint32_t bytes = options.Bytes();
    const std::string sox =
        options.values.contains("sox") ? options.values.at("sox") : "/usr/bin/sox";
    const std::filesystem::path dir = MakeBenchDirectory(options.base, "kestrelle-widewav");
    const std::string source = (dir / "source.wav").string();
    WriteSource(source, bytes);
    const std::string quiet = (dir / "quiet.wav").string();
    WriteQuietSource(quiet, bytes);
    const std::string self = SelfPath();
    const bool haveSox = ::access(sox.c_str(), X_OK) == 0;

    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, long> peakKiB;
    const std::map<std::string, std::vector<std::string>> jobs = {
        {"copy", {self, "--child", "copy", source, (dir / "out.copy").string()}},
        {"copy-64000", {self, "--child", "copy-64000", source, (dir / "out.copy").string()}},
        {"kestrelle", {self, "--child", "narrow", source, (dir / "out.smp").string()}},
        {"dither", {self, "--child", "dither", source, (dir / "dither.smp").string()}},
        {"normalize", {self, "--child", "normalize", source, (dir / "normalize.smp").string()}},
        {"quiet", {self, "--child", "narrow", quiet, (dir / "quiet.smp").string()}},
        {"normalize-quiet",
         {self, "--child", "normalize-quiet", quiet, (dir / "normalize-quiet.smp").string()}},
        {"sox",
         {sox, source, "-D", "-c", "1", "-b", "8", "-e", "unsigned", "-t", "raw",
          (dir / "out.raw").string()}},
    };
    for (int round = 0; round < repeats; ++round)
        for (const auto& [name, arguments] : jobs) {
            if (name == "sox" && !haveSox) continue;
            // A fresh destination each time: replacing a file also flushes
            // it to disk, which is not what is measured here.
            std::filesystem::remove(arguments.back());
            const TProcessRun sample = RunProcess(arguments);
            seconds[name].push_back(sample.seconds);
            peakKiB[name] = std::max(peakKiB[name], sample.peakKiB);
        }
    std::filesystem::remove_all(dir);

    const double copy = Median(seconds["copy"]);
    const double ours = Median(seconds["kestrelle"]);
    const double sourceMiB = (bytes + 44) / 1048576.0;
    std::printf("%u MiB 16-bit stereo WAV to 8-bit mono .smp, median of %d runs each\n", megabytes,
                repeats);
    std::printf("  streaming copy   %8.3f s  peak %7.1f MiB  (1 MiB blocks)\n", copy,
                peakKiB["copy"] / 1024.0);
    std::printf("  64000-byte copy  %8.3f s  peak %7.1f MiB  (%.2fx the 1 MiB copy)\n",
                Median(seconds["copy-64000"]), peakKiB["copy-64000"] / 1024.0,
                Median(seconds["copy-64000"]) / copy);
    std::printf("  kestrelle        %8.3f s  peak %7.1f MiB\n", ours,
                peakKiB["kestrelle"] / 1024.0);
    bool met = true;
    const double toCopy = ours / copy;
    std::printf("  vs copy          %8.2fx   goal <= %.2fx  %s  (%.2fx the 64000-byte copy)\n",
                toCopy, kCopyGoal, toCopy <= kCopyGoal ? "met" : "MISSED",
                ours / Median(seconds["copy-64000"]));
    met = met && toCopy <= kCopyGoal;
    if (haveSox) {
        const double theirs = Median(seconds["sox"]);
        std::printf("  sox              %8.3f s  peak %7.1f MiB\n", theirs,
                    peakKiB["sox"] / 1024.0);
        const double faster = theirs / ours;
        std::printf("  faster than sox  %8.2fx   goal >= %.2fx  %s\n", faster, kSoxGoal,
                    faster >= kSoxGoal ? "met" : "MISSED");
        met = met && faster >= kSoxGoal;
    } else {
        std::printf("  sox              not found at %s: no comparison\n", sox.c_str());
    }
    struct TOptionRow {
        const char* job;
        const char* label;
        const char* plain;
        double goal;
    };
    const TOptionRow optionRows[] = {
        {"dither", "--dither", "kestrelle", kDitherGoal},
        {"normalize", "--normalize", "kestrelle", kNormalizeGoal},
        {"normalize-quiet", "  quiet source", "quiet", kNormalizeGoal},
    };
    for (const TOptionRow& row : optionRows) {
        const double withOption = Median(seconds[row.job]);
        const double toPlain = withOption / Median(seconds[row.plain]);
        std::printf("  %-14s   %8.3f s  peak %7.1f MiB, %5.2fx plain  goal <= %.2fx  %s\n",
                    row.label, withOption, peakKiB[row.job] / 1024.0, toPlain, row.goal,
                    toPlain <= row.goal ? "met" : "MISSED");
        met = met && toPlain <= row.goal;
    }
    const double peakMiB = peakKiB["kestrelle"] / 1024.0;
    const double peakGoal = sourceMiB + kPeakSlack / 1048576.0;
    std::printf("  peak memory      %8.1f MiB goal <= %.1f MiB  %s\n", peakMiB, peakGoal,
                peakMiB <= peakGoal ? "met" : "MISSED");
    met = met && peakMiB <= peakGoal;
    // Goals are reported, not enforced: a loaded machine must not fail a run.
    (void)met;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return ChildMain(argv[2], argv[3], argv[4]);
    return ParentMain(argc, argv);
}
