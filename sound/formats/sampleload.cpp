#include "sound/formats/sampleload.h"

#include "sound/formats/formattable.h"

TLoadPurpose TLoadPurpose::ConversionTo(FileType destination, std::uint16_t rate, bool keepFormat) {
    const TSampleFormat* format = FormatOf(destination);
    TLoadPurpose purpose;
    purpose.widest = format != nullptr ? format->holds.Widest(keepFormat) : kNarrowMono8;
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

std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose, TLevelChange* change) {
    const TSampleFormat* format = FormatOf(type);
    if (format == nullptr) return nullptr;
    // The options go with the narrowing a decoded source gets; data taken as
    // they stand get them here, after the load.
    TLevelChange done;
    TNarrowTarget widest = purpose.widest;
    widest.options = purpose.options;
    widest.options.outcome = &done;
    std::unique_ptr<TSampleFile> file = format->load(path, purpose, widest);
    if (!file->valid) return file;
    // The options leave a streamed load a view of its file.
    try {
        if (!purpose.streamed && file->buffer != nullptr) file->buffer->Materialize();
        if (!done.applied && purpose.options.Any() && file->buffer != nullptr) {
            if (file->buffer->View() != nullptr)
                done = NormalizeHeldView(file->buffer, file->description, purpose.options);
            else
                done = NarrowHeldData(*file->buffer, file->description, purpose.options);
        }
    } catch (const TXFile& failure) {
        file->Fail(failure);
        return file;
    }
    if (!purpose.options.Any()) return file;
    // After the load: it sets the volume its file gives.
    file->description.volume = GiveLevelBack(file->description.volume, done);
    if (change != nullptr) *change = done;
    return file;
}

std::unique_ptr<TSampleFile> NewSampleFile(std::uint8_t type) {
    const TSampleFormat* format = FormatOf(type);
    return format != nullptr && format->Written() ? format->create() : nullptr;
}
