// Taking the samples out of modules: every sample of every module written to
// one folder (or to a folder of each module's own) as a sample file of its
// own, MODULENAME-NN.EXT (extractname.h); modules of one name part in one
// folder are named by their whole file names instead (song-it, song-xm).
//
// As a conversion does, an extraction is planned first and then carried out:
// each module's listing (module.h) gives the samples and their file names,
// the whole list is checked (no two samples onto one file, never a module
// replaced: plancheck.h), and the run then reads and writes exactly that
// list, one module open and one sample in memory at a time. A module that
// cannot be read, a sample that is cut or skipped, and a file that cannot be
// written are reported and the run goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/conversion/sampleedits.h"
#include "sound/formats/filetype.h"
#include "sound/narrowing/narrow.h"

struct TExtractRequest {
    std::vector<std::string> modules;  // paths, as the search found them
    std::string folder;                // where the files go, ending in `/`
    // For each of `modules` in turn, the folder below `folder` its files go
    // to, ending in `/` (the layout of a tree that was walked), or empty;
    // modules beyond its end go into `folder` itself.
    std::vector<std::string> subfolders;
    FileType type = kTypeSmp;
    bool keepFormat = false;  // a .smp keeps 16 bits and stereo
    bool withNames = false;   // file names carry the samples' names
    // Each module's files in a folder of its own, named for the module,
    // below the one `subfolders` gives.
    bool folderPerModule = false;
    // Dither and normalising where data are narrowed to 8 bits, and a fit
    // to ScreamTracker 3 (as for convert: batch.h).
    TNarrowOptions options{};
    bool fitST3 = false;
    // What every sample is to become on the way (sampleedits.h), in the one
    // prepare step (preparation.h).
    TSampleEdits edits{};
    // A .sam gets unsigned bytes (--unsigned).
    bool unsignedRaw = false;
};

// One sample to write.
class TModule;

struct TExtractedFile {
    std::string modulePath;
    // The module as the plan listed it, its file closed, for the run to open
    // again without reading its headers a second time (TModule::ReopenFile);
    // null where the run loads the module anew (libxmp's).
    std::shared_ptr<TModule> module;
    std::size_t slot = 0;  // its index in the module's listing
    unsigned number = 0;   // its number in the module
    std::string destinationPath;
    std::string dosName;  // a .smp's DOS name field (ExtractedDosName)
    // What the plan chose for the file, for -v: the name of the instrument
    // that plays the sample in place of the sample's own.
    std::vector<std::string> notes;
};

struct TExtractPlan {
    TExtractRequest request;
    std::vector<TExtractedFile> files;
    // Modules whose listing could not be read (reported already), and what
    // the listings said was damaged, one sentence each, the module named.
    unsigned unreadableModules = 0;
    std::vector<std::string> damage;
};

// Reads every module's listing from its headers (OpenModuleHeaders: a module
// is loaded whole only once, by the run) and plans a file for each sample
// that is not empty. A module that cannot be opened is reported through the
// installed error reporter and counted.
TExtractPlan PlanExtraction(const TExtractRequest& request);

struct TExtractOutcome {
    enum Result { kWritten, kReadFailed, kWriteFailed };
    std::string modulePath;
    unsigned number = 0;
    std::string destinationPath;
    Result result = kWritten;
    // What the destination dropped or changed of the sample, and what the
    // options did, for -v.
    std::vector<std::string> notes;
};

struct TExtractTotals {
    unsigned written = 0;
    unsigned failed = 0;  // samples not read or not written, modules not opened
};

using TExtractObserver = std::function<void(const TExtractOutcome&)>;
using TExtractStop = std::function<bool()>;

// Writes the plan's files in order, module by module, making the folders a
// file needs below `folder`.
TExtractTotals RunExtraction(const TExtractPlan& plan, const TExtractObserver& observer = {},
                             const TExtractStop& stop = {});
