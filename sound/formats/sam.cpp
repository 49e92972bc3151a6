#include "sound/formats/sam.h"

#include <cstring>
#include <memory>

#include "platform/fileio.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// The one change .sam bytes undergo between the file and the buffer, both ways.
struct TCopyInverted {
    std::uint32_t operator()(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t count) const {
        CopySignInverted(destination, source, count);
        return count;
    }
};

}  // namespace

void CopySignInverted(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
    // 32 bytes per step, as four words in four variables that the compiler
    // keeps in vector registers (an array of them made it store each step to
    // the stack as well, a third slower): this runs over every byte of every
    // load and save. Each step reads all its words before it writes any, so
    // the copy may be in place.
    constexpr std::uint64_t kSignBits = 0x8080808080808080u;
    constexpr std::uint32_t kWord = sizeof kSignBits;
    std::uint32_t i = 0;
    for (; i + 4 * kWord <= count; i += 4 * kWord) {
        std::uint64_t w0, w1, w2, w3;
        std::memcpy(&w0, source + i, kWord);
        std::memcpy(&w1, source + i + kWord, kWord);
        std::memcpy(&w2, source + i + 2 * kWord, kWord);
        std::memcpy(&w3, source + i + 3 * kWord, kWord);
        w0 ^= kSignBits;
        w1 ^= kSignBits;
        w2 ^= kSignBits;
        w3 ^= kSignBits;
        std::memcpy(destination + i, &w0, kWord);
        std::memcpy(destination + i + kWord, &w1, kWord);
        std::memcpy(destination + i + 2 * kWord, &w2, kWord);
        std::memcpy(destination + i + 3 * kWord, &w3, kWord);
    }
    for (; i < count; ++i) destination[i] = source[i] ^ 0x80u;
}

void InvertSignBits(std::uint8_t* bytes, std::uint32_t count) {
    CopySignInverted(bytes, bytes, count);
}

TSAMFile::TSAMFile(const std::string& fileName, std::uint32_t rate) : TSampleFile(fileName) {
    description = TSampleDescription::Mono8(rate);
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        std::unique_ptr<TBigBuffer> loaded =
            ReadSampleDataThrough(file, file.Length(), name, TCopyInverted{});
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TSAMFile::Save() {
    try {
        WriteSampleFile(name, nullptr, 0, buffer, TStagedSegmentWrite<TCopyInverted>{});
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
