/*
 * Cuts path text at its last separator and returns new strings, sharing no state; the functions
 * differ in which characters separate and whether the separator stays with the folder.
 */
#include "pathtext.h"

#include <algorithm>

namespace {

constexpr std::size_t kDosNameWidth = 12;

}  // namespace

std::string FileNameOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsPatternSeparator(char c) { return c == '/' || c == '\\'; }

std::string PatternDirectory(const std::string& pattern) {
    // base() points just past the separator found, or at the pattern's beginning when there is
    // none, so `samples` gives an empty directory and PatternName returns it whole.
    const auto lastSeparator = std::find_if(pattern.rbegin(), pattern.rend(), IsPatternSeparator);
    // Linux only knows `/`.
    std::string directory(pattern.begin(), lastSeparator.base());
    std::replace(directory.begin(), directory.end(), '\\', '/');
    return directory;
}

std::string PatternName(const std::string& pattern) {
    const auto lastSeparator = std::find_if(pattern.rbegin(), pattern.rend(), IsPatternSeparator);
    return std::string(lastSeparator.base(), pattern.end());
}

std::string DosNameField(const std::string& path) {
    // A DOS name holds no drive and no directory of either spelling.
    const auto cut = path.find_last_of("\\/:");
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    const auto dot = last.rfind('.');
    const std::string base = last.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : last.substr(dot);
    // Name and extension are cut separately, so `C:\longbasename.flac` gives `longbase.fla`: all
    // 12 bytes used, with no terminating zero. Without a dot, base is the whole component.
    std::string field = base.substr(0, 8) + extension.substr(0, 4);
    field.resize(kDosNameWidth, '\0');
    return field;
}
