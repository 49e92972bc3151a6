/*
 * Picks the sample class for a file type, either to load a path or to start a default-constructed
 * object, and sets how far a load narrows. An unknown type gives null, so test the result before
 * use.
 */
#include "sampleload.h"

#include "sam.h"
#include "smp.h"
#include "wav.h"

TLoadPurpose TLoadPurpose::ConversionTo(FileType destination, std::uint16_t rate, bool keepFormat) {
    // A .smp destination gets the 16-bit stereo limit only with keepFormat; .sam gets 8-bit mono
    // regardless.
    const bool wide = destination == kTypeWav || (destination == kTypeSmp && keepFormat);
    return {wide ? kNarrowStereo16 : kNarrowMono8, rate};
}

TLoadPurpose TLoadPurpose::Playback(std::uint16_t rate) { return {kNarrowStereo16, rate}; }

std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose) {
    switch (type) {
        // A WAV load is passed no rate, a .sam load no width limit.
        case kTypeWav: return std::make_unique<TWAVFile>(path, purpose.widest);
        case kTypeSam: return std::make_unique<TSAMFile>(path, purpose.rate);
        case kTypeSmp: return std::make_unique<TSMPFile>(path, purpose.rate, purpose.widest);
        default: return nullptr;
    }
}

std::unique_ptr<TSampleFile> NewSampleFile(std::uint8_t type) {
    switch (type) {
        case kTypeWav: return std::make_unique<TWAVFile>();
        case kTypeSam: return std::make_unique<TSAMFile>();
        case kTypeSmp: return std::make_unique<TSMPFile>();
        default: return nullptr;
    }
}
