// Every module format that libxmp reads and our own readers do not (XM, IT
// with its compressed samples, MTM, 669 and the rest), through libxmp. The
// library is opened the first time such a module is met, never at start-up;
// only its header is built against.
//
// libxmp loads the whole module, samples decoded, and keeps it until the
// TModule goes; ReadData copies a sample out of it into the buffer's
// conventions. What libxmp does not say cannot be checked here: it cuts a
// sample that runs past the end of the file without saying by how much, so
// only a sample it found no data for at all is noted as damaged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/fileio.h"
#include "sound/modules/module.h"

// Loads the module in `file` (open, any position; named `path` in messages)
// with libxmp, which reads it through the open file and so unpacks nothing
// itself. Throws TXFile code 7 when libxmp cannot be loaded, code 6 (with
// libxmp's reason) when it cannot read the file. With `headersOnly`, libxmp
// passes over the sample data: the listing is the module's own account (a
// sample the file cuts keeps its declared length), and ReadData fails
// (code 1).
std::unique_ptr<TModule> ReadXmpModule(TInputFile& file, const std::string& path,
                                       bool headersOnly = false);
// The same of the file `path` as it stands (code 1 when it cannot be opened).
std::unique_ptr<TModule> ReadXmpModule(const std::string& path, bool headersOnly = false);

// libxmp's name for the format of the module in `file`, when libxmp knows
// it by its content; nothing when it does not, or libxmp is missing. Reports
// nothing.
std::optional<std::string> XmpModuleFormat(TInputFile& file);

// True when libxmp's own test takes `file` for a module it reads (only the
// file's first bytes are read); false too when libxmp is missing.
bool XmpTakes(TInputFile& file);

// Which shared library ReadXmpModule opens; for tests that show what happens
// when it is missing. Takes effect only before the first module is read.
void UseXmpLibrary(const std::string& soname);

// The version of the libxmp that ReadXmpModule uses, as 0xMMmmpp; loads it.
// 0 when it cannot be loaded.
unsigned XmpLibraryVersion();

// The rate of a sample that libxmp tunes by `transpose` semitones and
// `finetune` 128ths of a semitone from 8363 Hz, rounded to whole hertz.
std::uint32_t XmpRate(int transpose, int finetune);
