#include "operands.h"

#include <sys/stat.h>

#include "options.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "sound/modules/module.h"
#include "sound/sample/errors.h"
#include "terminal.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The operand's first file that is a module, if any: only the files it
// names are looked at, and only their first bytes read.
std::optional<std::string> FirstModule(const std::string& operand) {
    for (const TFoundFile& file : FindOperandFiles(operand))
        if (IsModuleFile(file.path)) return file.path;
    return std::nullopt;
}

}  // namespace

std::vector<TFoundFile> FindOperandFiles(const std::string& operand) { return FindFiles(operand); }

std::string FolderOperandText(const std::string& operand, const std::string& example) {
    if (!IsFolder(operand)) return {};
    if (example.empty()) return operand + " is a folder: give one file";
    std::string folder = operand;
    if (!IsPatternSeparator(folder.back())) folder += '/';
    return operand + " is a folder: give a pattern such as '" + folder + example + "'";
}

FileType OperandType(const std::optional<FileType>& given, const std::string& operand,
                     const char* option) {
    if (given) return *given;
    if (auto type = TypeFromExtension(operand)) return *type;
    if (const std::optional<std::string> module = FirstModule(operand))
        throw TUsageError(*module + " is a module: kestrelle-cli extract takes its samples");
    return ResolveType(given, operand, option);
}

std::string ReportMissing(const std::string& operand, TTerminal& terminal,
                          const std::string& example) {
    if (std::string folder = FolderOperandText(operand, example); !folder.empty()) {
        terminal.Complain(folder);
        return folder;
    }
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
