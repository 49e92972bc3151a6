// Taking every sample out of 1,000 modules of 200 KiB each, made here, into
// .smp files, in two sets:
//
// - the formats our own readers take: S3M, MOD, IT and XM in turn (8- and
//   16-bit, mono and stereo, plain, delta-coded and IT-compressed data of
//   noise), against the file-creation floor: the same files (names and
//   sizes) written with one open, write and close each. On most file systems
//   making a file costs more than its bytes, and an extraction writes ten
//   times as many files as there are modules. The goal is at most 1.5 times
//   the floor; `cp -r` of the modules is shown beside.
// - a format libxmp still reads (Composer 669), against a C program built
//   against libxmp-dev (xmp_peer.c) that loads each module once and writes
//   its samples as .smp files. The goal is at most 1.1 times it.
//
// The extraction is the one kestrelle-cli extract runs (commands/extract.h):
// each module's listing, the plan, then every sample read and written,
// narrowed to 8-bit mono where it is wider, in one process. Every job runs
// as a process of its own, interleaved, timed from start to end by this
// program, so each pays its own start-up; the figures are medians over the
// repeats.
//
//   modules_bench [--repeats N] [--dir DIR] [--modules N]
//   modules_bench --make FOLDER          (writes our formats' modules alone, for a profiler)
//   modules_bench --make-libxmp FOLDER   (the same for the Composer 669 set)
//   modules_bench --child FOLDER OUT/    (extracts them, as the timed job does)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "commands/extract.h"
#include "platform/endian.h"
#include "sound/modules/module.h"
#include "sound/sample/errors.h"

namespace {

constexpr double kFloorGoal = 1.5;  // our own readers, against the file-creation floor
constexpr double kPeerGoal = 1.1;   // libxmp's formats, against the C program
constexpr std::size_t kModuleBytes = 200 * 1024;

using Bytes = std::vector<std::uint8_t>;

void Noise(Bytes& out, std::size_t count, std::mt19937& random) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(random()));
}

void PadTo16(Bytes& out) { out.resize((out.size() + 15) / 16 * 16, 0); }

// An S3M of ten samples whose data fill the module to kModuleBytes: 8-bit
// and 16-bit, mono and stereo in turn.
Bytes S3mModule(std::mt19937& random) {
    constexpr unsigned kSamples = 10;
    Bytes out(96, 0);
    std::memcpy(&out[0], "bench", 5);
    out[28] = 0x1A;
    out[29] = 16;
    PutLE16(&out[32], 2);
    PutLE16(&out[34], kSamples);
    PutLE16(&out[36], 0);
    out[42] = 2;
    std::memcpy(&out[44], "SCRM", 4);
    out.push_back(0);
    out.push_back(255);
    const std::size_t table = out.size();
    out.resize(out.size() + 2 * kSamples, 0);
    PadTo16(out);
    std::vector<std::size_t> records;
    for (unsigned i = 0; i < kSamples; ++i) {
        PutLE16(&out[table + 2 * i], static_cast<std::uint16_t>(out.size() / 16));
        records.push_back(out.size());
        out.resize(out.size() + 80, 0);
    }
    const std::size_t dataBytes = (kModuleBytes - out.size()) / kSamples / 16 * 16;
    for (unsigned i = 0; i < kSamples; ++i) {
        std::uint8_t* record = &out[records[i]];
        const std::uint8_t flags = static_cast<std::uint8_t>((i % 4) * 2);  // stereo, 16-bit
        const unsigned frameBytes = ((flags & 2) ? 2 : 1) * ((flags & 4) ? 2 : 1);
        record[0] = 1;
        PutLE32(record + 16, static_cast<std::uint32_t>(dataBytes / frameBytes));
        record[28] = 64;
        record[31] = flags;
        PutLE32(record + 32, 8363);
        std::memcpy(record + 76, "SCRS", 4);
        const std::size_t paragraph = out.size() / 16;
        record[13] = static_cast<std::uint8_t>(paragraph >> 16);
        PutLE16(record + 14, static_cast<std::uint16_t>(paragraph));
        Noise(out, dataBytes, random);
    }
    return out;
}

