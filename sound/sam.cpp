#include "sam.h"

#include <cstring>
#include <memory>

#include "errors.h"
#include "platform/fileio.h"
#include "sampleio.h"

namespace {

// Turns one segment into .sam bytes for the time of its write and back again
// on every way out, so the shared buffer is never left signed, also when the
// write fails.
class TSignedForWrite {
public:
    TSignedForWrite(std::uint8_t* bytes, std::uint32_t count) : bytes(bytes), count(count) {
        InvertSignBits(bytes, count);
    }
    ~TSignedForWrite() { InvertSignBits(bytes, count); }
    TSignedForWrite(const TSignedForWrite&) = delete;
    TSignedForWrite& operator=(const TSignedForWrite&) = delete;

private:
    std::uint8_t* bytes;
    std::uint32_t count;
};

}  // namespace

void InvertSignBits(std::uint8_t* bytes, std::uint32_t count) {
    // 32 bytes per step, as four words that the compiler turns into vector
    // operations: this runs over every byte of every load and save.
    constexpr std::uint64_t kSignBits = 0x8080808080808080u;
    constexpr std::uint32_t kStep = 4 * sizeof kSignBits;
    std::uint32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        std::uint64_t words[4];
        std::memcpy(words, bytes + i, kStep);
        for (auto& word : words) word ^= kSignBits;
        std::memcpy(bytes + i, words, kStep);
    }
    for (; i < count; ++i) bytes[i] ^= 0x80u;
}

TSAMFile::TSAMFile(const std::string& fileName) : name(fileName) {
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        std::unique_ptr<TBigBuffer> loaded =
            ReadSampleData(file, file.Length(), name, InvertSignBits);
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}

TSAMFile::~TSAMFile() { ReleaseBuffer(buffer); }

void TSAMFile::SetName(const std::string& newName) { name = newName; }

void TSAMFile::Save() {
    try {
        WriteSampleFile<TSignedForWrite>(name, nullptr, 0, buffer);
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}
