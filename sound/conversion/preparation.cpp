#include "sound/conversion/preparation.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/pathtext.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/destinationform.h"
#include "sound/conversion/smploops.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/formattable.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/normalize.h"

TLoadPurpose TPreparation::LoadPurpose(std::uint16_t rate, const TQuestionReporter& ask) const {
    TLoadPurpose purpose;
    purpose.rate = rate;
    purpose.ask = ask;
    if (HeldWide()) {
        // The options act once, where the held data are narrowed. The fit
        // and the edits read the data in pieces as a conversion does.
        purpose.widest = kNarrowStereo16;
        purpose.streamed = true;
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
                             const std::string& path, const std::string& sourceName,
                             const std::function<void(TSampleFile&)>& finish) {
    const TSampleFormat& format = *FormatOf(preparation.type);
    // The destination holds the data from here on, so that its share goes
    // on every way out.
    std::unique_ptr<TSampleFile> destination;
    try {
        destination = format.create();
    } catch (...) {
        ReleaseBuffer(sample.buffer);
        throw;
    }
    destination->SetName(path);
    destination->SetData(sample.buffer, sample.description);
    TSampleDescription& description = destination->description;

    std::vector<std::string> edited;
    if (preparation.edits.Any()) {
        TEditResult edit =
            EditSample(*destination->buffer, description, preparation.edits, sample.source);
        if (!edit.ok) return TSoundOutcome::Failed(TXFile(kErrWrite, path, edit.reason));
        if (edit.data) {
            ReleaseBuffer(destination->buffer);
            destination->buffer = edit.data.release();
        }
        edited = std::move(edit.notes);
    }

    TLevelChange change = sample.optionsDone.value_or(TLevelChange{});
    // The load gave the level back from the source's volume; a volume given
    // for the source takes its place, and the level is given back from it.
    if (sample.optionsDone && preparation.edits.volume)
        description.volume = GiveLevelBack(*preparation.edits.volume, change);
    std::vector<std::string> changed;  // of the loops, and by the fit
    try {
        if (!preparation.fitST3 && !sample.optionsDone) {
            TNarrowTarget widest = format.holds.Widest(preparation.keepFormat);
            widest.options = preparation.options;
            widest.options.outcome = &change;
            // The destination holds the one share of these data.
            std::unique_ptr<TBigBuffer> held(std::exchange(destination->buffer, nullptr));
            destination->buffer =
                InDestinationForm(std::move(held), description, widest, path).release();
            // A load gives the level back as it applies the options.
            description.volume = GiveLevelBack(description.volume, change);
        }
        // A format of one forward loop gets a ping-pong loop unrolled into
        // it (before a fit, which then fits the unrolled sample).
        if (format.holds.loop && !format.holds.otherLoops)
            changed = PrepareSmpLoops(destination->buffer, description);
        if (preparation.fitST3) {
            std::string reason;
            if (!FitToST3(*destination, preparation.options, change, changed, reason))
                return TSoundOutcome::Failed(TXFile(kErrWrite, path, reason));
        }
    } catch (const TXFile& failure) {  // the narrowing's own refusal
        return TSoundOutcome::Failed(failure);
    }

    std::vector<std::string> notes;
    if (preparation.explain) {
        const std::uint64_t frames = destination->buffer != nullptr
                                         ? destination->buffer->Size() / description.BytesPerFrame()
                                         : 0;
        notes = LossNotes(sample.stored, description, frames, preparation.type, preparation.fitST3);
    }
    const std::vector<std::string> dropped = ConversionNotes(description, preparation.type);
    notes.insert(notes.end(), dropped.begin(), dropped.end());
    notes.insert(notes.end(), sample.notes.begin(), sample.notes.end());
    notes.insert(notes.end(), edited.begin(), edited.end());
    notes.insert(notes.end(), changed.begin(), changed.end());
    if (change.applied) {
        const std::string level = LevelChangeNote(change.gain, change.volumeBefore,
                                                  description.volume, format.holds.volume);
        if (!level.empty()) notes.push_back(level);
    }

    // Named after the source file only now: that is no change worth a note.
    if (format.holds.nameFromSourceFile && description.name.empty())
        description.name = FileNameOfPath(sourceName);
    if (std::string reason; preparation.beforeSave && !preparation.beforeSave(path, reason)) {
        TSoundOutcome outcome = TSoundOutcome::Failed(TXFile(kErrWrite, path, reason));
        outcome.notes = std::move(notes);
        return outcome;
    }
    if (finish) finish(*destination);
    destination->Save();
    TSoundOutcome outcome = destination->outcome;
    outcome.notes = std::move(notes);
    return outcome;
}