// A MOD of 31 samples after four patterns, the samples filling the module.
Bytes ModModule(std::mt19937& random) {
    constexpr std::size_t kPatterns = 4;
    Bytes out(1084, 0);
    std::memcpy(&out[0], "bench", 5);
    const std::size_t sampleBytes = (kModuleBytes - 1084 - kPatterns * 1024) / 31 / 2 * 2;
    for (std::size_t i = 0; i < 31; ++i) {
        std::uint8_t* record = &out[20 + 30 * i];
        const std::size_t words = sampleBytes / 2;
        record[22] = static_cast<std::uint8_t>(words >> 8);
        record[23] = static_cast<std::uint8_t>(words);
        record[25] = 64;
        record[29] = 1;
    }
    out[950] = kPatterns;
    for (std::size_t i = 0; i < kPatterns; ++i) out[952 + i] = static_cast<std::uint8_t>(i);
    std::memcpy(&out[1080], "M.K.", 4);
    out.resize(out.size() + kPatterns * 1024, 0);
    Noise(out, sampleBytes * 31, random);
    return out;
}

// IT compression at its widest fields (9 or 17 bits a sample), in blocks of
// 0x8000 (0x4000) samples: the decoder's full work for every sample.
void ItCompressed(Bytes& out, const Bytes& values, bool sixteenBit) {
    const std::size_t width = sixteenBit ? 2 : 1;
    const std::size_t perBlock = sixteenBit ? 0x4000 : 0x8000;
    const unsigned fieldBits = sixteenBit ? 17 : 9;
    const std::uint32_t mask = sixteenBit ? 0xFFFF : 0xFF;
    const std::size_t samples = values.size() / width;
    for (std::size_t start = 0; start < samples; start += perBlock) {
        Bytes block;
        std::uint64_t bits = 0;
        unsigned held = 0;
        std::uint32_t previous = 0;
        for (std::size_t i = start; i < std::min(samples, start + perBlock); ++i) {
            const std::uint32_t value =
                sixteenBit ? GetLE16(&values[2 * i]) : std::uint32_t{values[i]};
            bits |= std::uint64_t{(value - previous) & mask} << held;
            held += fieldBits;
            previous = value;
            for (; held >= 8; held -= 8, bits >>= 8)
                block.push_back(static_cast<std::uint8_t>(bits));
        }
        if (held > 0) block.push_back(static_cast<std::uint8_t>(bits));
        out.push_back(static_cast<std::uint8_t>(block.size()));
        out.push_back(static_cast<std::uint8_t>(block.size() >> 8));
        out.insert(out.end(), block.begin(), block.end());
    }
}

