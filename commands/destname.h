// Destination names: the destination pattern gives directory, name and
// extension; its `?` and `*` take characters from the found file's name and
// extension. Pure text handling; no file is touched.
//
// Only the typed pattern is parsed as a path: both `\` and `/` separate its
// directories. A found name is a name and nothing else: it is split at its
// last dot and never searched for drives or separators, so `a:kick.sam`,
// ` lead.sam` and `x\y.sam` keep every character. Linux has no drive
// letters, and no part is cut to a DOS length.
#pragma once

#include <string>

struct TPathParts {
    std::string directory;  // up to and including the last separator
    std::string name;       // the final component up to its last dot
    std::string extension;  // from that dot on, dot included, or empty
};

// A typed pattern's parts. A final component `.` or `..` belongs to the
// directory. `*`, `?`, `:` and blanks are ordinary characters here.
TPathParts SplitPath(const std::string& path);
// A found file name's name and extension, split at its last dot.
TPathParts SplitFoundName(const std::string& foundName);
// Joins the parts with `/`; a `\` in the directory part is written as `/`.
std::string MergePath(const TPathParts& parts);
// Fills the wildcards of `destination` from `source` in place. False when a
// `*` found no source characters at its place and stays (`AB*` with `X`).
bool SubstituteWildcards(std::string& destination, const std::string& source);

struct TDestinationName {
    std::string path;
    // False when a wildcard of the pattern was left in the name; characters
    // taken from the found name (`st*r.sam`) are never wildcards.
    bool complete = true;
};

// The reason a name with a wildcard left over is not written.
inline constexpr const char* kWildcardLeftReason = "A file name cannot hold * or ?";

// The destination for the file found under the bare name `foundName`.
// `under`, the folders a search went through to it (TFoundFile), is kept
// between the destination's folder and its name where the pattern's name
// takes from the found name (a folder, `*.wav`); a name without wildcards is
// one file wherever the source was found.
TDestinationName DeriveDestination(const std::string& destinationPattern,
                                   const std::string& foundName, const std::string& under = {});
// Its path alone.
std::string DestinationPath(const std::string& destinationPattern, const std::string& foundName);
