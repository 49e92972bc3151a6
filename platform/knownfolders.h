// What a run of saves knows of the folders it writes into: a folder it has
// just made holds nothing, a folder it has listed holds what the listing
// found, and every file it saves there is added. TOutputFile saves a name
// that a known folder lacks without looking the name up first: the file goes
// straight to an unnamed file and is linked into place. Should the name be
// taken after all when the file is put in place (another program made it
// since the listing, or the file system folds case and holds it in another
// case), the save goes the whole way then, as if it had looked: what it
// finds is replaced as any existing file is (owner, mode and links kept, a
// link followed only where it may be), or refused as it would have been.
//
// While an object lives, its thread's saves consult it; the one made before
// it comes back when it ends.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class TKnownFolders {
public:
    TKnownFolders();
    ~TKnownFolders();
    TKnownFolders(const TKnownFolders&) = delete;
    TKnownFolders& operator=(const TKnownFolders&) = delete;

    // A folder is named as the saves' paths name it: the text before their
    // last '/' (FolderOfFile).
    // `folder` has just been made, and holds nothing yet.
    void Made(const std::string& folder);
    // Reads the names `folder` holds; false, the folder left unknown, when
    // it cannot be listed.
    bool List(const std::string& folder);
    bool Knows(const std::string& folder) const { return folders.count(folder) != 0; }
    // Nothing is known of `folder` any more: its saves look names up again.
    void Forget(const std::string& folder) { folders.erase(folder); }

    // True when the folder of `path` is known and lacks its name.
    bool IsFree(const std::string& path) const;
    // `path` now names a file (where its folder is known).
    void Taken(const std::string& path);

    // The object its thread's saves consult, or null.
    static TKnownFolders* Current();

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> folders;
    TKnownFolders* before;
};

// The folder of `path` as TKnownFolders names it, and the file's own name.
std::string FolderOfFile(const std::string& path);
std::string NameInFolder(const std::string& path);