// An IT of ten samples in turn 8-bit, 16-bit, stereo, compressed.
Bytes ItModule(std::mt19937& random) {
    constexpr unsigned kSamples = 10;
    Bytes out(0xC0, 0);
    std::memcpy(&out[0], "IMPMbench", 9);
    PutLE16(&out[0x20], 2);         // orders
    PutLE16(&out[0x24], kSamples);  // samples
    PutLE16(&out[0x28], 0x0214);
    PutLE16(&out[0x2A], 0x0214);
    out.push_back(0);
    out.push_back(255);
    const std::size_t table = out.size();
    out.resize(out.size() + 4 * kSamples + 4, 0);
    std::vector<std::size_t> headers;
    for (unsigned i = 0; i < kSamples; ++i) {
        PutLE32(&out[table + 4 * i], static_cast<std::uint32_t>(out.size()));
        headers.push_back(out.size());
        out.resize(out.size() + 80, 0);
    }
    const std::size_t dataBytes = (kModuleBytes - out.size()) / kSamples / 4 * 4;
    for (unsigned i = 0; i < kSamples; ++i) {
        std::uint8_t* header = &out[headers[i]];
        const bool sixteenBit = i % 2 == 1, stereo = i % 4 >= 2, compressed = i % 5 == 4;
        const std::size_t frameBytes = (sixteenBit ? 2 : 1) * (stereo ? 2 : 1);
        const std::size_t frames = dataBytes / frameBytes;
        std::memcpy(header, "IMPS", 4);
        header[17] = 64;
        header[18] = static_cast<std::uint8_t>(1 | (sixteenBit ? 2 : 0) | (stereo ? 4 : 0) |
                                               (compressed ? 8 : 0));
        header[19] = 64;
        header[46] = 1;  // signed
        PutLE32(header + 48, static_cast<std::uint32_t>(frames));
        PutLE32(header + 60, 22050);
        PutLE32(header + 72, static_cast<std::uint32_t>(out.size()));
        Bytes values;
        Noise(values, frames * frameBytes, random);
        if (!compressed) {
            out.insert(out.end(), values.begin(), values.end());
            continue;
        }
        const std::size_t channelBytes = values.size() / (stereo ? 2 : 1);
        for (std::size_t at = 0; at < values.size(); at += channelBytes)
            ItCompressed(out,
                         Bytes(values.begin() + static_cast<std::ptrdiff_t>(at),
                               values.begin() + static_cast<std::ptrdiff_t>(at + channelBytes)),
                         sixteenBit);
    }
    return out;
}

// An XM of two instruments of five samples each, delta-coded noise: 8-bit,
// 16-bit, stereo in turn.
Bytes XmModule(std::mt19937& random) {
    constexpr unsigned kInstruments = 2, kSamples = 5;
    Bytes out(60 + 276, 0);
    std::memcpy(&out[0], "Extended Module: bench", 22);
    out[37] = 0x1A;
    PutLE16(&out[58], 0x0104);
    PutLE32(&out[60], 276);
    PutLE16(&out[64], 1);
    PutLE16(&out[68], 4);             // channels
    PutLE16(&out[70], 0);             // patterns
    PutLE16(&out[72], kInstruments);  // instruments
    const std::size_t dataBytes =
        (kModuleBytes - out.size() - kInstruments * (263 + 40 * kSamples)) /
        (kInstruments * kSamples) / 4 * 4;
    for (unsigned i = 0; i < kInstruments; ++i) {
        const std::size_t at = out.size();
        out.resize(at + 263, 0);
        PutLE32(&out[at], 263);
        PutLE16(&out[at + 27], kSamples);
        PutLE32(&out[at + 29], 40);
        for (unsigned k = 0; k < kSamples; ++k) {
            std::uint8_t header[40] = {};
            PutLE32(header, static_cast<std::uint32_t>(dataBytes));
            header[12] = 64;
            header[14] =
                static_cast<std::uint8_t>((k % 2 == 1 ? 0x10 : 0) | (k % 4 >= 2 ? 0x20 : 0));
            header[15] = 128;
            out.insert(out.end(), header, header + 40);
        }
        Noise(out, dataBytes * kSamples, random);
    }
    return out;
}

// A Composer 669 of ten 8-bit samples after one empty pattern, for libxmp.
Bytes C669Module(std::mt19937& random) {
    constexpr unsigned kSamples = 10;
    Bytes out(497, 0);
    std::memcpy(&out[0], "ifbench", 7);
    out[110] = kSamples;
    out[111] = 1;  // patterns
    std::memset(&out[113], 0xFF, 128);
    out[113] = 0;
    std::memset(&out[241], 6, 128);
    std::memset(&out[369], 63, 128);
    const std::size_t dataBytes = (kModuleBytes - 497 - 25 * kSamples - 1536) / kSamples;
    for (unsigned i = 0; i < kSamples; ++i) {
        std::uint8_t record[25] = {};
        std::memcpy(record, "bench", 5);
        PutLE32(record + 13, static_cast<std::uint32_t>(dataBytes));
        PutLE32(record + 21, 0xFFFFF);  // no loop
        out.insert(out.end(), record, record + 25);
    }
    out.resize(out.size() + 1536, 0xFF);
    Noise(out, dataBytes * kSamples, random);
    return out;
}

