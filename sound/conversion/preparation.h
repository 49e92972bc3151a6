// The one step that prepares a sample for its destination and writes it,
// shared by every conversion of a file and every sample taken out of a
// module: the edits of its description, the form the destination keeps
// (narrowed with dither and normalising where it holds less), the level the
// normalising added given back in the volume, a fit to ScreamTracker 3, what
// -v says of it all, and the save.
//
// A sample may come in the destination's form already: a conversion loads
// its source for the destination (LoadPurpose), so that a wide file is
// decoded once, straight into that form, with the options applied on the
// way. A module's sample comes as the module stores it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sound/formats/filetype.h"
#include "sound/formats/sampleload.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampledescription.h"

// An edit of the description on its way to the destination (a loop, a
// volume, a name the user set): it changes `description` of a sample of
// `frames` frames and may say what it did in `notes`. Edits act first, in
// order, on the description as the source gives it; the narrowing, the fit
// and the destination then see the edited one.
using TDescriptionEdit = std::function<void(TSampleDescription& description, std::uint64_t frames,
                                            std::vector<std::string>& notes)>;

// What a sample becomes on its way into a file of `type`.
struct TPreparation {
    FileType type = kTypeSmp;
    // A .smp keeps 16 bits and two channels (the row's widestKept).
    bool keepFormat = false;
    // Dither and normalising where data are narrowed to 8 bits.
    TNarrowOptions options{};
    // Made what ScreamTracker 3 loads whole (st3fit.h); 8-bit mono.
    bool fitST3 = false;
    std::vector<TDescriptionEdit> edits;
    // What must be done before the file is written (the folders it needs);
    // false with the reason fails the sample with code 4, nothing written.
    std::function<bool(const std::string& path, std::string& reason)> beforeSave;

    // What a load of a source for this destination is for: decoded straight
    // into the form the destination keeps, the options applied as it is;
    // for a fit, held as wide as the sound device plays and the options left
    // to the fit, which narrows after resampling. `rate` stands for a rate
    // the source does not say; `ask` is asked about a file without header.
    TLoadPurpose LoadPurpose(std::uint16_t rate, const TQuestionReporter& ask = {}) const;
};

// A sample on its way.
struct TSampleOnItsWay {
    // One share of the data, which the step takes over (a conversion adds
    // one to its source's: AddRef).
    TBigBuffer* buffer = nullptr;
    TSampleDescription description;
    // What the options did when a load for LoadPurpose applied them; none
    // for data that come as they are stored.
    std::optional<TLevelChange> optionsDone;
};

// Prepares `sample` and writes it as a file of `preparation.type` to `path`.
// `sourceName` names the sample when it has no name and the destination's
// row takes the name of the source file. The outcome holds the notes for -v
// (what the destination dropped or changed, the fit, the level change, the
// edits) and the failure, when the sample could not be made (code 4 with
// the reason: a fit without libsamplerate, a narrowing refused) or saved.
// Exhausted memory passes out as std::bad_alloc.
TSoundOutcome PrepareAndSave(TSampleOnItsWay sample, const TPreparation& preparation,
                             const std::string& path, const std::string& sourceName = {});
