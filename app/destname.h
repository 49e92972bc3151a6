// Destination names: the destination pattern gives directory, name and
// extension; its `?` and `*` take characters from the source file's name and
// extension. Pure text handling; no file is touched. Both `\` and `/`
// separate directories, and no part is cut to a DOS length.
#pragma once

#include <string>

struct TPathParts {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and including the last separator
    std::string name;       // the final component up to its last dot
    std::string extension;  // from that dot on, dot included, or empty
};

// Leading blanks are skipped; a final component `.` or `..` belongs to the
// directory. `*` and `?` are ordinary characters here.
TPathParts SplitPath(const std::string& path);
// Joins the parts with `/`; a `\` in the directory part is written as `/`.
std::string MergePath(const TPathParts& parts);
// Fills the wildcards of `destination` from `source` in place.
void SubstituteWildcards(std::string& destination, const std::string& source);
std::string DestinationPath(const std::string& destinationPattern, const std::string& sourcePath);