enum class TModuleSet { kOurs, kLibxmp };

std::uint64_t WriteModules(const std::filesystem::path& folder, int count,
                           TModuleSet set = TModuleSet::kOurs) {
    std::mt19937 random(20);
    std::uint64_t moduleBytes = 0;
    std::filesystem::create_directories(folder);
    static const char* const kOurs[] = {"s3m", "mod", "it", "xm"};
    for (int i = 0; i < count; ++i) {
        const char* extension = set == TModuleSet::kLibxmp ? "669" : kOurs[i % 4];
        const Bytes module = set == TModuleSet::kLibxmp           ? C669Module(random)
                             : std::strcmp(extension, "s3m") == 0 ? S3mModule(random)
                             : std::strcmp(extension, "mod") == 0 ? ModModule(random)
                             : std::strcmp(extension, "it") == 0  ? ItModule(random)
                                                                  : XmModule(random);
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.%s", i, extension);
        FILE* file = std::fopen((folder / name).c_str(), "wb");
        if (file == nullptr ||
            std::fwrite(module.data(), 1, module.size(), file) != module.size() ||
            std::fclose(file) != 0)
            Fail("cannot write the modules");
        moduleBytes += module.size();
    }
    return moduleBytes;
}

// Extracts every sample of every module in `folder` into `out` as .smp
// files; prints how many were written.
int ChildMain(const std::string& folder, const std::string& out) {
    TExtractRequest request;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        request.modules.push_back(entry.path().string());
    request.folder = out;
    std::filesystem::create_directories(out);
    const TExtractPlan plan = PlanExtraction(request);
    if (plan.unreadableModules != 0 || !plan.damage.empty()) Fail("cannot read the modules");
    const TExtractTotals totals = RunExtraction(plan);
    if (totals.failed != 0) Fail("an extraction failed");
    std::printf("%u\n", totals.written);
    return 0;
}

