#include "sound/conversion/destinationform.h"

#include <algorithm>

#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/narrowpass.h"

std::unique_ptr<TBigBuffer> InDestinationForm(std::unique_ptr<TBigBuffer> data,
                                              TSampleDescription& description, TNarrowTarget widest,
                                              const std::string& name) {
    if (description.bits <= widest.bits && description.channels <= widest.channels) {
        if (widest.options.Any()) {
            const TLevelChange change = NarrowHeldData(*data, description, widest.options);
            if (widest.options.outcome != nullptr) *widest.options.outcome = change;
        }
        return data;
    }
    TNarrowTarget target = widest;
    target.bits = std::min<unsigned>(description.bits, widest.bits);
    target.channels = std::min<unsigned>(description.channels, widest.channels);
    const std::uint64_t frames = data->Size() / description.BytesPerFrame();
    TBufferFrames source(*data, description.bits, description.channels);
    auto narrowed = ReadNarrowed<std::int16_t>(source, frames, description.channels, target, name);
    description.bits = static_cast<std::uint16_t>(target.bits);
    description.channels = static_cast<std::uint16_t>(target.channels);
    return narrowed;
}
