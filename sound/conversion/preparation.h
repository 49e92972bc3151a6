// The one step that prepares a sample for its destination and writes it,
// shared by every conversion of a file and every sample taken out of a
// module: the edits (sampleedits.h: of its description, and of its data),
// the form the destination keeps (narrowed with dither and normalising where
// it holds less), the level the normalising added given back in the volume,
// the loops the destination can hold (smploops.h), a fit to ScreamTracker 3,
// what -v says of it all, and the save.
//
// A sample may come in the destination's form already: a conversion loads
// its source for the destination (LoadPurpose), so that a wide file is
// decoded once, straight into that form, with the options applied on the
// way. A module's sample comes as the module stores it, and so does a
// source that is edited or fitted: those are narrowed here, once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sound/conversion/lossnotes.h"
#include "sound/conversion/sampleedits.h"
#include "sound/formats/filetype.h"
#include "sound/formats/sampleload.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampledescription.h"

// What a sample becomes on its way into a file of `type`.
struct TPreparation {
    FileType type = kTypeSmp;
    // A .smp keeps 16 bits and two channels (the row's widestKept).
    bool keepFormat = false;
    // Dither and normalising where data are narrowed to 8 bits.
    TNarrowOptions options{};
    // Made what ScreamTracker 3 loads whole (st3fit.h); 8-bit mono.
    bool fitST3 = false;
    // The notes say what the sample lost on its way too: bits and channels
    // narrowed, a rate the destination cannot hold (lossnotes.h).
    bool explain = false;
    // What the user changes of the sample on its way, before anything else
    // happens to it; the narrowing, the fit and the destination see the
    // edited sample.
    TSampleEdits edits{};
    // What must be done before the file is written (the folders it needs);
    // false with the reason fails the sample with code 4, nothing written.
    std::function<bool(const std::string& path, std::string& reason)> beforeSave;

    // The sample is taken as wide as it is held (16-bit stereo at most) and
    // narrowed only here: for a fit, which narrows after resampling, and for
    // edits of the data, which work on the held sample.
    bool HeldWide() const { return fitST3 || edits.ChangesData(); }

    // What a load of a source for this destination is for: decoded straight
    // into the form the destination keeps, the options applied as it is,
    // its data read in pieces as the save writes them; held wide (above)
    // where the step works on them. `rate` stands for a rate the
    // source does not say; `ask` is asked about a file without header.
    TLoadPurpose LoadPurpose(std::uint16_t rate, const TQuestionReporter& ask = {}) const;
};

// A sample on its way.
struct TSampleOnItsWay {
    // The data, whose one share the step takes over (a conversion hands its
    // source's on: nobody else holds them, so that they may be replaced).
    TBigBuffer* buffer = nullptr;
    TSampleDescription description;
    // What the options did when a load for LoadPurpose applied them; none
    // for data that come as they are stored or held wide.
    std::optional<TLevelChange> optionsDone;
    // The file it comes from, for the edits' messages.
    std::string source;
    // What its load said of it (a sign uncertain), for -v.
    std::vector<std::string> notes;
    // The form its source holds it in, where known, for what it lost.
    std::optional<TSampleShape> stored;
};

// Prepares `sample` and writes it as a file of `preparation.type` to `path`.
// `sourceName` names the sample when it has no name and the destination's
// row takes the name of the source file. The outcome holds the notes for -v
// (what the destination dropped or changed, what the load said, the edits,
// the loops, the fit, the level change) and the failure, when the sample
// could not be made (code 4 with the reason: an edit that cannot be made, a
// fit without libsamplerate, a narrowing refused) or saved. Exhausted memory
// passes out as std::bad_alloc.
// `finish`, when given, gives the destination object a last touch before it
// is saved (an .smp's DOS name of the caller's choosing).
TSoundOutcome PrepareAndSave(TSampleOnItsWay sample, const TPreparation& preparation,
                             const std::string& path, const std::string& sourceName = {},
                             const std::function<void(TSampleFile&)>& finish = {});
