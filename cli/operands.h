// The file operands of convert and info: each a file, or a wildcard pattern
// searched as the window's Convert searches it, and one message for an
// operand that names no file, whichever command it was given to.
#pragma once

#include <string>
#include <vector>

#include "platform/dirsearch.h"

class TTerminal;

// The regular files `operand` names, in the search's order (FindFiles).
std::vector<TFoundFile> FindOperandFiles(const std::string& operand);

// A pattern that matched nothing says so; a plain name is reported as the
// library reports a file it cannot open, with the system's reason ("Error
// opening file x.wav: No such file or directory"), as play says it too.
// Returns the message as it was reported, without the program's name.
std::string ReportMissing(const std::string& operand, TTerminal& terminal);
