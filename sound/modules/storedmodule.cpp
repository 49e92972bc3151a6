/*
 * Serves the samples of a module straight from its own file. A reader fetches header fields with
 * ReadSpan, which keeps a window of the file in memory, and records each slot with Add; LoadData
 * later finds a slot's place by its index and reads the data from there. The listing and the list
 * of places must stay equally long and in the same order, so slots have to be appended through Add
 * alone. The free functions at the end cut text fields and word the notes on missing data.
 */
#include "sound/modules/storedmodule.h"

#include <algorithm>
#include <cstring>

#include "sound/codecs/storedsamples.h"
#include "sound/sample/errors.h"

// The parameter `file` is empty after the move, so the state is taken from the member, which is
// declared before `state` and therefore initialized first.
TStoredModule::TStoredModule(std::unique_ptr<TInputFile> file, std::string path)
    : TModule(std::move(path)), file(std::move(file)), state(this->file->State()) {}

bool TStoredModule::CloseFile() {
    file->Close();
    std::vector<std::uint8_t>().swap(window);
    windowAt = 0;
    return true;
}

bool TStoredModule::ReopenFile() {
    // An unpacked module's file has no name: its path opens the packed file,
    // whose state is another's, so such a module is opened anew.
    if (file->Open(Path()) && file->State() == state) return true;
    // A file that opened but has another state is closed again, since the offsets in `stored` hold
    // only for the file that was listed.
    file->Close();
    return false;
}

void TStoredModule::Add(TModuleSample sample, const TStoredData& where) {
    listing.samples.push_back(std::move(sample));
    stored.push_back(where);
}

std::vector<std::uint8_t> TStoredModule::ReadSpan(std::uint64_t offset, std::size_t count) {
    const std::uint64_t length = file->Length();
    if (offset >= length) return {};
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset));
    // A reader asks for its headers in small pieces, mostly one after the
    // other: one read of the file answers the pieces that follow it.
    if (offset < windowAt || offset + size > windowAt + window.size()) {
        // A large piece is read by itself and leaves the window as it was.
        if (size >= kWindowBytes) {
            std::vector<std::uint8_t> bytes(size);
            if (file->ReadAt(offset, bytes.data(), size) != size)
                throw TXFile(kErrOpen, Path(), ShortReadReason(*file));
            return bytes;
        }
        // The new window starts at the piece asked for and covers it, as `size` is below
        // kWindowBytes and within the file. With a full window at 0, 80 bytes at 4090 would reach
        // 4170, past 4096, so the next window begins at 4090.
        window.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, length - offset)));
        windowAt = offset;
        if (file->ReadAt(offset, window.data(), window.size()) != window.size()) {
            // Emptied so that no later call is answered with bytes that were not read.
            window.clear();
            throw TXFile(kErrOpen, Path(), ShortReadReason(*file));
        }
    }
    const auto from = window.begin() + static_cast<std::ptrdiff_t>(offset - windowAt);
    return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(size));
}

std::unique_ptr<TBigBuffer> TStoredModule::LoadData(std::size_t index) {
    const TModuleSample& sample = listing.samples[index];
    const TStoredData& where = stored[index];
    if (!where.form.IsPacked()) {
        TStoredReader reader(TStoredBytes(*file, Path()), where.offset, where.form, sample.frames);
        return ReadHeldSamples(reader, Path());
    }
    try {
        TStoredReader reader(TStoredBytes(*file, Path()), where.offset, where.form, sample.frames);
        return ReadHeldSamples(reader, Path());
    } catch (const TXFile& failure) {
        // Packed data may break off inside the file: name the sample.
        throw TXFile(failure.code, failure.fileName,
                     "sample " + std::to_string(sample.number) + ": " + failure.reason);
    }
}

std::string FieldText(const std::uint8_t* field, std::size_t width) {
    if (width == 0) return {};  // a cut header may hold nothing of the field
    // A field filled to its width has no zero byte, and then the whole width is the text.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, width));
    return std::string(field, end != nullptr ? end : field + width);
}

std::string CutNote(unsigned number, std::uint64_t frames, std::uint64_t declared) {
    return "sample " + std::to_string(number) + " cut to " + std::to_string(frames) + " of " +
           std::to_string(declared) + " frames: the file ends";
}

std::string PastEndNote(unsigned number) {
    return "sample " + std::to_string(number) + " skipped: its data lie past the end of the file";
}

void NoteMissingFrames(TModuleSample& sample, std::uint64_t declared) {
    // A sample declared with no frames lacks nothing, so it gets no note although its count is 0.
    if (sample.frames >= declared) return;
    sample.damage.push_back(sample.frames == 0 ? PastEndNote(sample.number)
                                               : CutNote(sample.number, sample.frames, declared));
}
