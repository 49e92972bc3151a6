// Taking path text apart. Three rules, each with its own functions, because
// the same characters mean different things in different places:
//
// - A system path is what the kernel takes: only `/` separates, and every
//   other character (`\`, `:`, blanks, wildcards) belongs to a name.
// - A typed pattern is what a user types into a field or on a command line,
//   with DOS habits: `\` separates folders as well as `/`.
// - A DOS name field is the 8.3 name a ScreamTracker 3 sample header keeps,
//   where a drive (`:`) and both separators end the folder part.
//
// Pure text handling; no file is touched.
#pragma once

#include <string>

// System paths. The file name: what follows the last `/`, or the whole path.
std::string FileNameOfPath(const std::string& path);
// The folder: what stands before the last `/`; "." for none and "/" for the
// root, so that the result can always be opened.
std::string FolderOfPath(const std::string& path);

// Typed patterns. The folder part, up to and including the last `/` or `\`,
// every `\` written as `/`; empty for none.
std::string PatternDirectory(const std::string& pattern);
// The name part: what follows the last `/` or `\`.
std::string PatternName(const std::string& pattern);
// True for `/` and `\`, the separators of a typed pattern.
bool IsPatternSeparator(char c);

// The header's 12-byte DOS file name field for a path: the file-name part of
// its last component (at most 8 characters) and its extension (at most 4, the
// dot included), zero-padded.
std::string DosNameField(const std::string& path);
