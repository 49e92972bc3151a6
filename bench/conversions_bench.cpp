// The six conversions (load, convert, save) of one large file against the
// limit for that job: a streaming copy of the same file through one reused
// 1 MiB buffer (as `dd bs=1M` copies), inverting bit 7 on the way where the
// conversion does. The same copy through a 64000-byte buffer, the peer the
// figures were once held against, is measured beside it and shown as a
// second ratio.
//
// Every measurement runs in a fresh child process (this program started
// again with --child), the copies and the conversions interleaved, so each
// pays the same start-up, sees the same page cache and has its own peak
// resident set (ru_maxrss from wait4). Figures are medians over the repeats:
// wall-clock time, which the goal is judged on, and the CPU time (user and
// system) of the job, which a loaded machine disturbs less.
//
//   conversions_bench [--megabytes N] [--repeats N] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "platform/endian.h"
#include "sound/codecs/storedsamples.h"
#include "sound/conversion/convert.h"
#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

namespace {

constexpr double kRatioGoal = 1.1;
constexpr long kPeakGoalKiB = 64 << 10;  // a conversion streams: at most 64 MiB whatever the size
constexpr std::uint16_t kRate = 22050;

struct TJob {
    const char* name;
    const char* source;       // extension of the file read
    const char* destination;  // extension of the file written
    bool inverts;             // exactly one side is .sam
    bool counted = true;      // one of the six whose goals are judged
};

const std::vector<TJob>& Conversions() {
    static const std::vector<TJob> jobs = {
        {"sam->wav", "sam", "wav", true},
        {"smp->wav", "smp", "wav", false},
        {"sam->smp", "sam", "smp", true},
        {"wav->smp", "wav", "smp", false},
        {"wav->sam", "wav", "sam", true},
        {"smp->sam", "smp", "sam", true},
        // An instrument of 16-bit stereo, planar and unsigned in the .smp,
        // becomes an interleaved signed WAV of the same samples.
        {"smp16s->wav", "16s.smp", "wav", false, false},
    };
    return jobs;
}

// ---- child side -----------------------------------------------------------

template <typename Source, typename Destination, typename Convert>
void RunConversion(Source&& source, Destination& destination, const std::string& to,
                   Convert convert) {
    if (!source.valid) Fail("the source did not load");
    destination.SetName(to);
    convert(source, destination);
    if (!destination.valid) Fail("the destination was not written");
}

void Convert(const std::string& job, const std::string& from, const std::string& to) {
    if (job == "sam->wav") {
        TWAVFile out;
        RunConversion(TSAMFile(from), out, to,
                      [](TSAMFile& s, TWAVFile& d) { ConvertSAMToWAV(s, d, kRate); });
    } else if (job == "smp->wav") {
        TWAVFile out;
        RunConversion(TSMPFile(from, kRate), out, to, ConvertSMPToWAV);
    } else if (job == "sam->smp") {
        TSMPFile out;
        out.SetSampleName(from);
        RunConversion(TSAMFile(from), out, to,
                      [](TSAMFile& s, TSMPFile& d) { ConvertSAMToSMP(s, d, kRate); });
    } else if (job == "wav->smp") {
        TSMPFile out;
        out.SetSampleName(from);
        RunConversion(TWAVFile(from), out, to, ConvertWAVToSMP);
    } else if (job == "wav->sam") {
        TSAMFile out;
        RunConversion(TWAVFile(from), out, to, ConvertWAVToSAM);
    } else if (job == "smp16s->wav") {
        TWAVFile out;
        RunConversion(TSMPFile(from, kRate, kNarrowStereo16), out, to, ConvertSMPToWAV);
    } else if (job == "smp->sam") {
        TSAMFile out;
        RunConversion(TSMPFile(from, kRate), out, to, ConvertSMPToSAM);
    } else {
        Fail("unknown job " + job);
    }
}

double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs one job and prints its wall-clock and CPU time in seconds; the
// objects' destruction (the buffer freed) is part of it.
int ChildMain(const std::string& job, const std::string& from, const std::string& to) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (job.starts_with("copy")) {
        const bool inverting = job.ends_with("-inverting");
        const auto invert = [](std::uint8_t* bytes, std::size_t count) {
            InvertSignBits(bytes, static_cast<std::uint32_t>(count));
        };
        StreamingCopy(from, to, job.starts_with("copy-64000") ? kSegmentCopyBlock : kCopyBlock,
                      inverting ? invert : std::function<void(std::uint8_t*, std::size_t)>{},
                      job == "copy-fsync");
    } else {
        Convert(job, from, to);
    }
    const double wall = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("%.9f %.9f\n", wall, CpuSeconds() - cpuStart);
    return 0;
}

