// Taking every sample out of 1,000 modules of 200 KiB each, made here (S3M
// and MOD in turn, 8- and 16-bit, mono and stereo, data of noise), into .smp
// files, against `cp -r` of their folder. The extraction is the one
// kestrelle-cli extract runs (commands/extract.h): each module's listing,
// the plan, then every sample read and written, narrowed to 8-bit mono where
// it is wider, in one process. The goal is at most 1.5 times cp -r.
//
// An extraction writes a file for every sample, twenty times as many files as
// the modules, and on most file systems making a file costs more than its
// bytes: so the run also times the floor, the same files (names and sizes)
// written with one open, write and close each, and prints the extraction
// against that too.
//
// Both jobs run as processes of their own, interleaved, timed from start to
// end by this program, so each pays its own start-up; the figure is the
// median over the repeats.
//
//   modules_bench [--repeats N] [--dir DIR] [--modules N]
//   modules_bench --make FOLDER          (writes the modules alone, for a profiler)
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

constexpr double kGoal = 1.5;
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

std::uint64_t WriteModules(const std::filesystem::path& folder, int count) {
    std::mt19937 random(20);
    std::uint64_t moduleBytes = 0;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const bool s3m = i % 2 == 0;
        const Bytes module = s3m ? S3mModule(random) : ModModule(random);
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.%s", i, s3m ? "s3m" : "mod");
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return ChildMain(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return WriteModules(argv[2], 1000) ? 0 : 1;
    TBenchOptions defaults;
    defaults.repeats = 7;
    const TBenchOptions options = ParseBenchOptions(
        argc, argv, defaults, {"modules"}, "modules_bench [--repeats N] [--dir DIR] [--modules N]");
    const int count =
        options.values.count("modules") ? std::atoi(options.values.at("modules").c_str()) : 1000;
    const std::filesystem::path work = MakeBenchDirectory(options.base, "kestrelle-modules");
    const std::filesystem::path source = work / "modules";
    const std::filesystem::path copy = work / "copy";
    const std::uint64_t total = WriteModules(source, count);

    const std::filesystem::path extracted = work / "extracted";
    const std::filesystem::path bare = work / "bare";
    const std::filesystem::path list = work / "list";
    std::vector<double> extractions, copies, bares;
    std::string printed;
    for (int i = 0; i < options.repeats; ++i) {
        std::filesystem::remove_all(extracted);
        ::sync();
        const TProcessRun extraction =
            RunProcess({SelfPath(), "--child", source.string(), extracted.string() + "/"});
        extractions.push_back(extraction.seconds);
        printed = extraction.output;
        if (i == 0) WriteList(extracted, list);
        std::filesystem::remove_all(copy);
        ::sync();
        copies.push_back(RunProcess({"cp", "-r", source.string(), copy.string()}).seconds);
        std::filesystem::remove_all(bare);
        ::sync();
        bares.push_back(RunProcess({SelfPath(), "--bare", list.string(), bare.string()}).seconds);
    }
    std::filesystem::remove_all(work);

    const double extraction = Median(extractions);
    const double cp = Median(copies);
    const double floor = Median(bares);
    const double ratio = extraction / cp;
    std::printf("modules_bench: %d modules of %zu KiB (%.1f MiB), %d repeats, in %s\n", count,
                kModuleBytes / 1024, total / 1048576.0, options.repeats, options.base.c_str());
    std::printf("  samples written: %s", printed.c_str());
    std::printf("%-36s %10s %8s %8s\n", "job", "median ms", "ratio", "goal");
    std::printf("%-36s %10.1f\n", "cp -r of the modules", cp * 1e3);
    std::printf("%-36s %10.1f %8.2f\n", "the same files written bare", floor * 1e3, floor / cp);
    std::printf("%-36s %10.1f %8.2f %8s   (%.2f times the bare files)\n",
                "extract every sample to .smp", extraction * 1e3, ratio,
                ratio <= kGoal ? "met" : "MISSED", extraction / floor);
    std::printf("goal: the extraction at most %.1f times cp -r\n", kGoal);
    return ratio <= kGoal ? 0 : 1;
}
