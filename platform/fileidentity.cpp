#include "fileidentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "pathtext.h"

namespace {

// The symlink hops followed before a name is given up as a loop, as the
// kernel's own limit.
constexpr int kMaxLinkHops = 40;

// File systems that compare names ignoring case, whatever their folders say.
// NTFS and HFS+ have no constant in <linux/magic.h>.
constexpr unsigned long kNtfsMagic = 0x5346544e;
constexpr unsigned long kHfsPlusMagic = 0x482b;
constexpr unsigned long kFoldingFileSystems[] = {
    MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, kNtfsMagic,        CIFS_SUPER_MAGIC,
    SMB2_SUPER_MAGIC,  SMB_SUPER_MAGIC,   ISOFS_SUPER_MAGIC, kHfsPlusMagic,
};

// File systems that tell case apart, but in folders marked case-folding
// (ext4, f2fs and tmpfs can mark them; the others cannot): the type and the
// mark answer, without a lookup. Squashfs and overlayfs hold the names of
// the file systems they were made of, which tell case apart in practice.
constexpr unsigned long kCaseTellingFileSystems[] = {
    EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,     TMPFS_MAGIC,
    F2FS_SUPER_MAGIC, SQUASHFS_MAGIC,  OVERLAYFS_SUPER_MAGIC,
};

// FUSE file systems that fold, by the type the mount table gives them.
constexpr const char* kFoldingFuseTypes[] = {"fuse.fusefat", "fuse.exfat", "fuse.ciopfs"};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char SwappedCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// What the type of the folder's file system says: it folds, it tells case
// apart but where a folder is marked, or nothing (FUSE, network file systems
// that pass on their server's rule, and others unknown).
enum class TTypeSays { kFolds, kByMark, kNothing };

TTypeSays WhatTheTypeSays(const std::string& folder) {
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0) return TTypeSays::kNothing;
    const auto type = static_cast<unsigned long>(info.f_type);
    const auto among = [type](const auto& types) {
        return std::find(std::begin(types), std::end(types), type) != std::end(types);
    };
    if (among(kFoldingFileSystems)) return TTypeSays::kFolds;
    if (among(kCaseTellingFileSystems)) return TTypeSays::kByMark;
    return TTypeSays::kNothing;
}

// A FUSE file system tells its kind only in the mount table, on the line of
// its device: "36 35 0:45 / /mnt rw - fuse.fusefat fusefat rw".
bool FuseTypeFolds(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) return false;
    const std::string device =
        " " + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)) + " ";
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        if (line.find(device) == std::string::npos) continue;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::string type = line.substr(dash + 3, line.find(' ', dash + 3) - dash - 3);
        for (const char* folding : kFoldingFuseTypes)
            if (type == folding) return true;
    }
    return false;
}

// ext4, f2fs and tmpfs fold case folder by folder.
bool MarkedCaseFolding(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    ::close(fd);
    return folds;
}

struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

bool Listed(DIR* dir, const std::string& name) {
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
        if (name == entry->d_name) return true;
    return false;
}

// Looks one name of `folder` up with its letters' case swapped: a file
// system that tells case apart finds nothing, or finds another entry that
// the listing holds too; one that folds finds the same entry. Inode numbers
// do not settle it: a FUSE file system may give each spelling its own.
// Nothing when the folder holds no name with a letter.
std::optional<bool> FoldsByLookup(const std::string& folder) {
    const TDirHandle dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (std::none_of(name.begin(), name.end(), IsAsciiLetter)) continue;
        std::string swapped = name;
        std::transform(swapped.begin(), swapped.end(), swapped.begin(), SwappedCase);
        struct stat info;
        if (::fstatat(::dirfd(dir.get()), swapped.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        return !Listed(dir.get(), swapped);
    }
    return std::nullopt;
}

}  // namespace

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino};
}

std::optional<TFileIdentity> IdentityOfDescriptor(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino};
}

TLinkEnd FollowLinks(const std::string& path) {
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info;
        // A link's text may name nothing that stat would not still reach:
        // /proc's links to pipes and deleted files ("pipe:[4026]").
        if (::lstat(name.c_str(), &info) != 0)
            return {name, hop == 0 ? std::nullopt : IdentityOf(path)};
        // At a name that is no link, lstat has seen what stat would.
        if (!S_ISLNK(info.st_mode)) return {name, TFileIdentity{info.st_dev, info.st_ino}};
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t got = ::readlink(name.c_str(), link.data(), link.size());
        if (got <= 0 || static_cast<std::size_t>(got) >= link.size())
            return {path, IdentityOf(path)};
        link.resize(static_cast<std::size_t>(got));
        name = link.front() == '/' ? link : FolderOfPath(name) + "/" + link;
    }
    return {path, IdentityOf(path)};
}

std::string FinalNameOf(const std::string& path) { return FollowLinks(path).name; }

bool FolderFoldsCase(const std::string& folder) {
    switch (WhatTheTypeSays(folder)) {
        case TTypeSays::kFolds: return true;
        case TTypeSays::kByMark: return MarkedCaseFolding(folder);
        case TTypeSays::kNothing: break;
    }
    if (MarkedCaseFolding(folder)) return true;
    if (const std::optional<bool> asked = FoldsByLookup(folder)) return *asked;
    return FuseTypeFolds(folder);
}

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
