// The file operands of convert, play and info: each a file, or a wildcard
// pattern searched as the window's Convert searches it, and one message for
// an operand that names no file, whichever command it was given to.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dirsearch.h"
#include "sound/formats/filetype.h"

class TTerminal;

// With -r: the files of the trees `operand` names (FindTree, links to
// folders followed with -L) that `takes` chooses. The folders that could not
// be read are reported, and so is an operand under which nothing was taken
// ("no `what` under lib"); `failed` is set for either.
std::vector<TFoundFile> FindOperandTree(const std::string& operand, bool followLinks,
                                        const std::function<bool(const TFoundFile&)>& takes,
                                        const std::string& what, TTerminal& terminal, bool& failed);

// The type a file that -r found under `operand` is read as: under a folder,
// the one its extension tells (and only `given` when that is set); for a
// pattern, `given`, else the one the pattern's extension tells, else the
// file's own. Nothing for a file that is no sample file of a known type.
std::optional<FileType> TreeFileType(const std::string& operand,
                                     const std::optional<FileType>& given, const TFoundFile& file);

// A file of a tree that is a module by its content. A sample file by its
// extension is none, and is not read. libxmp's own test takes some text and
// data files for formats with little to tell them by (a script that begins
// "if" for a 669): where only libxmp takes the file, it must also open.
bool IsModuleInTree(const TFoundFile& file);

// The type a file is read as where its content is a format other than the
// one its name tells (a WAV named .smp, a WAV named .dat); nothing where the
// name tells the truth or the content tells nothing (raw data).
std::optional<FileType> ContentTypeNotItsName(const TFoundFile& file);
// "kick.smp is read as a WAV file, by its content".
std::string ReadByContentText(const std::string& path, FileType type);

// The type of the sample files `operand` names: `given` (--from, --type),
// else the one its extension tells, else the one the content of every one
// of them tells. Throws TUsageError naming `option`
// otherwise, and saying what the operand is where that is the slip: a
// folder, or a module, whose samples extract takes.
FileType OperandType(const std::optional<FileType>& given, const std::string& operand,
                     const char* option);

// What to say of a folder given where files are wanted: "lib is a folder:
// give a pattern such as 'lib/*.wav', or -r" (with `example` as the
// pattern's name part) "or -r", or with an empty `example` "lib is a
// folder: give one file"; empty when `operand` is no folder.
std::string FolderOperandText(const std::string& operand, const std::string& example = "*.wav");

// A pattern that matched nothing says so; a folder says what to give
// instead; a plain name is reported as the library reports a file it cannot
// open, with the system's reason ("Error opening file x.wav: No such file or
// directory"), as play says it too. Returns the message as it was reported,
// without the program's name.
std::string ReportMissing(const std::string& operand, TTerminal& terminal,
                          const std::string& example = "*.wav");
