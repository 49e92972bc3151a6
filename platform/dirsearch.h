// Directory search over a wildcard pattern, as DOS's find-first/find-next.
//
// What stands before the pattern's last `/` or `\` names the directory (the
// current one when there is none); its last component is the name pattern.
// A name pattern with `?` (one character) or `*` (any run) matches names
// ignoring case; `*.*` matches names without a dot too. A name pattern
// without wildcards names exactly one file, by its exact name: `A.sam` never
// finds `a.sam`. Only regular files (or links to them) are yielded: no
// directories, devices, FIFOs or sockets, and a wildcard never finds hidden
// dot files. Names come in sorted order, as the file system spells them.
// FindFirst reads the whole directory at once, so files that appear in it
// later (a run's own output) are not met by FindNext.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pathtext.h"

class TFileSearch {
public:
    // The first matching bare file name; false when nothing matches (also for
    // an empty pattern or a missing directory).
    bool FindFirst(const std::string& pattern, std::string& name);
    // The next one; false at the end.
    bool FindNext(std::string& name);

private:
    std::vector<std::string> matches;
    std::size_t next = 0;
};

// Every match of `pattern`, in the order FindFirst and FindNext give them.
std::vector<std::string> FindMatchingFiles(const std::string& pattern);

// One file that a pattern names.
struct TFoundFile {
    std::string path;  // the folder searched and the found name, or the pattern itself
    std::string name;  // the bare name, as the folder spells it
    // The folders between the part of the pattern that names a folder as it
    // stands and the file, each followed by `/`: those that wildcards in the
    // pattern's folder part, or a walk of a tree, went through ("kit/808/");
    // empty for a file of the pattern's own folder.
    std::string under;
};

// The files an operand or a Source field names. Text that names an existing
// regular file exactly is that one file, whatever it holds: a file named
// `kit\kick.sam` or `what?.sam` is itself, not `kit/kick.sam` or a pattern.
// Any other text is a pattern, searched as FindFirst does, and each match
// gets the folder it was found in. Wildcards in the folder part
// (`lib/*/*.wav`) are searched one component at a time: a component matches
// the folders in the one before it (ignoring case, never a hidden one, and
// links to folders only with `followLinks`), unless a folder of exactly that
// name is there, which is then that folder. Matches come folder by folder,
// the folders in sorted order.
std::vector<TFoundFile> FindFiles(const std::string& pattern, bool followLinks = false);

// How a tree is walked.
struct TTreeSearch {
    // Links to folders are entered (-L); each folder is entered once however
    // many links lead to it, so a link back up ends there.
    bool followLinks = false;
    // Which of the files found are taken; all when empty.
    std::function<bool(const TFoundFile&)> takes;
};

struct TTreeFound {
    std::vector<TFoundFile> files;
    // The folders that could not be read, each with the system's reason:
    // "lib/locked: Permission denied".
    std::vector<std::string> unreadable;
};

// Every file in the trees `operand` names, at any depth: the operand itself
// when it is a folder, else the folders its folder part names (as FindFiles
// finds them), with its name part (`*` when it has none) choosing among the
// files of every folder below them. A file named exactly is that one file.
// Hidden files and folders (a name starting with `.`) are passed over, and
// links to folders unless `followLinks`. Files come in the order of their
// `under` and then of their names, in byte order.
TTreeFound FindTree(const std::string& operand, const TTreeSearch& search);

// True when the last component of `pattern` holds `?` or `*`.
bool HasWildcards(const std::string& pattern);
// True when any component of `pattern` does.
bool HasWildcardsAnywhere(const std::string& pattern);

// True when `name` matches the wildcard `pattern`, ignoring case.
bool WildcardMatch(const std::string& pattern, const std::string& name);
