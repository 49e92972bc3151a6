// Opening a module: a table of the readers, one row each, asked in order by
// the file's first bytes. Our own readers come first (S3M, IT and XM by
// their marks, then MOD with a tracker's tag, then the 15-sample MOD of
// Soundtracker, which has none);
// libxmp takes whatever they leave, every other format it knows. A new reader
// is a row here and its own files; the readers themselves know nothing of
// each other or of this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

// The first bytes of a file that the probes look at: a MOD's tag ends there.
inline constexpr std::size_t kModuleHeadBytes = 1084;

struct TModuleReaderRow {
    const char* name;
    // The format's short name, as ModuleFormatByContent gives it; null for
    // libxmp, which names the format it finds.
    const char* format;
    // True when a file of `fileLength` bytes whose first `size` bytes are
    // `head` (at most kModuleHeadBytes) calls for this reader.
    bool (*probe)(const std::uint8_t* head, std::size_t size, std::uint64_t fileLength);
    // Reads the listing of the module in `file` (open, any position), named
    // `path` in messages; throws TXFile.
    std::unique_ptr<TModule> (*open)(std::unique_ptr<TInputFile> file, const std::string& path);
};

// Every row, libxmp's last: its probe takes anything.
std::span<const TModuleReaderRow> ModuleReaders();
// The first row whose probe takes the file.
const TModuleReaderRow& ChooseModuleReader(const std::uint8_t* head, std::size_t size,
                                           std::uint64_t fileLength);

// Opens the module `path` with the reader its content calls for. `outcome`
// gets the listing's damage, the module's own first and then each sample's
// in number order. Null, the failure in `outcome`, when the file cannot be
// opened or read (code 1), is no module that libxmp reads (code 6), or would
// need libxmp and libxmp is missing (code 7).
std::unique_ptr<TModule> OpenModule(const std::string& path, TSoundOutcome& outcome);

// True when the content of `path` is a module that one of the readers
// takes: an S3M, IT, XM or MOD by the marks their probes look for, any other by
// libxmp's own test. Quiet: a file that cannot be read, and any file when
// libxmp is missing and the marks are not there, is no module.
bool IsModuleFile(const std::string& path);

// The format of the module that `path` holds, known by its content alone and
// without a report: "S3M", "IT", "XM", "MOD", or libxmp's name for the other formats it
// reads. Nothing for a file that is no module (a RIFF file or an .smp with
// its header never is) or that cannot be read.
std::optional<std::string> ModuleFormatByContent(const std::string& path);

// The listing of the module `path`: what `info` shows. Nothing, the failure
// in `outcome`, when it cannot be opened; its damage as OpenModule gives it.
std::optional<TModuleListing> ListModule(const std::string& path, TSoundOutcome& outcome);
// The same from the module's headers alone, for a plan that reads the data
// later: our own readers read no data for a listing anyway, and libxmp is
// told to pass over them (ReadXmpModule, headersOnly), so that a module is
// loaded whole once, when its samples are written.
std::optional<TModuleListing> ListModuleHeaders(const std::string& path, TSoundOutcome& outcome);
// The module itself as ListModuleHeaders reads it: one of libxmp's holds no
// sample data (its ReadData fails).
std::unique_ptr<TModule> OpenModuleHeaders(const std::string& path, TSoundOutcome& outcome);
