#include "sound/conversion/preparation.h"

#include <algorithm>
#include <memory>

#include "platform/pathtext.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/formattable.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/normalize.h"

namespace {

// Brings the data of `file`, as a module stores them, into the form `widest`
// holds: as they are when it holds them (the options acting in their own
// buffer), else narrowed by the rule every conversion follows (channels
// averaged, each value rounded), the options acting on the way.
void NarrowToDestination(TSampleFile& file, TNarrowTarget widest) {
    TSampleDescription& description = file.description;
    if (description.bits <= widest.bits && description.channels <= widest.channels) {
        if (widest.options.Any()) {
            const TLevelChange change = NarrowHeldData(*file.buffer, description, widest.options);
            if (widest.options.outcome != nullptr) *widest.options.outcome = change;
        }
        return;
    }
    TNarrowTarget target = widest;
    target.bits = std::min<unsigned>(description.bits, widest.bits);
    target.channels = std::min<unsigned>(description.channels, widest.channels);
    const std::uint64_t frames = file.buffer->Size() / description.BytesPerFrame();
    std::unique_ptr<TBigBuffer> narrowed;
    {
        // The walk over the old data ends before they go.
        TBufferFrames source(*file.buffer, description.bits, description.channels);
        narrowed =
            ReadNarrowed<std::int16_t>(source, frames, description.channels, target, file.name);
    }
    ReleaseBuffer(file.buffer);
    file.buffer = narrowed.release();
    description.bits = static_cast<std::uint16_t>(target.bits);
    description.channels = static_cast<std::uint16_t>(target.channels);
}

}  // namespace

TLoadPurpose TPreparation::LoadPurpose(std::uint16_t rate, const TQuestionReporter& ask) const {
    TLoadPurpose purpose;
    purpose.rate = rate;
    purpose.ask = ask;
    if (fitST3) {
        // The fit resamples the data as they are held and narrows them after,
        // so that the options act once.
        purpose.widest = kNarrowStereo16;
        return purpose;
    }
    const TSampleFormat* format = FormatOf(type);
    purpose.widest = format != nullptr ? format->holds.Widest(keepFormat) : kNarrowMono8;
    purpose.options = options;
    // The data are read in pieces as the save writes them, unless an option
    // needs them whole.
    purpose.streamed = true;
    return purpose;
}

TSoundOutcome PrepareAndSave(TSampleOnItsWay sample, const TPreparation& preparation,
                             const std::string& path, const std::string& sourceName) {
    const TSampleFormat& format = *FormatOf(preparation.type);
    // The destination holds the data from here on, so that its share goes
    // on every way out.
    const std::unique_ptr<TSampleFile> destination = format.create();
    destination->SetName(path);
    destination->SetData(sample.buffer, sample.description);
    TSampleDescription& description = destination->description;

    std::vector<std::string> edited;
    const std::uint64_t frames = destination->buffer != nullptr
                                     ? destination->buffer->Size() / description.BytesPerFrame()
                                     : 0;
    for (const TDescriptionEdit& edit : preparation.edits) edit(description, frames, edited);

    TLevelChange change = sample.optionsDone.value_or(TLevelChange{});
    std::vector<std::string> fitted;
    try {
        if (preparation.fitST3) {
            std::string reason;
            if (!FitToST3(*destination, preparation.options, change, fitted, reason))
                return TSoundOutcome::Failed(TXFile(kErrWrite, path, reason));
        } else if (!sample.optionsDone) {
            TNarrowTarget widest = format.holds.Widest(preparation.keepFormat);
            widest.options = preparation.options;
            widest.options.outcome = &change;
            NarrowToDestination(*destination, widest);
            // A load gives the level back as it applies the options.
            if (change.applied) description.volume = VolumeUndoing(description.volume, change.gain);
        }
    } catch (const TXFile& failure) {  // the narrowing's own refusal
        return TSoundOutcome::Failed(failure);
    }

    std::vector<std::string> notes = ConversionNotes(description, preparation.type);
    notes.insert(notes.end(), fitted.begin(), fitted.end());
    if (change.applied) {
        const std::string level =
            LevelChangeNote(change.gain, description.volume, format.holds.volume);
        if (!level.empty()) notes.push_back(level);
    }
    notes.insert(notes.end(), edited.begin(), edited.end());

    // Named after the source file only now: that is no change worth a note.
    if (format.holds.nameFromSourceFile && description.name.empty())
        description.name = FileNameOfPath(sourceName);
    if (std::string reason; preparation.beforeSave && !preparation.beforeSave(path, reason)) {
        TSoundOutcome outcome = TSoundOutcome::Failed(TXFile(kErrWrite, path, reason));
        outcome.notes = std::move(notes);
        return outcome;
    }
    destination->Save();
    TSoundOutcome outcome = destination->outcome;
    outcome.notes = std::move(notes);
    return outcome;
}
