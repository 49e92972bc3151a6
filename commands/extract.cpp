#include "extract.h"

#include <memory>
#include <new>

#include "extractname.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/sampleload.h"
#include "sound/modules/module.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/normalize.h"
#include "sound/sample/errors.h"

namespace {

using Result = TExtractOutcome::Result;

// The form a sample takes in a file of the request's type: what a conversion
// to that type keeps.
TNarrowTarget WidestFor(const TExtractRequest& request) {
    return TLoadPurpose::ConversionTo(request.type, 0, request.keepFormat).widest;
}

// The sample's data in the form its destination holds: as the module stores
// them when the destination holds that, else narrowed (channels averaged,
// each value rounded) by the rule every conversion follows.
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

// Writes one sample of an open module; the failures are reported by the
// module and the file objects.
Result WriteSample(TModule& module, const TExtractedFile& file, const TExtractRequest& request,
                   std::vector<std::string>& notes) {
    const TModuleSample& sample = module.Listing().samples[file.slot];
    std::unique_ptr<TBigBuffer> data;
    TSoundOutcome read;
    try {
        data = module.ReadData(file.slot, read);
    } catch (const std::bad_alloc&) {
        ReportError(TXFile(kErrOpen, file.modulePath, SystemReason(ENOMEM)));
        return TExtractOutcome::kReadFailed;
    }
    if (!data) {
        ReportOutcome(read);
        return TExtractOutcome::kReadFailed;
    }
    try {
        TSampleDescription description = sample.description;
        TLevelChange change;
        if (!request.fitST3) {
            TNarrowTarget widest = WidestFor(request);
            widest.options = request.options;
            widest.options.outcome = &change;
            data = InDestinationForm(std::move(data), description, widest, file.destinationPath);
            if (change.applied) description.volume = VolumeUndoing(description.volume, change.gain);
        }
        const std::unique_ptr<TSampleFile> destination = NewSampleFile(request.type);
        destination->SetName(file.destinationPath);
        destination->SetData(data.release(), description);
        std::vector<std::string> changed;
        std::string reason;
        if (request.fitST3 && !FitToST3(*destination, request.options, change, changed, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TExtractOutcome::kWriteFailed;
        }
        notes = ConversionNotes(destination->description, request.type);
        notes.insert(notes.end(), changed.begin(), changed.end());
        if (change.applied) {
            const std::string level = LevelChangeNote(change.gain, destination->description.volume,
                                                      request.type != kTypeSam);
            if (!level.empty()) notes.push_back(level);
        }
        notes.insert(notes.end(), sample.remarks.begin(), sample.remarks.end());
        destination->Save();
        ReportOutcome(destination->outcome);
        return destination->valid ? TExtractOutcome::kWritten : TExtractOutcome::kWriteFailed;
    } catch (const std::bad_alloc&) {
        ReportError(TXFile(kErrWrite, file.destinationPath, SystemReason(ENOMEM)));
        return TExtractOutcome::kWriteFailed;
    } catch (const TXFile& failure) {  // the narrowing's own refusal
        ReportError(failure);
        return TExtractOutcome::kWriteFailed;
    }
}

}  // namespace

TExtractPlan PlanExtraction(const TExtractRequest& request) {
    TExtractPlan plan;
    plan.request = request;
    for (const std::string& path : request.modules) {
        TSoundOutcome opened;
        const std::optional<TModuleListing> listing = ListModule(path, opened);
        if (!listing) {
            ReportOutcome(opened);
            ++plan.unreadableModules;
            continue;
        }
        for (const std::string& text : opened.damage) plan.damage.push_back(path + ": " + text);
        for (std::size_t slot = 0; slot < listing->samples.size(); ++slot) {
            const TModuleSample& sample = listing->samples[slot];
            // Empty slots keep their numbers unused.
            if (sample.IsEmpty()) continue;
            plan.files.push_back(
                {path, slot, sample.number,
                 request.folder + ExtractedSampleName(path, sample.number, listing->samples.size(),
                                                      sample.description.name, request.withNames,
                                                      request.type)});
        }
    }
    return plan;
}

TExtractTotals RunExtraction(const TExtractPlan& plan, const TExtractObserver& observer,
                             const TExtractStop& stop) {
    TExtractTotals totals;
    totals.failed = plan.unreadableModules;
    std::unique_ptr<TModule> module;
    const std::string* opened = nullptr;  // the module last opened, or tried
    for (const TExtractedFile& file : plan.files) {
        if (stop && stop()) break;
        // The files of one module stand together; each module is opened once.
        if (opened == nullptr || *opened != file.modulePath) {
            TSoundOutcome opening;
            module = OpenModule(file.modulePath, opening);
            ReportOutcome(opening);
            opened = &file.modulePath;
        }
        TExtractOutcome outcome;
        outcome.modulePath = file.modulePath;
        outcome.number = file.number;
        outcome.destinationPath = file.destinationPath;
        // The module may have changed since it was listed: a slot that is
        // gone or no longer this sample is not written.
        const bool stillThere = module && file.slot < module->Listing().samples.size() &&
                                module->Listing().samples[file.slot].number == file.number &&
                                !module->Listing().samples[file.slot].IsEmpty();
        outcome.result = stillThere ? WriteSample(*module, file, plan.request, outcome.notes)
                                    : TExtractOutcome::kReadFailed;
        if (outcome.result == TExtractOutcome::kWritten)
            ++totals.written;
        else
            ++totals.failed;
        if (observer) observer(outcome);
    }
    return totals;
}
