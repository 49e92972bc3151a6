/*
 * Turns the destination a user typed into a file pattern, and makes the folders that files are
 * written into. ResolveDestination only looks at the disk: it refuses what cannot work with a text
 * in `problem`, and notes a missing last folder in `folderToMake`. MakeDestinationFolder makes
 * that one folder later, so a run given up in between leaves nothing behind. MakeFoldersFor and
 * MakeFoldersNoting instead work from a file's path and make every missing level above it.
 */
#include "destination.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fileio.h"
#include "platform/pathtext.h"

namespace {

bool EndsInSeparator(const std::string& text) {
    return !text.empty() && IsPatternSeparator(text.back());
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder as the file functions take it: `\` written as `/`, trailing
// separators gone, the root kept.
std::string FolderPath(const std::string& typed) {
    std::string path = typed;
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Why `path`, which is no folder, cannot hold files.
std::string NotThere(const std::string& path) {
    // lstat sees the link itself, so a link to nothing is "not a folder" rather than missing.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? " is not a folder" : " does not exist";
}

}  // namespace

// A trailing separator names a folder even where none exists yet; without one, `out` counts only
// if it is a folder already.
bool NamesFolder(const std::string& typed) { return EndsInSeparator(typed) || IsFolder(typed); }

std::optional<TDestination> ResolveDestination(const std::string& typed, FileType type,
                                               std::string& problem) {
    if (typed.empty()) {
        problem = "No destination was given: type a file name, a pattern such as *." +
                  ExtensionOf(type) + " or a folder";
        return std::nullopt;
    }
    TDestination destination;
    if (!NamesFolder(typed)) {
        // Every file would fail alike in a folder that is not there.
        const std::string folder = PatternDirectory(typed);
        // An empty directory part is a bare file name, with no folder to check.
        if (!folder.empty() && !IsFolder(FolderPath(folder))) {
            problem = "The folder " + folder + NotThere(FolderPath(folder));
            return std::nullopt;
        }
        destination.pattern = typed;
        return destination;
    }
    destination.folder = true;
    destination.pattern = typed + (EndsInSeparator(typed) ? "" : "/") + "*." + ExtensionOf(type);
    const std::string folder = FolderPath(typed);
    if (IsFolder(folder)) return destination;

    struct stat info;
    if (::lstat(folder.c_str(), &info) == 0) {
        problem = typed + " is not a folder";
        return std::nullopt;
    }
    const std::string parent = FolderOfPath(folder);
    if (!IsFolder(parent)) {
        problem = "The folder " + typed + " cannot be made: " + parent + NotThere(parent);
        return std::nullopt;
    }
    destination.folderToMake = folder;
    return destination;
}

bool MakeDestinationFolder(const TDestination& destination, std::string& problem) {
    if (destination.folderToMake.empty()) return true;
    if (::mkdir(destination.folderToMake.c_str(), 0777) == 0 || errno == EEXIST) {
        if (IsFolder(destination.folderToMake)) return true;
        // mkdir's errno does not describe something other than a folder standing there, and the
        // message below reads errno.
        errno = ENOTDIR;
    }
    problem = "The folder " + destination.folderToMake + " cannot be made: " + SystemReason(errno);
    return false;
}

bool MakeFoldersFor(const std::string& path, std::string& reason) {
    bool made = false;
    return MakeFoldersNoting(path, reason, made);
}

bool MakeFoldersNoting(const std::string& path, std::string& reason, bool& made) {
    made = false;
    const std::string folder = FolderOfPath(path);
    if (IsFolder(folder)) return true;
    // mkdir makes one level, so the parents come first: for `x/a/b/c` with only `x` there, the
    // inner call makes `x/a`, then `x/a/b` follows. `made` tells of `x/a/b` alone.
    if (!MakeFoldersFor(folder, reason)) return false;
    if (::mkdir(folder.c_str(), 0777) == 0) {
        made = true;
        return true;
    }
    // Someone else may have made the folder since the check above, which serves as well.
    if (errno == EEXIST && IsFolder(folder)) return true;
    reason = SystemReason(errno == EEXIST ? ENOTDIR : errno);
    return false;
}
