/*
 * Fits a held sample to the bits and channels its destination takes. A sample already within them
 * keeps its data, changed only when an option is set, by one route for a view and another for a
 * buffer in memory. Anything wider or with more channels is wrapped in a view that narrows on
 * reading, and the description is rewritten last because the source's form is taken from its old
 * values.
 */
#include "sound/conversion/destinationform.h"

#include <algorithm>

#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/sample/framesofbuffer.h"

std::unique_ptr<TBigBuffer> InDestinationForm(std::unique_ptr<TBigBuffer> data,
                                              TSampleDescription& description, TNarrowTarget widest,
                                              const std::string& name) {
    if (description.bits <= widest.bits && description.channels <= widest.channels) {
        if (widest.options.Any()) {
            TLevelChange change;
            if (data->View() != nullptr) {
                // An edit's frames stay a view: narrowed as they are read.
                TBigBuffer* held = data.release();
                // A bare pointer owns the buffer during the call, so both ways out must give it
                // back to data.
                try {
                    change = NormalizeHeldView(held, description, widest.options);
                } catch (...) {
                    data.reset(held);
                    throw;
                }
                data.reset(held);
            } else {
                change = NarrowHeldData(*data, description, widest.options);
            }
            if (widest.options.outcome != nullptr) *widest.options.outcome = change;
        }
        return data;
    }
    TNarrowTarget target = widest;
    // Neither value is ever raised: 8-bit stereo for a 16-bit mono destination becomes 8-bit mono.
    target.bits = std::min<unsigned>(description.bits, widest.bits);
    target.channels = std::min<unsigned>(description.channels, widest.channels);
    // A view of the narrowed frames, which reads the held ones a piece at a
    // time as it is read.
    const unsigned frameBytes = description.BytesPerFrame();
    // Counted before data is moved away; the division drops an incomplete last frame.
    const std::uint64_t frames = data->Size() / frameBytes;
    auto source = std::make_unique<THeldSamples>(
        std::make_unique<TFramesOfBuffer>(std::move(data), frameBytes), description.bits,
        description.channels);
    auto narrowed = NarrowedView<std::int16_t>(nullptr, std::move(source), frames,
                                               description.channels, target, name);
    description.bits = static_cast<std::uint16_t>(target.bits);
    description.channels = static_cast<std::uint16_t>(target.channels);
    return narrowed;
}