// ---- parent side ----------------------------------------------------------

struct TSample {
    double seconds;
    double cpuSeconds;
    long peakKiB;
};

TSample RunChild(const std::string& self, const std::string& job, const std::string& from,
                 const std::string& to) {
    const TProcessRun run = RunProcess({self, "--child", job, from, to});
    char* rest = nullptr;
    const double seconds = std::strtod(run.output.c_str(), &rest);
    return {seconds, std::strtod(rest, nullptr), run.peakKiB};
}

void WriteSources(const std::filesystem::path& dir, std::uint32_t bytes) {
    WriteNoiseFile((dir / "source.wav").string(),
                   WavHeader(TPCMWaveFormat::Mono8(kRate).ToBytes(), bytes), bytes);

    std::vector<std::uint8_t> smp(kSMPHeaderSize);
    smp[0] = 1;
    PutLE32(&smp[16], bytes);
    PutLE16(&smp[32], kRate);
    std::memcpy(&smp[76], "SCRS", 4);
    WriteNoiseFile((dir / "source.smp").string(), smp, bytes);

    WriteNoiseFile((dir / "source.sam").string(), {}, bytes);

    // Two slow tones rather than noise: the sign of 16-bit data is read from
    // how smoothly they run, as a real instrument's do.
    const std::uint32_t frames = bytes / 4;
    PutLE32(&smp[16], frames);
    smp[31] = smp_header::kFlagStereo | smp_header::kFlag16Bit;
    const int fd = ::open((dir / "source.16s.smp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, smp.data(), smp.size()) != static_cast<ssize_t>(smp.size()))
        Fail("cannot write the 16-bit source");
    std::vector<std::uint8_t> run(2 * 65536);
    for (unsigned channel = 0; channel < 2; ++channel) {
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t step = std::min<std::uint32_t>(65536, frames - done);
            for (std::uint32_t i = 0; i < step; ++i) {
                const double phase = (done + i) * (channel == 0 ? 0.01 : 0.013);
                PutLE16(&run[2 * i], static_cast<std::uint16_t>(32768 + 20000 * std::sin(phase)));
            }
            if (::write(fd, run.data(), 2 * step) != static_cast<ssize_t>(2 * step))
                Fail("cannot write the 16-bit source");
            done += step;
        }
    }
    if (::close(fd) != 0) Fail("cannot write the 16-bit source");
}

struct TFigures {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    long peakKiB = 0;  // the highest over the repeats
};

int ParentMain(int argc, char** argv) {
    TBenchOptions defaults;
    defaults.repeats = 7;
    const TBenchOptions options = ParseBenchOptions(
        argc, argv, defaults, {}, "conversions_bench [--megabytes N] [--repeats N] [--dir DIR]");
    const std::uint32_t megabytes = options.megabytes;
    const int repeats = options.repeats;
    const std::uint32_t bytes = options.Bytes();
    const std::filesystem::path dir = MakeBenchDirectory(options.base, "kestrelle-bench");
    WriteSources(dir, bytes);
    // Each job starts on a quiet disk: the write-back of what came before
    // (and, with online discard, the freeing of removed files) would
    // otherwise land in the middle of whichever job runs next.
    ::sync();
    const std::string self = SelfPath();

    std::vector<std::string> jobs = {"copy", "copy-inverting", "copy-fsync", "copy-64000",
                                     "copy-64000-inverting"};
    for (const TJob& job : Conversions()) jobs.push_back(job.name);
    auto sourceOf = [&](const std::string& job) {
        for (const TJob& c : Conversions())
            if (job == c.name) return (dir / (std::string("source.") + c.source)).string();
        return (dir / "source.sam").string();
    };
    auto destinationOf = [&](const std::string& job) {
        for (const TJob& c : Conversions())
            if (job == c.name) return (dir / (std::string("out.") + c.destination)).string();
        return (dir / "out.copy").string();
    };

    std::printf("conversions_bench: %u MiB file, %d repeats, files in %s\n", megabytes, repeats,
                dir.c_str());
    std::map<std::string, TFigures> figures;
    for (int round = 0; round < repeats; ++round) {
        for (const std::string& job : jobs) {
            const std::string to = destinationOf(job);
            const TSample sample = RunChild(self, job, sourceOf(job), to);
            std::filesystem::remove(to);
            ::sync();
            figures[job].seconds.push_back(sample.seconds);
            figures[job].cpuSeconds.push_back(sample.cpuSeconds);
            figures[job].peakKiB = std::max(figures[job].peakKiB, sample.peakKiB);
        }
    }
    std::filesystem::remove_all(dir);

    const double copy = Median(figures["copy"].seconds);
    const double copyInverting = Median(figures["copy-inverting"].seconds);
    const double copyCpu = Median(figures["copy"].cpuSeconds);
    const double copyInvertingCpu = Median(figures["copy-inverting"].cpuSeconds);
    const double segmentCopy = Median(figures["copy-64000"].seconds);
    const double segmentCopyInverting = Median(figures["copy-64000-inverting"].seconds);
    const long basePeak = figures["copy"].peakKiB;
    std::printf(
        "limit: streaming copy in 1 MiB blocks %.1f ms (CPU %.1f), inverting %.1f ms (CPU %.1f), "
        "with fsync %.1f ms; peak %ld KiB\n",
        copy * 1e3, copyCpu * 1e3, copyInverting * 1e3, copyInvertingCpu * 1e3,
        Median(figures["copy-fsync"].seconds) * 1e3, basePeak);
    std::printf(
        "beside it: in 64000-byte blocks %.1f ms (%.2f of the 1 MiB copy), inverting %.1f ms "
        "(%.2f)\n",
        segmentCopy * 1e3, segmentCopy / copy, segmentCopyInverting * 1e3,
        segmentCopyInverting / copyInverting);
    std::printf("%-11s %9s %6s %6s %8s %8s %9s   %10s %13s %5s\n", "conversion", "median ms",
                "ratio", "goal", "x 64000", "CPU ms", "CPU ratio", "peak KiB", "over copy KiB",
                "goal");
    bool allMet = true;
    for (const TJob& job : Conversions()) {
        const TFigures& f = figures[job.name];
        const double ratio = Median(f.seconds) / (job.inverts ? copyInverting : copy);
        const double segmentRatio =
            Median(f.seconds) / (job.inverts ? segmentCopyInverting : segmentCopy);
        const double cpuRatio = Median(f.cpuSeconds) / (job.inverts ? copyInvertingCpu : copyCpu);
        const long over = f.peakKiB - basePeak;
        const bool ratioMet = ratio <= kRatioGoal || !job.counted;
        const bool peakMet = f.peakKiB <= kPeakGoalKiB;
        allMet = allMet && ratioMet && peakMet;
        std::printf("%-11s %9.1f %6.2f %6s %8.2f %8.1f %9.2f   %10ld %13ld %5s\n", job.name,
                    Median(f.seconds) * 1e3, ratio, ratioMet ? "met" : "MISSED", segmentRatio,
                    Median(f.cpuSeconds) * 1e3, cpuRatio, f.peakKiB, over,
                    peakMet ? "met" : "MISSED");
    }
    std::printf(
        "goals: ratio <= %.2f against the 1 MiB copy (inverting where the conversion does) for "
        "the six 8-bit conversions; peak <= %ld KiB for all. %s\n",
        kRatioGoal, kPeakGoalKiB, allMet ? "All met." : "Some MISSED.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return ChildMain(argv[2], argv[3], argv[4]);
    return ParentMain(argc, argv);
}
