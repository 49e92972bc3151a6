#include "dirsearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "pathtext.h"

namespace fs = std::filesystem;

namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// `?` takes one character, `*` any run. The walk keeps the last `*` seen and,
// on a mismatch, lets it swallow one more character: linear in practice and
// never exponential, whatever the pattern.
bool MatchFrom(const std::string& pattern, const std::string& name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// A plain file as DOS saw it: regular (a link is judged by what it points
// to, so a dangling link is no file) and not hidden.
bool IsPlainFile(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') return false;
    std::error_code error;
    return entry.is_regular_file(error);
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    if (MatchFrom(pattern, name)) return true;
    // DOS let a trailing ".*" match a name without any extension: `*.*` finds
    // `README`, `DRUM.*` finds `DRUM`.
    const bool endsInAnyExtension = pattern.size() >= 2 && pattern.ends_with(".*");
    return endsInAnyExtension && name.find('.') == std::string::npos &&
           MatchFrom(pattern.substr(0, pattern.size() - 2), name);
}

bool HasWildcards(const std::string& pattern) {
    return PatternName(pattern).find_first_of("*?") != std::string::npos;
}

bool TFileSearch::FindFirst(const std::string& pattern, std::string& name) {
    matches.clear();
    next = 0;

    const std::string directoryText = PatternDirectory(pattern);
    const std::string namePattern = PatternName(pattern);
    if (namePattern.empty()) return false;
    const fs::path directory = directoryText.empty() ? fs::path(".") : fs::path(directoryText);

    std::error_code error;
    if (!HasWildcards(pattern)) {
        // A plain name is that one file, spelled as typed: folding case here
        // would let `A.sam` also find `a.sam`, and a conversion of one could
        // overwrite the other's namesake.
        if (fs::is_regular_file(directory / namePattern, error)) matches.push_back(namePattern);
        return FindNext(name);
    }

    // A directory that is missing or cannot be read simply has no matches.
    fs::directory_iterator entries(directory, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (!IsPlainFile(*entries)) continue;
        std::string found = entries->path().filename().string();
        if (WildcardMatch(namePattern, found)) matches.push_back(std::move(found));
    }
    // The file system's order is arbitrary; sorted names make "the last match
    // wins" for a fixed destination name predictable.
    std::sort(matches.begin(), matches.end());
    return FindNext(name);
}

bool TFileSearch::FindNext(std::string& name) {
    if (next >= matches.size()) return false;
    name = matches[next++];
    return true;
}

std::vector<std::string> FindMatchingFiles(const std::string& pattern) {
    TFileSearch search;
    std::vector<std::string> names;
    std::string name;
    for (bool more = search.FindFirst(pattern, name); more; more = search.FindNext(name))
        names.push_back(name);
    return names;
}

std::vector<TFoundFile> FindFiles(const std::string& pattern) {
    std::error_code error;
    if (!pattern.empty() && fs::is_regular_file(pattern, error))
        return {{pattern, FileNameOfPath(pattern)}};
    std::vector<TFoundFile> files;
    // The folder is the one the search looked in, or the file found could
    // not be opened.
    const std::string folder = PatternDirectory(pattern);
    for (std::string& name : FindMatchingFiles(pattern))
        files.push_back({folder + name, std::move(name)});
    return files;
}
