// The checks on a plan before anything is written, shared by both programs:
// no destination may be one of the sources, and (where a program asks for
// it) no two sources may be written to one file.
//
// Names are compared as files, not as text. A file that exists is known by
// its device and inode through its links; a destination that does not exist
// yet by its folder's identity and its name as that folder's file system
// compares names (ignoring case where it does, FolderFoldsCase), which also
// catches a file system whose inode numbers differ from name to name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch.h"
#include "platform/fileidentity.h"

// What a plan may not do; the paths as the plan has them.
struct TPlanRefusal {
    // kWildcardLeft: two sources share a destination only because the
    // pattern's wildcards found nothing to take from their names (`AB*.SMP`
    // for `a.sam` and `b.sam`), which is no file name at all.
    enum Kind { kReplacesSource, kSharedDestination, kWildcardLeft };
    Kind kind = kReplacesSource;
    std::string sourcePath;       // the source replaced, or the first of the two
    std::string destinationPath;  // the destination that does it, or the first one's
    // kSharedDestination: the second source and its destination, which is
    // the first one's file under the same or another name.
    std::string otherSourcePath;
    std::string otherDestinationPath;
};

// Whether two sources may be written to one destination: the window keeps
// "the last match wins" for a plain destination name.
enum class TSharedDestinations { kRefused, kLastWins };

// A file named twice for one destination, taken out of the plan.
struct TNamedTwice {
    std::string dropped;  // the later name
    std::string kept;     // the name it is converted under
};

struct TPlanCheck {
    std::optional<TPlanRefusal> refusal;  // the first thing found; nothing when the plan may run
    std::vector<TNamedTwice> namedTwice;
    // The file each destination of the plan as it stands now leads to, as
    // the check found it; nothing for one that does not exist.
    std::vector<std::optional<TFileIdentity>> destinationFiles;
};

// Whether a source may stand in a plan more than once: a conversion's
// sources are files named by the user, so one named twice is converted once;
// an extraction's are the samples of a module, each its own however often the
// module stands there.
enum class TRepeatedSources { kConvertedOnce, kEachItsOwn };

// Takes out of `plan` every repeat of a source with the same destination
// (one file named twice is converted once; not for kEachItsOwn, where two
// such entries are two sources onto one file), then looks for a refusal. A
// source that is gone already is left to the run, which reports it.
TPlanCheck CheckPlan(TConversionPlan& plan, TSharedDestinations shared,
                     TRepeatedSources repeats = TRepeatedSources::kConvertedOnce);

// The refusal as a sentence without a full stop: "out/a.wav would replace the
// source a.wav".
std::string RefusalText(const TPlanRefusal& refusal);
// "./hl.sam names the same file as hl.sam: it is converted once".
std::string NamedTwiceText(const TNamedTwice& repeat);
