#include "extract.h"

#include <memory>
#include <new>

#include "destination.h"
#include "extractname.h"
#include "sound/conversion/preparation.h"
#include "sound/modules/modulereaders.h"
#include "sound/sample/errors.h"

namespace {

using Result = TExtractOutcome::Result;

TPreparation PreparationOf(const TExtractRequest& request) {
    TPreparation preparation;
    preparation.type = request.type;
    preparation.keepFormat = request.keepFormat;
    preparation.options = request.options;
    preparation.fitST3 = request.fitST3;
    preparation.edits = request.edits;
    preparation.beforeSave = MakeFoldersFor;
    return preparation;
}

// Writes one sample of an open module; the failures are reported from their
// outcomes. The notes end with what the module holds of the sample that the
// description cannot carry.
Result WriteSample(TModule& module, const TExtractedFile& file, const TPreparation& preparation,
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
        const TSoundOutcome written =
            PrepareAndSave({data.release(), sample.description, {}, file.modulePath, {}},
                           preparation, file.destinationPath);
        ReportOutcome(written);
        notes = written.notes;
        notes.insert(notes.end(), sample.remarks.begin(), sample.remarks.end());
        return written.Ok() ? TExtractOutcome::kWritten : TExtractOutcome::kWriteFailed;
    } catch (const std::bad_alloc&) {
        ReportError(TXFile(kErrWrite, file.destinationPath, SystemReason(ENOMEM)));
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
    const TPreparation preparation = PreparationOf(plan.request);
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
        outcome.result = stillThere ? WriteSample(*module, file, preparation, outcome.notes)
                                    : TExtractOutcome::kReadFailed;
        if (outcome.result == TExtractOutcome::kWritten)
            ++totals.written;
        else
            ++totals.failed;
        if (observer) observer(outcome);
    }
    return totals;
}
