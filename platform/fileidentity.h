// Which file a name leads to, as the kernel knows it, and how a folder's file
// system compares names: what tells two names apart as files, where their
// text alone would not (links, other spellings, case-insensitive file
// systems).
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

// A file as the kernel knows it, whatever name or link leads to it.
struct TFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend auto operator<=>(const TFileIdentity&, const TFileIdentity&) = default;
};

// The file `path` leads to through its links; nothing when there is none.
std::optional<TFileIdentity> IdentityOf(const std::string& path);
// The file open on descriptor `fd`; nothing when the descriptor is closed.
std::optional<TFileIdentity> IdentityOfDescriptor(int fd);

// The name an open() of `path` would create or write: `path` itself, or,
// where it is a symbolic link (also one whose target does not exist yet),
// the name at the end of its links. A loop gives `path` back.
std::string FinalNameOf(const std::string& path);

// FinalNameOf and IdentityOf at once, from the same lookups: a batch asks
// both of every source and destination.
struct TLinkEnd {
    std::string name;
    std::optional<TFileIdentity> file;
};
TLinkEnd FollowLinks(const std::string& path);

// True when the file system of the existing folder `folder` takes names that
// differ only in the case of their letters for one name. Asked of the file
// system itself, in the cheapest way that tells: its type (statfs) for those
// known to fold (FAT, exFAT, NTFS, SMB, HFS+, ISO 9660) and for those that
// tell case apart (ext2-4, XFS, Btrfs, tmpfs, f2fs, squashfs, overlayfs),
// where only a folder marked case-folding (the casefold attribute of ext4,
// f2fs and tmpfs) folds; no name is looked up on those. On any other (FUSE,
// network file systems, the rest) a name in the folder is looked up with its
// case swapped, which means listing the folder; where it holds no name to
// try, the mount table's type answers for FUSE's fusefat, exfat and ciopfs.
bool FolderFoldsCase(const std::string& folder);

// `name` with A to Z lower-cased: how a folding file system compares names.
// Letters outside ASCII are left as they are, as FAT's Linux driver does.
std::string FoldedName(const std::string& name);
