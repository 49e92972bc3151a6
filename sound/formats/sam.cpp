#include "sound/formats/sam.h"

#include <memory>

#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// The file's form: signed bytes, one a frame.
const TStoredForm kSamForm = TStoredForm::Pcm(8, true);

// The buffer's bytes in the file's form, for the staged write.
struct TStoreSigned {
    std::uint32_t operator()(std::uint8_t* destination, const std::uint8_t* source,
                             std::uint32_t count) {
        return static_cast<std::uint32_t>(writer.Store(source, count, destination));
    }
    TStoredWriter writer{kSamForm};
};

}  // namespace

TSAMFile::TSAMFile(const std::string& fileName, std::uint32_t rate) : TSampleFile(fileName) {
    description = TSampleDescription::Mono8(rate);
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const std::uint64_t length = file->Length();
        buffer = ViewOfFile(std::move(file), name, 0, kSamForm, length).release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TSAMFile::Save() {
    try {
        WriteSampleFile(name, nullptr, 0, buffer, TStagedSegmentWrite<TStoreSigned>{});
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
