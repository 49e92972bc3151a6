// The file operands of convert and info: each a file, or a wildcard pattern
// searched as the window's Convert searches it, and one message for an
// operand that names no file, whichever command it was given to.
#pragma once

#include <string>
#include <vector>

class TTerminal;

struct TFoundFile {
    std::string path;  // the operand's directory and the found name
    std::string name;  // the bare name, as the directory spells it
};

// The regular files `operand` names, in the search's order.
std::vector<TFoundFile> FindOperandFiles(const std::string& operand);

// A pattern that matched nothing says so; a plain name is reported as the
// library reports a file it cannot open, with the system's reason ("Error
// opening file x.wav: No such file or directory"), as play says it too.
void ReportMissing(const std::string& operand, TTerminal& terminal);
