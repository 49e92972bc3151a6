#include "extract.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "destination.h"
#include "extractname.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/destinationform.h"
#include "sound/conversion/lossnotes.h"
#include "sound/conversion/smploops.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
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
                   std::vector<std::string>& notes, std::string& madeFolder) {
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
        if (auto* sam = dynamic_cast<TSAMFile*>(destination.get()))
            sam->unsignedData = request.unsignedRaw;
        destination->SetName(file.destinationPath);
        if (auto* smp = dynamic_cast<TSMPFile*>(destination.get())) smp->SetDosName(file.dosName);
        destination->SetData(data.release(), description);
        std::string reason;
        if (request.fitST3 && !FitToST3(*destination, request.options, change, changed, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TExtractOutcome::kWriteFailed;
        }
        notes = std::move(edited);
        TSampleShape stored{sample.description.bits, sample.description.channels,
                            sample.description.rate};
        if (request.edits.channel) stored.channels = 1;
        const std::uint64_t frames =
            destination->buffer != nullptr
                ? destination->buffer->Size() / destination->description.BytesPerFrame()
                : 0;
        const std::vector<std::string> lost =
            LossNotes(stored, destination->description, frames, request.type, request.fitST3);
        notes.insert(notes.end(), lost.begin(), lost.end());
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
        notes.insert(notes.end(), file.notes.begin(), file.notes.end());
        // The files of a module share their folder: it is made once.
        const std::string folder =
            file.destinationPath.substr(0, file.destinationPath.rfind('/') + 1);
        if (folder != madeFolder && !MakeFoldersFor(file.destinationPath, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TExtractOutcome::kWriteFailed;
        }
        madeFolder = folder;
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
    struct TListed {
        std::string path;
        std::string folder;  // below request.folder
        TModuleListing listing;
        std::string part;  // the module's part of its files' names
    };
    std::vector<TListed> listed;
    for (std::size_t module = 0; module < request.modules.size(); ++module) {
        const std::string& path = request.modules[module];
        std::optional<TModuleListing> listing = ListModuleHeaders(path);
        if (!listing) {
            ++plan.unreadableModules;
            continue;
        }
        listed.push_back(
            {path, module < request.subfolders.size() ? request.subfolders[module] : std::string(),
             std::move(*listing), ModuleNamePart(path)});
    }
    // Modules whose names would meet in one folder (song.it, song.xm) are
    // named by their whole file names; names that still meet are the plan
    // check's to refuse.
    const auto key = [](const TListed& module) {
        std::string part = module.part;
        std::transform(part.begin(), part.end(), part.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return std::make_pair(module.folder, part);
    };
    // (Modules of one file name from two folders gain nothing by it.)
    std::map<std::pair<std::string, std::string>, std::set<std::string>> sharing;
    const auto fileName = [](const TListed& module) {
        std::string name = DistinctModuleNamePart(module.path);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    };
    for (const TListed& module : listed) sharing[key(module)].insert(fileName(module));
    for (TListed& module : listed)
        if (sharing[key(module)].size() > 1) module.part = DistinctModuleNamePart(module.path);

    for (const TListed& module : listed) {
        const std::string& path = module.path;
        const std::string folder = request.folder + module.folder +
                                   (request.folderPerModule ? module.part + "/" : std::string());
        const TModuleListing& listing = module.listing;
        for (const std::string& text : listing.damage) plan.damage.push_back(path + ": " + text);
        for (std::size_t slot = 0; slot < listing.samples.size(); ++slot) {
            const TModuleSample& sample = listing.samples[slot];
            for (const std::string& text : sample.damage) plan.damage.push_back(path + ": " + text);
            // Empty slots keep their numbers unused.
            if (sample.IsEmpty()) continue;
            TExtractedFile file;
            file.modulePath = path;
            file.slot = slot;
            file.number = sample.number;
            bool fromInstrument = false;
            const std::string name =
                request.withNames
                    ? NameForFile(sample.description.name, sample.instrumentName, fromInstrument)
                    : std::string();
            if (fromInstrument) {
                // Blanks at the ends are padding, shown as nothing.
                const auto trimmed = [](const std::string& text) {
                    const std::size_t first = text.find_first_not_of(' ');
                    return first == std::string::npos
                               ? std::string()
                               : text.substr(first, text.find_last_not_of(' ') - first + 1);
                };
                const std::string own = trimmed(sample.description.name);
                file.notes.push_back(
                    "named for its instrument \"" + trimmed(sample.instrumentName) + "\"" +
                    (own.empty() ? std::string(": the sample has no name")
                                 : ": the sample's name \"" + own + "\" reads as text"));
            }
            const std::size_t slots = listing.samples.size();
            file.destinationPath =
                folder + ExtractedSampleNameFor(module.part, sample.number, slots, name,
                                                request.withNames, request.type);
            file.dosName = ExtractedDosName(module.part, sample.number, slots, request.type);
            plan.files.push_back(std::move(file));
        }
    }
    return plan;
}

TExtractTotals RunExtraction(const TExtractPlan& plan, const TExtractObserver& observer,
                             const TExtractStop& stop) {
    TExtractTotals totals;
    totals.failed = plan.unreadableModules;
    std::unique_ptr<TModule> module;
    std::string madeFolder;               // the folder of the last file written, made already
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
        outcome.result = stillThere
                             ? WriteSample(*module, file, plan.request, outcome.notes, madeFolder)
                             : TExtractOutcome::kReadFailed;
        if (outcome.result == TExtractOutcome::kWritten)
            ++totals.written;
        else
            ++totals.failed;
        if (observer) observer(outcome);
    }
    return totals;
}
