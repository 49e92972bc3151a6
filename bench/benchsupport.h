// What the benchmark programs share: failing with a message, medians, the
// common options, a scratch directory for their files and running a job as
// a process of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Prints "<program>: <what>" on standard error and ends with status 1.
[[noreturn]] void Fail(const std::string& what);

double Seconds(std::chrono::steady_clock::duration duration);
double Median(std::vector<double> values);

// The options every file benchmark takes:
//   [--megabytes N] [--repeats N] [--dir DIR], and the `extra` ones it names
// (each taking a value, kept in `values` under its name).
struct TBenchOptions {
    std::uint32_t megabytes = 64;
    int repeats = 5;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::map<std::string, std::string> values;

    std::uint32_t Bytes() const { return megabytes << 20; }
};

// Parses the options over `defaults`; a wrong one fails with `usage`.
TBenchOptions ParseBenchOptions(int argc, char** argv, TBenchOptions defaults,
                                const std::vector<std::string>& extra, const std::string& usage);

// A new directory in `base`, named from `prefix`.
std::filesystem::path MakeBenchDirectory(const std::filesystem::path& base,
                                         const std::string& prefix);

// This program's own path, to start it again as a child.
std::string SelfPath();

// A process run to its end: what it printed on standard output, its wall
// time from fork to exit, and its peak resident set (wait4's ru_maxrss).
struct TProcessRun {
    std::string output;
    double seconds = 0;
    long peakKiB = 0;
};
// Runs `argv` (a program looked up on PATH, and its arguments); a start that
// fails or an exit other than 0 fails the benchmark.
TProcessRun RunProcess(const std::vector<std::string>& argv);

// The canonical 44-byte header of a WAV whose data, `dataBytes` of them, are
// as the 16-byte format record `format` says.
std::vector<std::uint8_t> WavHeader(const std::array<std::uint8_t, 16>& format,
                                    std::uint32_t dataBytes);

// The block of the limit for a job that reads and writes every byte once:
// a copy in blocks of 1 MiB, as `dd bs=1M` makes it. The copy in blocks of
// one segment (64000 bytes) that the figures were once held against is
// shown beside it: it is slower, as a file system takes larger writes at a
// lower cost per byte.
inline constexpr std::size_t kCopyBlock = 1 << 20;
inline constexpr std::size_t kSegmentCopyBlock = 64000;

// Copies `from` to a new file `to` through one reused block of `blockBytes`,
// each block passed through `change` (when given) before it is written, the
// file flushed before it is closed with `sync`.
void StreamingCopy(const std::string& from, const std::string& to, std::size_t blockBytes,
                   const std::function<void(std::uint8_t*, std::size_t)>& change = {},
                   bool sync = false);

// Writes `head`, then `dataBytes` of noise (so that nothing compresses or
// dedups) to a new file at `path`.
void WriteNoiseFile(const std::string& path, const std::vector<std::uint8_t>& head,
                    std::uint64_t dataBytes);
