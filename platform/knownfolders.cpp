/*
 * Keeps a set of names for each known folder and answers from it whether a path's name is free.
 * Made and List start a set, Taken adds to it, IsFree reads it. Live objects form a stack per
 * thread, linked through `before`.
 */
#include "platform/knownfolders.h"

#include <dirent.h>

#include <cstring>

namespace {

thread_local TKnownFolders* current = nullptr;

}  // namespace

TKnownFolders::TKnownFolders() : before(current) { current = this; }

// Objects must end in reverse order of creation, on their own thread, or `current` would point to
// one that is gone.
TKnownFolders::~TKnownFolders() { current = before; }

TKnownFolders* TKnownFolders::Current() { return current; }

void TKnownFolders::Made(const std::string& folder) { folders[folder].clear(); }

bool TKnownFolders::List(const std::string& folder) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return false;
    std::unordered_set<std::string> names;
    while (const dirent* entry = ::readdir(directory))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    ::closedir(directory);
    folders[folder] = std::move(names);
    return true;
}

bool TKnownFolders::IsFree(const std::string& path) const {
    const auto known = folders.find(FolderOfFile(path));
    // An unknown folder also gives false, so "not free" can mean "not known".
    return known != folders.end() && known->second.count(NameInFolder(path)) == 0;
}

void TKnownFolders::Taken(const std::string& path) {
    const auto known = folders.find(FolderOfFile(path));
    if (known != folders.end()) known->second.insert(NameInFolder(path));
}

std::string FolderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string NameInFolder(const std::string& path) { return path.substr(path.rfind('/') + 1); }