// Writes the files that `list` names ("NAME SIZE" lines) into `out`, each with
// one open, write and close: the least that writing them can cost.
int BareMain(const std::string& list, const std::string& out) {
    std::filesystem::create_directories(out);
    FILE* names = std::fopen(list.c_str(), "r");
    if (names == nullptr) Fail("cannot read " + list);
    std::vector<std::uint8_t> bytes;
    char name[256];
    unsigned long long size = 0;
    while (std::fscanf(names, "%255s %llu", name, &size) == 2) {
        bytes.resize(size, 0x80);
        const int fd = ::open((out + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(size) ||
            ::close(fd) != 0)
            Fail("cannot write the bare files");
    }
    std::fclose(names);
    return 0;
}

// The names and sizes of the files in `folder`, as BareMain reads them.
void WriteList(const std::filesystem::path& folder, const std::filesystem::path& list) {
    FILE* out = std::fopen(list.c_str(), "w");
    if (out == nullptr) Fail("cannot write " + list.string());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::fprintf(out, "%s %llu\n", entry.path().filename().c_str(),
                     static_cast<unsigned long long>(entry.file_size()));
    std::fclose(out);
}

// One set's timed jobs: the extraction, and its peer.
struct TSetTimes {
    std::vector<double> extractions, peers;
    std::string printed;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return ChildMain(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return WriteModules(argv[2], 1000) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--make-libxmp") == 0)
        return WriteModules(argv[2], 1000, TModuleSet::kLibxmp) ? 0 : 1;
    TBenchOptions defaults;
    defaults.repeats = 7;
    const TBenchOptions options = ParseBenchOptions(
        argc, argv, defaults, {"modules"}, "modules_bench [--repeats N] [--dir DIR] [--modules N]");
    const int count =
        options.values.count("modules") ? std::atoi(options.values.at("modules").c_str()) : 1000;
    const std::filesystem::path work = MakeBenchDirectory(options.base, "kestrelle-modules");
    const std::filesystem::path ours = work / "ours";
    const std::filesystem::path theirs = work / "libxmp";
    const std::uint64_t total = WriteModules(ours, count, TModuleSet::kOurs);
    const std::uint64_t totalLibxmp = WriteModules(theirs, count, TModuleSet::kLibxmp);
    const std::string peer =
        (std::filesystem::path(SelfPath()).parent_path() / "xmp_peer").string();

    const std::filesystem::path extracted = work / "extracted";
    const std::filesystem::path bare = work / "bare";
    const std::filesystem::path copy = work / "copy";
    const std::filesystem::path list = work / "list";
    TSetTimes ownSet, libxmpSet;
    std::vector<double> copies;
    const auto fresh = [](const std::filesystem::path& folder) {
        std::filesystem::remove_all(folder);
        ::sync();
    };
    for (int i = 0; i < options.repeats; ++i) {
        fresh(extracted);
        const TProcessRun extraction =
            RunProcess({SelfPath(), "--child", ours.string(), extracted.string() + "/"});
        ownSet.extractions.push_back(extraction.seconds);
        ownSet.printed = extraction.output;
        if (i == 0) WriteList(extracted, list);
        fresh(bare);
        ownSet.peers.push_back(
            RunProcess({SelfPath(), "--bare", list.string(), bare.string()}).seconds);
        fresh(copy);
        copies.push_back(RunProcess({"cp", "-r", ours.string(), copy.string()}).seconds);

        fresh(extracted);
        const TProcessRun fromLibxmp =
            RunProcess({SelfPath(), "--child", theirs.string(), extracted.string() + "/"});
        libxmpSet.extractions.push_back(fromLibxmp.seconds);
        libxmpSet.printed = fromLibxmp.output;
        fresh(bare);
        std::filesystem::create_directories(bare);
        libxmpSet.peers.push_back(RunProcess({peer, theirs.string(), bare.string() + "/"}).seconds);
    }
    std::filesystem::remove_all(work);

    const double own = Median(ownSet.extractions);
    const double floor = Median(ownSet.peers);
    const double cp = Median(copies);
    const double fromLibxmp = Median(libxmpSet.extractions);
    const double peerTime = Median(libxmpSet.peers);
    const double ownRatio = own / floor;
    const double libxmpRatio = fromLibxmp / peerTime;
    std::printf(
        "modules_bench: %d modules of %zu KiB of each set (%.1f and %.1f MiB), %d repeats, in %s\n",
        count, kModuleBytes / 1024, total / 1048576.0, totalLibxmp / 1048576.0, options.repeats,
        options.base.c_str());
    std::printf("  samples written: %s (S3M, MOD, IT, XM) and %s (669)\n",
                ownSet.printed.substr(0, ownSet.printed.find('\n')).c_str(),
                libxmpSet.printed.substr(0, libxmpSet.printed.find('\n')).c_str());
    std::printf("%-44s %10s %8s %8s\n", "job", "median ms", "ratio", "goal");
    std::printf("%-44s %10.1f\n", "S3M/MOD/IT/XM: the same files written bare", floor * 1e3);
    std::printf("%-44s %10.1f %8.2f %8s   (%.2f times cp -r, %.1f ms)\n",
                "S3M/MOD/IT/XM: extract every sample to .smp", own * 1e3, ownRatio,
                ownRatio <= kFloorGoal ? "met" : "MISSED", own / cp, cp * 1e3);
    std::printf("%-44s %10.1f\n", "669: xmp_peer (libxmp, each module once)", peerTime * 1e3);
    std::printf("%-44s %10.1f %8.2f %8s\n", "669: extract every sample to .smp", fromLibxmp * 1e3,
                libxmpRatio, libxmpRatio <= kPeerGoal ? "met" : "MISSED");
    std::printf(
        "goals: our formats at most %.1f times the bare files; libxmp's at most %.1f times "
        "xmp_peer\n",
        kFloorGoal, kPeerGoal);
    return ownRatio <= kFloorGoal && libxmpRatio <= kPeerGoal ? 0 : 1;
}
