#include "operands.h"

#include <sys/stat.h>

#include "options.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "sound/formats/formattable.h"
#include "sound/modules/modulereaders.h"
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
    for (const TFoundFile& file : FindFiles(operand))
        if (IsModuleFile(file.path)) return file.path;
    return std::nullopt;
}

}  // namespace

std::string FolderOperandText(const std::string& operand, const std::string& example) {
    if (!IsFolder(operand)) return {};
    if (example.empty()) return operand + " is a folder: give one file";
    std::string folder = operand;
    if (!IsPatternSeparator(folder.back())) folder += '/';
    return operand + " is a folder: give a pattern such as '" + folder + example + "', or -r";
}

std::vector<TFoundFile> FindOperandTree(const std::string& operand, bool followLinks,
                                        const std::function<bool(const TFoundFile&)>& takes,
                                        const std::string& what, TTerminal& terminal,
                                        bool& failed) {
    const TTreeFound found = FindTree(operand, {followLinks, takes});
    for (const std::string& folder : found.unreadable) terminal.Complain("cannot read " + folder);
    failed = failed || !found.unreadable.empty();
    if (found.files.empty() && found.unreadable.empty()) {
        failed = true;
        if (IsFolder(operand) || HasWildcardsAnywhere(operand))
            terminal.Complain(IsFolder(operand) ? "no " + what + " under " + operand
                                                : "no " + what + " matches " + operand);
        else
            ReportMissing(operand, terminal);
    }
    return found.files;
}

bool IsModuleInTree(const TFoundFile& file) {
    if (TypeFromExtension(file.name)) return false;
    const std::optional<std::string> format = ModuleFormatByContent(file.path);
    if (!format) return false;
    for (const TModuleReaderRow& reader : ModuleReaders())
        if (reader.format != nullptr && *format == reader.format) return true;
    TSoundOutcome listed;  // a file that is no module is no failure here
    return ListModuleHeaders(file.path, listed).has_value();
}

std::optional<FileType> TreeFileType(const std::string& operand,
                                     const std::optional<FileType>& given, const TFoundFile& file) {
    std::optional<FileType> own = TypeFromExtension(file.name);
    if (!given) {
        if (const std::optional<FileType> content = ContentTypeNotItsName(file)) own = content;
    }
    if (IsFolder(operand)) return given && own != given ? std::nullopt : own;
    if (given) return given;
    if (const std::optional<FileType> named = TypeFromExtension(PatternName(operand))) return named;
    return own;
}

std::optional<FileType> ContentTypeNotItsName(const TFoundFile& file) {
    // Beside the name's type: raw data keep theirs but for a clear mark of
    // another format.
    const std::optional<FileType> named = TypeFromExtension(file.name);
    const std::optional<FileType> content = TypeByContent(file.path, named);
    if (!content || content == named) return std::nullopt;
    return content;
}

std::string ReadByContentText(const std::string& path, FileType type) {
    return path + " is read as a " + FormatOf(type)->called + " file, by its content";
}

FileType OperandType(const std::optional<FileType>& given, const std::string& operand,
                     const char* option) {
    if (given) return *given;
    if (auto type = TypeFromExtension(operand)) return *type;
    // A name of no type: what the files hold, where they all hold one type.
    std::optional<FileType> shared;
    bool agree = true;
    for (const TFoundFile& file : FindFiles(operand)) {
        const std::optional<FileType> type = TypeByContent(file.path);
        agree = agree && type && (!shared || shared == type);
        shared = type;
    }
    if (shared && agree) return *shared;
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
    if (HasWildcardsAnywhere(operand)) {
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
