// What the window changes of a sample on its way to the device or to a
// destination: for now its loop, set on the waveform strip. An edit is
// applied to the sample's description once it is loaded, before the
// conversion or the play sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sound/conversion/preparation.h"
#include "sound/sample/sampledescription.h"

struct TSampleEdits {
    // The loop in place of the one the file holds: `loop`, or none at all
    // where `loop` is empty. Nothing is changed unless `replaceLoop`.
    bool replaceLoop = false;
    std::optional<TSampleLoop> loop;

    bool Any() const { return replaceLoop; }

    // Applies the edits to the description of a sample of `frames` frames;
    // a loop is cut to them, as a file's is.
    void ApplyTo(TSampleDescription& description, std::uint64_t frames) const {
        if (replaceLoop) description.loop = LoopWithin(loop, frames);
    }

    // The edits as the prepare step takes them: none when there are none.
    std::vector<TDescriptionEdit> ForPreparation() const {
        if (!Any()) return {};
        return {[edits = *this](TSampleDescription& description, std::uint64_t frames,
                                std::vector<std::string>&) { edits.ApplyTo(description, frames); }};
    }
};
