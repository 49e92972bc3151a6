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
    std::string path;  // the pattern's folder and the found name, or the pattern itself
    std::string name;  // the bare name, as the folder spells it
};

// The files an operand or a Source field names. Text that names an existing
// regular file exactly is that one file, whatever it holds: a file named
// `kit\kick.sam` or `what?.sam` is itself, not `kit/kick.sam` or a pattern.
// Any other text is a pattern, searched as FindFirst does, and each match
// gets the pattern's folder.
std::vector<TFoundFile> FindFiles(const std::string& pattern);

// True when the last component of `pattern` holds `?` or `*`.
bool HasWildcards(const std::string& pattern);

// True when `name` matches the wildcard `pattern`, ignoring case.
bool WildcardMatch(const std::string& pattern, const std::string& name);
