#include "sound/formats/sam.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// The file's form: signed bytes, one a frame; or unsigned ones, the
// buffer's own convention.
const TStoredForm kSamForm = TStoredForm::Pcm(8, true);
const TStoredForm kUnsignedForm = TStoredForm::Pcm(8, false);

// The bytes of a raw file looked at for its sign: enough for any sound to
// cross zero many times, few enough to read at once.
constexpr std::size_t kSignProbeBytes = 65536;

// The buffer's bytes in the file's form, for the staged write.
struct TStoreSigned {
    std::uint32_t operator()(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t count) {
        return static_cast<std::uint32_t>(writer.Store(source, count, destination));
    }
    TStoredWriter writer{kSamForm};
};

}  // namespace

TSAMFile::TSAMFile(const std::string& fileName, std::uint32_t rate, bool unsignedData,
                   std::uint64_t mostFrames)
    : TSampleFile(fileName), unsignedData(unsignedData) {
    description = TSampleDescription::Mono8(rate);
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const std::uint64_t length = std::min(file->Length(), mostFrames);
        buffer =
            ViewOfFile(std::move(file), name, 0, unsignedData ? kUnsignedForm : kSamForm, length)
                .release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TSAMFile::Save() {
    try {
        if (unsignedData)
            WriteSampleFile(name, nullptr, 0, buffer);
        else
            WriteSampleFile(name, nullptr, 0, buffer, TStagedSegmentWrite<TStoreSigned>{});
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

std::optional<bool> RawDataLookSigned(const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return std::nullopt;
    std::vector<std::uint8_t> bytes(kSignProbeBytes);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    // A step between neighbours that keeps bit 7 is the same step in both
    // readings; one that changes it is a step of d read as unsigned and
    // 256 - d read as signed.
    std::uint64_t asUnsigned = 0;
    std::uint64_t asSigned = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const int distance = std::abs(int{bytes[i]} - int{bytes[i - 1]});
        const bool crossing = ((bytes[i] ^ bytes[i - 1]) & 0x80) != 0;
        asUnsigned += static_cast<std::uint64_t>(distance);
        asSigned += static_cast<std::uint64_t>(crossing ? 256 - distance : distance);
    }
    if (2 * asSigned <= asUnsigned && asUnsigned > 0) return true;
    if (2 * asUnsigned <= asSigned && asSigned > 0) return false;
    return std::nullopt;
}
