#include "extract.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "destination.h"
#include "extractname.h"
#include "platform/knownfolders.h"
#include "sound/conversion/preparation.h"
#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/modules/modulereaders.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/normalize.h"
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
    // -v says what each sample lost on its way out of its module.
    preparation.explain = true;
    return preparation;
}

// Writes one sample of an open module; the failures are reported from their
// outcomes. The notes end with what the module holds of the sample that the
// description cannot carry, and what the plan said of the file.
Result WriteSample(TModule& module, const TExtractedFile& file, const TExtractRequest& request,
                   const TPreparation& preparation, std::vector<std::string>& notes) {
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
        // A .smp gets the DOS name the plan gave it (8.3, its own in the run); a
        // .sam is written as unsigned bytes where the user says its bytes are.
        const auto finish = [&file, &request](TSampleFile& destination) {
            if (auto* smp = dynamic_cast<TSMPFile*>(&destination)) smp->SetDosName(file.dosName);
            if (auto* sam = dynamic_cast<TSAMFile*>(&destination))
                sam->unsignedData = request.unsignedRaw;
        };
        TSampleShape stored{sample.description.bits, sample.description.channels,
                            sample.description.rate};
        if (request.edits.channel) stored.channels = 1;
        const TSoundOutcome written =
            PrepareAndSave({data.release(), sample.description, {}, file.modulePath, {}, stored},
                           preparation, file.destinationPath, {}, finish);
        ReportOutcome(written);
        notes = written.notes;
        notes.insert(notes.end(), sample.remarks.begin(), sample.remarks.end());
        notes.insert(notes.end(), file.notes.begin(), file.notes.end());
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
    struct TListed {
        std::string path;
        std::string folder;  // below request.folder
        TModuleListing listing;
        std::shared_ptr<TModule> module;  // kept for the run, its file closed
        std::string part;                 // the module's part of its files' names
    };
    std::vector<TListed> listed;
    for (std::size_t module = 0; module < request.modules.size(); ++module) {
        const std::string& path = request.modules[module];
        TSoundOutcome opened;
        std::shared_ptr<TModule> headers = OpenModuleHeaders(path, opened);
        if (!headers) {
            ReportOutcome(opened);
            ++plan.unreadableModules;
            continue;
        }
        TModuleListing listing = headers->Listing();
        // Memory holds the headers of every module, never more: one that
        // cannot let go of its file is not kept.
        if (!headers->CloseFile()) headers.reset();
        listed.push_back(
            {path, module < request.subfolders.size() ? request.subfolders[module] : std::string(),
             std::move(listing), std::move(headers), ModuleNamePart(path)});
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
            file.module = module.module;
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
    TPreparation preparation = PreparationOf(plan.request);
    // The files of a module share their folder: it is made once, and its
    // names are known from then on (a folder just made holds none), so that
    // the saves need not look each name up (knownfolders.h).
    TKnownFolders knownFolders;
    std::string madeFolder;  // the folder of the last file written, made already
    preparation.beforeSave = [&](const std::string& path, std::string& reason) {
        const std::string folder = FolderOfFile(path);
        if (folder == madeFolder) return true;
        bool made = false;
        if (!MakeFoldersNoting(path, reason, made)) return false;
        if (made)
            knownFolders.Made(folder);
        else if (!knownFolders.Knows(folder))
            knownFolders.List(folder);
        madeFolder = folder;
        return true;
    };
    std::shared_ptr<TModule> module;
    const std::string* opened = nullptr;  // the module last opened, or tried
    // A module the plan kept lets go of its file again once its files are written.
    const auto closeKept = [&module] {
        if (module) module->CloseFile();
    };
    for (const TExtractedFile& file : plan.files) {
        if (stop && stop()) break;
        // The files of one module stand together; each module is opened once,
        // from the plan's listing where the file is the one it was read from.
        if (opened == nullptr || *opened != file.modulePath) {
            closeKept();
            if (file.module && file.module->ReopenFile()) {
                module = file.module;
            } else {
                TSoundOutcome opening;
                module = OpenModule(file.modulePath, opening);
                ReportOutcome(opening);
            }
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
                             ? WriteSample(*module, file, plan.request, preparation, outcome.notes)
                             : TExtractOutcome::kReadFailed;
        if (outcome.result == TExtractOutcome::kWritten)
            ++totals.written;
        else
            ++totals.failed;
        if (observer) observer(outcome);
    }
    closeKept();
    return totals;
}
