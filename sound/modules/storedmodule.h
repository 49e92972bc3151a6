// What our own module readers share: a module whose samples are read
// straight from its own file, each at an offset of it in a stored form
// (storedform.h); the reading of a module's header fields; and the sentences
// that say what a damaged file lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/modules/module.h"
#include "sound/sample/storedform.h"

// Where and how the file holds one sample's data.
struct TStoredData {
    std::uint64_t offset = 0;  // the first byte of the first channel
    TStoredForm form;
};

class TStoredModule : public TModule {
public:
    // Holds `file` open for ReadData; `path` names it in messages.
    TStoredModule(std::unique_ptr<TInputFile> file, std::string path);

    TModuleListing& Contents() { return listing; }
    // Appends a slot to the listing; `where` is used only when it is not empty.
    void Add(TModuleSample sample, const TStoredData& where);

    // The bytes of the file from `offset`, `count` at most: fewer where the
    // file ends. A failed read throws TXFile code 1.
    std::vector<std::uint8_t> ReadSpan(std::uint64_t offset, std::size_t count);
    std::uint64_t FileLength() const { return file->Length(); }
    // The file itself, for a reader that walks what it holds (any position).
    TInputFile& File() { return *file; }

    // A module read from a file of its own (not a packed one's unpacking)
    // can be reopened by its path.
    bool CloseFile() override;
    bool ReopenFile() override;

private:
    std::unique_ptr<TBigBuffer> LoadData(std::size_t index) override;

    // The bytes a read of the file for ReadSpan takes: the headers of most
    // modules, and of an XM's instrument with its sample headers.
    static constexpr std::size_t kWindowBytes = 4096;

    std::unique_ptr<TInputFile> file;
    std::vector<TStoredData> stored;   // one for each slot of the listing
    std::vector<std::uint8_t> window;  // the file's bytes from windowAt
    std::uint64_t windowAt = 0;
    TFileState state;  // of the file the listing was read from
};

// A text field of a header: its bytes up to the first zero byte.
std::string FieldText(const std::uint8_t* field, std::size_t width);

// The damage notes. Each names the sample by its number.
std::string CutNote(unsigned number, std::uint64_t frames, std::uint64_t declared);
std::string PastEndNote(unsigned number);
// Adds the note for a sample of which the file holds `sample.frames` of
// `declared` frames, if it holds fewer.
void NoteMissingFrames(TModuleSample& sample, std::uint64_t declared);
