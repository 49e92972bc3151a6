// Directory search over a wildcard pattern, as DOS's find-first/find-next.
//
// The pattern's last component holds the wildcards (`?` one character, `*`
// any run, case ignored; `*.*` matches names without a dot too); what stands
// before its last `/` or `\` names the directory, the current one when there
// is none. Only regular files (or links to them) are yielded: no directories,
// devices, FIFOs, sockets or hidden dot files. Names come in sorted order.
// FindFirst reads the whole directory at once, so files that appear in it
// later (a run's own output) are not met by FindNext.
#pragma once

#include <string>
#include <vector>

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

// True when `name` matches the wildcard `pattern`, ignoring case.
bool WildcardMatch(const std::string& pattern, const std::string& name);
