#include "testsupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sound/errors.h"

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kestrelle-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = templ;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

Bytes PatternBytes(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 64000 * 13);
    return bytes;
}

CapturingReporters::CapturingReporters() {
    InstallReporters(
        nullptr,
        [this](const TXSound& question) -> std::uint16_t {
            auto* asked = dynamic_cast<const TXQuestion*>(&question);
            questions.push_back(asked ? asked->fileName : std::string());
            if (answers.empty()) return kAnswerNo;
            const std::uint16_t answer = answers.front();
            answers.pop_front();
            return answer;
        },
        [this](const TXSound& failure) {
            ReportedFailure seen{failure.code, {}, 0};
            if (auto* file = dynamic_cast<const TXFile*>(&failure)) seen.fileName = file->fileName;
            if (auto* mm = dynamic_cast<const TXMM*>(&failure)) seen.mmError = mm->mmError;
            errors.push_back(seen);
        });
}

CapturingReporters::~CapturingReporters() { InstallReporters(nullptr, {}, {}); }

std::vector<std::uint16_t> CapturingReporters::ErrorCodes() const {
    std::vector<std::uint16_t> codes;
    for (const auto& e : errors) codes.push_back(e.code);
    return codes;
}
