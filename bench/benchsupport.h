// What the benchmark programs share: failing with a message, medians, the
// common options, a scratch directory for their files and running a job as
// a process of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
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

// Writes `head`, then `dataBytes` of noise (so that nothing compresses or
// dedups) to a new file at `path`.
void WriteNoiseFile(const std::string& path, const std::vector<std::uint8_t>& head,
                    std::uint64_t dataBytes);
