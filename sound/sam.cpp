#include "sam.h"

#include <cstring>
#include <memory>

#include "errors.h"
#include "platform/fileio.h"
#include "sampleio.h"

namespace {

// The one change .sam bytes undergo between the file and the buffer, both ways.
struct TCopyInverted {
    void operator()(std::uint8_t* destination, const std::uint8_t* source,
                    std::uint32_t count) const {
        CopySignInverted(destination, source, count);
    }
};

}  // namespace

void CopySignInverted(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
    // 32 bytes per step, as four words that the compiler turns into vector
    // operations: this runs over every byte of every load and save. Each step
    // reads all its words before it writes any, so the copy may be in place.
    constexpr std::uint64_t kSignBits = 0x8080808080808080u;
    constexpr std::uint32_t kStep = 4 * sizeof kSignBits;
    std::uint32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        std::uint64_t words[4];
        std::memcpy(words, source + i, kStep);
        for (auto& word : words) word ^= kSignBits;
        std::memcpy(destination + i, words, kStep);
    }
    for (; i < count; ++i) destination[i] = source[i] ^ 0x80u;
}

void InvertSignBits(std::uint8_t* bytes, std::uint32_t count) {
    CopySignInverted(bytes, bytes, count);
}

TSAMFile::TSAMFile(const std::string& fileName) : name(fileName) {
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        std::unique_ptr<TBigBuffer> loaded =
            ReadSampleDataThrough(file, file.Length(), name, TCopyInverted{});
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
        WriteSampleFile(name, nullptr, 0, buffer, TStagedSegmentWrite<TCopyInverted>{});
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}
