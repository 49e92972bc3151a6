#include "operands.h"

#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "sound/sample/errors.h"
#include "terminal.h"

std::vector<TFoundFile> FindOperandFiles(const std::string& operand) { return FindFiles(operand); }

std::string ReportMissing(const std::string& operand, TTerminal& terminal) {
    if (HasWildcards(operand)) {
        const std::string message = "no file matches " + operand;
        terminal.Complain(message);
        return message;
    }
    // The probe gives the same reason a load would: it refuses a directory,
    // FIFO or device by its type before opening anything, so the writer of
    // a FIFO is not disturbed.
    const std::string path = PatternDirectory(operand) + PatternName(operand);
    TInputFile probe;
    probe.Open(path);
    const TXFile failure(kErrOpen, path, probe.Reason());
    ReportError(failure);
    return ErrorLine(failure);
}
