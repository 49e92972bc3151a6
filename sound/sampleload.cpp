#include "sampleload.h"

#include "sam.h"
#include "smp.h"
#include "wav.h"

TLoadPurpose TLoadPurpose::ConversionTo(FileType /*destination*/, std::uint16_t rate) {
    // .sam and .smp files hold 8-bit mono; so, for now, does every WAV written.
    return {kNarrowMono8, rate, {}};
}

TLoadPurpose TLoadPurpose::Playback(std::uint16_t rate) { return {kNarrowStereo16, rate, {}}; }

namespace {

std::unique_ptr<TSampleFile> LoadAs(const std::string& path, std::uint8_t type, std::uint16_t rate,
                                    TNarrowTarget widest) {
    switch (type) {
        case kTypeWav: return std::make_unique<TWAVFile>(path, widest);
        case kTypeSam: return std::make_unique<TSAMFile>(path, rate);
        case kTypeSmp: return std::make_unique<TSMPFile>(path, rate, widest);
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose, TLevelChange* change) {
    // With options, the load keeps what the narrowing after it works on.
    std::unique_ptr<TSampleFile> file =
        LoadAs(path, type, purpose.rate, LoadTargetFor(purpose.widest, purpose.options));
    if (file != nullptr && file->valid) {
        const TLevelChange done = RequantizeSample(*file, purpose.widest, purpose.options);
        if (change != nullptr) *change = done;
    }
    return file;
}

std::unique_ptr<TSampleFile> NewSampleFile(std::uint8_t type) {
    switch (type) {
        case kTypeWav: return std::make_unique<TWAVFile>();
        case kTypeSam: return std::make_unique<TSAMFile>();
        case kTypeSmp: return std::make_unique<TSMPFile>();
        default: return nullptr;
    }
}
