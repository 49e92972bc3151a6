// Shared test helpers: a temporary directory, whole-file reads and writes, and
// reporters that record what the library reports instead of showing it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// `count` bytes of a pattern that differs at every segment seam, so a lost,
// doubled or reordered segment shows.
Bytes PatternBytes(std::size_t count, std::uint8_t seed = 0);

struct ReportedFailure {
    std::uint16_t code;
    std::string fileName;  // empty for a device error
    std::uint16_t mmError;
};

// Installs recording reporters for its lifetime and the stderr ones after.
// Questions are answered from `answers` in turn (No when it runs out).
class CapturingReporters {
public:
    CapturingReporters();
    ~CapturingReporters();

    std::vector<ReportedFailure> errors;
    std::vector<std::string> questions;  // the file name of each question
    std::deque<std::uint16_t> answers;

    std::vector<std::uint16_t> ErrorCodes() const;
};
