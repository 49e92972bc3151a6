#include "dirsearch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>
#include <tuple>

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

namespace {

// The names in `folder` (a system path, empty for the current folder) that
// `namePattern` matches, as FindFirst takes them.
std::vector<std::string> MatchesIn(const std::string& folder, const std::string& namePattern) {
    std::vector<std::string> matches;
    if (namePattern.empty()) return matches;
    const fs::path directory = folder.empty() ? fs::path(".") : fs::path(folder);

    std::error_code error;
    if (namePattern.find_first_of("*?") == std::string::npos) {
        // A plain name is that one file, spelled as typed: folding case here
        // would let `A.sam` also find `a.sam`, and a conversion of one could
        // overwrite the other's namesake.
        if (fs::is_regular_file(directory / namePattern, error)) matches.push_back(namePattern);
        return matches;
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
    return matches;
}

}  // namespace

bool TFileSearch::FindFirst(const std::string& pattern, std::string& name) {
    matches = MatchesIn(PatternDirectory(pattern), PatternName(pattern));
    next = 0;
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

namespace {

bool HasWildcardText(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// A folder a folder part names, and the folders wildcards went through to it.
struct TFolderMatch {
    std::string path;  // ends in `/`, or empty for the current folder
    std::string under;
};

// The folders whose names match `component` in `folder`, sorted; links to
// folders only with `followLinks`.
std::vector<std::string> MatchingFolders(const std::string& folder, const std::string& component,
                                         bool followLinks) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        std::error_code kind;
        if (IsHidden(name) || !entries->is_directory(kind) || !WildcardMatch(component, name))
            continue;
        if (followLinks || !entries->is_symlink(kind)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The folders that `directory` (a pattern's folder part, `/` as separator)
// names: itself when it holds no wildcard, else every folder its wildcard
// components match, the first of them and what follows counted in `under`.
std::vector<TFolderMatch> MatchFolders(const std::string& directory, bool followLinks) {
    if (!HasWildcardText(directory)) return {{directory, ""}};
    std::vector<TFolderMatch> matches = {{"", ""}};
    bool below = false;  // past the first component that was searched
    std::size_t from = 0;
    while (from < directory.size()) {
        const std::size_t slash = directory.find('/', from);
        const std::string component = directory.substr(from, slash - from + 1);  // with its `/`
        const std::string name = component.substr(0, component.size() - 1);
        from = slash + 1;
        std::error_code error;
        std::vector<TFolderMatch> next;
        bool searched = false;
        for (const TFolderMatch& match : matches) {
            if (!HasWildcardText(name) || fs::is_directory(match.path + name, error)) {
                next.push_back({match.path + component, match.under + (below ? component : "")});
                continue;
            }
            searched = true;
            for (const std::string& found : MatchingFolders(match.path, name, followLinks))
                next.push_back({match.path + found + "/", match.under + found + "/"});
        }
        below = below || searched;
        matches = std::move(next);
    }
    return matches;
}

// A tree's walk: the folders already entered, and what was found.
class TTreeWalk {
public:
    TTreeWalk(const TTreeSearch& search, std::string namePattern)
        : search(search), namePattern(std::move(namePattern)) {}

    void Walk(const std::string& folder, const std::string& under) {
        const fs::path path = folder.empty() ? fs::path(".") : fs::path(folder);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !entered.emplace(info.st_dev, info.st_ino).second)
            return;
        std::error_code error;
        std::vector<std::pair<std::string, bool>> entries;  // name, and whether a folder
        fs::directory_iterator listing(path, error);
        for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
            std::string name = listing->path().filename().string();
            if (IsHidden(name)) continue;
            std::error_code kind;
            const bool link = listing->is_symlink(kind);
            if (listing->is_directory(kind)) {
                if (!link || search.followLinks) entries.emplace_back(std::move(name), true);
            } else if (listing->is_regular_file(kind)) {
                entries.emplace_back(std::move(name), false);
            }
        }
        if (error) {
            found.unreadable.push_back((folder.empty() ? std::string(".") : folder) + ": " +
                                       error.message());
            return;
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& [name, isFolder] : entries) {
            if (isFolder) {
                Walk(folder + name + "/", under + name + "/");
                continue;
            }
            if (!Takes(name)) continue;
            TFoundFile file{folder + name, name, under};
            if (!search.takes || search.takes(file)) found.files.push_back(std::move(file));
        }
    }

    TTreeFound found;

private:
    bool Takes(const std::string& name) const {
        return HasWildcardText(namePattern) ? WildcardMatch(namePattern, name)
                                            : name == namePattern;
    }

    const TTreeSearch& search;
    std::string namePattern;
    std::set<std::pair<dev_t, ino_t>> entered;
};

}  // namespace

bool HasWildcardsAnywhere(const std::string& pattern) { return HasWildcardText(pattern); }

std::vector<TFoundFile> FindFiles(const std::string& pattern, bool followLinks) {
    std::error_code error;
    if (!pattern.empty() && fs::is_regular_file(pattern, error))
        return {{pattern, FileNameOfPath(pattern), ""}};
    std::vector<TFoundFile> files;
    // The folder is the one the search looked in, or the file found could
    // not be opened.
    const std::string name = PatternName(pattern);
    for (const TFolderMatch& folder : MatchFolders(PatternDirectory(pattern), followLinks))
        for (std::string& found : MatchesIn(folder.path, name))
            files.push_back({folder.path + found, std::move(found), folder.under});
    return files;
}

TTreeFound FindTree(const std::string& operand, const TTreeSearch& search) {
    std::error_code error;
    if (!operand.empty() && fs::is_regular_file(operand, error)) {
        TFoundFile file{operand, FileNameOfPath(operand), ""};
        TTreeFound found;
        if (!search.takes || search.takes(file)) found.files.push_back(std::move(file));
        return found;
    }
    std::vector<TFolderMatch> roots;
    std::string namePattern = "*";
    if (!operand.empty() && fs::is_directory(operand, error)) {
        std::string folder = operand;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (folder.back() != '/') folder += '/';
        roots.push_back({folder == "./" ? std::string() : folder, ""});
    } else {
        roots = MatchFolders(PatternDirectory(operand), search.followLinks);
        if (!PatternName(operand).empty()) namePattern = PatternName(operand);
    }
    TTreeWalk walk(search, namePattern);
    for (const TFolderMatch& root : roots) walk.Walk(root.path, root.under);
    std::stable_sort(walk.found.files.begin(), walk.found.files.end(),
                     [](const TFoundFile& a, const TFoundFile& b) {
                         return std::tie(a.under, a.name) < std::tie(b.under, b.name);
                     });
    return std::move(walk.found);
}
