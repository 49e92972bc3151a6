// A load of sound that a decoder hands out (our PCM decoder, libsndfile):
// the frames narrowed to what the load is for, and the description of what
// the buffer then holds. Shared by the containers whose data are not taken
// as they stand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/sampledescription.h"
#include "sound/sample/sampleform.h"

// Reads up to `frames` frames of `decoder` (Channels, Rate, Read of Sample
// and Rewind as TPcmDecoder has them) into a new buffer of `widest`'s bits
// and at most its channels; `description` gets the rate, channels and bits
// of what the buffer holds, nothing else. Throws TXFile as the decoder does.
template <typename Sample, typename Decoder>
std::unique_ptr<TBigBuffer> LoadDecodedAs(Decoder& decoder, std::uint64_t frames,
                                          TNarrowTarget widest, const std::string& name,
                                          TSampleDescription& description) {
    const unsigned channels = decoder.Channels();
    TNarrowTarget target = widest;
    target.channels = std::min(channels, widest.channels);
    description.rate = decoder.Rate();
    description.channels = static_cast<std::uint16_t>(target.channels);
    description.bits = static_cast<std::uint16_t>(target.bits);
    return ReadNarrowed<Sample>(decoder, frames, channels, target, name);
}

// The same in the form the decoder's Form() names.
template <typename Decoder>
std::unique_ptr<TBigBuffer> LoadDecoded(Decoder& decoder, std::uint64_t frames,
                                        TNarrowTarget widest, const std::string& name,
                                        TSampleDescription& description) {
    switch (decoder.Form()) {
        case TSampleForm::kDouble:
            return LoadDecodedAs<double>(decoder, frames, widest, name, description);
        case TSampleForm::kInt32:
            return LoadDecodedAs<std::int32_t>(decoder, frames, widest, name, description);
        case TSampleForm::kInt16: break;
    }
    return LoadDecodedAs<std::int16_t>(decoder, frames, widest, name, description);
}
