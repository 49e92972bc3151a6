#include "sound/formats/sampleload.h"

#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"

TLoadPurpose TLoadPurpose::ConversionTo(FileType destination, std::uint16_t rate, bool keepFormat) {
    const bool wide = destination == kTypeWav || (destination == kTypeSmp && keepFormat);
    TLoadPurpose purpose;
    purpose.widest = wide ? kNarrowStereo16 : kNarrowMono8;
    purpose.rate = rate;
    purpose.streamed = true;
    return purpose;
}

TLoadPurpose TLoadPurpose::Playback(std::uint16_t rate) {
    TLoadPurpose purpose;
    purpose.widest = kNarrowStereo16;
    purpose.rate = rate;
    return purpose;
}

namespace {

std::unique_ptr<TSampleFile> LoadAs(const std::string& path, std::uint8_t type,
                                    const TLoadPurpose& purpose, TNarrowTarget widest) {
    const std::uint16_t rate = purpose.rate;
    switch (type) {
        case kTypeWav: return std::make_unique<TWAVFile>(path, widest);
        case kTypeSam: return std::make_unique<TSAMFile>(path, rate, purpose.unsignedRaw);
        case kTypeSmp: return std::make_unique<TSMPFile>(path, rate, widest, purpose.signed16);
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose, TLevelChange* change) {
    // The options go with the narrowing a decoded source gets; data taken as
    // they stand get them here, after the load.
    TLevelChange done;
    TNarrowTarget widest = purpose.widest;
    widest.options = purpose.options;
    widest.options.outcome = &done;
    std::unique_ptr<TSampleFile> file = LoadAs(path, type, purpose, widest);
    if (file == nullptr || !file->valid) return file;
    // Normalising alone leaves a streamed load a view of its file; dither
    // narrows the data in memory.
    const bool inMemory = !purpose.streamed || purpose.options.dither;
    try {
        if (inMemory && file->buffer != nullptr) file->buffer->Materialize();
        if (!done.applied && purpose.options.Any() && file->buffer != nullptr) {
            if (file->buffer->View() != nullptr)
                done = NormalizeHeldView(file->buffer, file->description, purpose.options);
            else
                done = NarrowHeldData(*file->buffer, file->description, purpose.options);
        }
    } catch (const TXFile& failure) {
        file->valid = 0;
        ReportError(failure);
        return file;
    }
    if (!purpose.options.Any()) return file;
    // After the load: it sets the volume its file gives.
    file->description.volume = GiveLevelBack(file->description.volume, done);
    if (change != nullptr) *change = done;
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
