#include "extract.h"

#include <memory>
#include <new>

#include "destination.h"
#include "extractname.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/destinationform.h"
#include "sound/conversion/smploops.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/sampleload.h"
#include "sound/modules/modulereaders.h"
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

// Writes one sample of an open module; the failures are reported by the
// module and the file objects.
Result WriteSample(TModule& module, const TExtractedFile& file, const TExtractRequest& request,
                   std::vector<std::string>& notes) {
    const TModuleSample& sample = module.Listing().samples[file.slot];
    std::unique_ptr<TBigBuffer> data;
    try {
        data = module.ReadData(file.slot);
    } catch (const std::bad_alloc&) {
        ReportError(TXFile(kErrOpen, file.modulePath, SystemReason(ENOMEM)));
        return TExtractOutcome::kReadFailed;
    }
    if (!data) return TExtractOutcome::kReadFailed;
    try {
        TSampleDescription description = sample.description;
        TLevelChange change;
        std::vector<std::string> edited;
        if (request.edits.Any()) {
            TEditResult edit = EditSample(*data, description, request.edits, file.modulePath);
            if (!edit.ok) {
                ReportError(TXFile(kErrWrite, file.destinationPath, edit.reason));
                return TExtractOutcome::kWriteFailed;
            }
            if (edit.data) data = std::move(edit.data);
            edited = std::move(edit.notes);
        }
        if (!request.fitST3) {
            TNarrowTarget widest = WidestFor(request);
            widest.options = request.options;
            widest.options.outcome = &change;
            data = InDestinationForm(std::move(data), description, widest, file.destinationPath);
            description.volume = GiveLevelBack(description.volume, change);
        }
        std::vector<std::string> changed;
        if (request.type == kTypeSmp) {
            TBigBuffer* held = data.release();
            changed = PrepareSmpLoops(held, description);
            data.reset(held);
        }
        const std::unique_ptr<TSampleFile> destination = NewSampleFile(request.type);
        destination->SetName(file.destinationPath);
        destination->SetData(data.release(), description);
        std::string reason;
        if (request.fitST3 && !FitToST3(*destination, request.options, change, changed, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TExtractOutcome::kWriteFailed;
        }
        notes = std::move(edited);
        const std::vector<std::string> dropped =
            ConversionNotes(destination->description, request.type);
        notes.insert(notes.end(), dropped.begin(), dropped.end());
        notes.insert(notes.end(), changed.begin(), changed.end());
        if (change.applied) {
            const std::string level =
                LevelChangeNote(change.gain, change.volumeBefore, destination->description.volume,
                                request.type != kTypeSam);
            if (!level.empty()) notes.push_back(level);
        }
        notes.insert(notes.end(), sample.remarks.begin(), sample.remarks.end());
        if (!MakeFoldersFor(file.destinationPath, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TExtractOutcome::kWriteFailed;
        }
        destination->Save();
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
    for (std::size_t module = 0; module < request.modules.size(); ++module) {
        const std::string& path = request.modules[module];
        const std::string folder =
            request.folder +
            (module < request.subfolders.size() ? request.subfolders[module] : std::string());
        const std::optional<TModuleListing> listing = ListModule(path);
        if (!listing) {
            ++plan.unreadableModules;
            continue;
        }
        for (const std::string& text : listing->damage) plan.damage.push_back(path + ": " + text);
        for (std::size_t slot = 0; slot < listing->samples.size(); ++slot) {
            const TModuleSample& sample = listing->samples[slot];
            for (const std::string& text : sample.damage) plan.damage.push_back(path + ": " + text);
            // Empty slots keep their numbers unused.
            if (sample.IsEmpty()) continue;
            plan.files.push_back(
                {path, slot, sample.number,
                 folder + ExtractedSampleName(path, sample.number, listing->samples.size(),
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
            module = OpenModule(file.modulePath);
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
