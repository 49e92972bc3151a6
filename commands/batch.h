// The Convert run, free of the window toolkit so that the window and the
// command line share it. A run is planned first and then carried out: one
// search of each source pattern gives the list of (source, destination)
// pairs, and the run converts exactly that list, so what a caller checked
// is what gets written. Failures are handed from the sound library's
// outcomes to the installed error reporter; the run goes on with the next
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dirsearch.h"
#include "sound/conversion/preparation.h"
#include "sound/formats/filetype.h"
#include "sound/narrowing/narrow.h"
#include "sound/sample/errors.h"

struct TConvertRequest {
    std::string sourcePattern;
    std::uint8_t sourceType = kTypeWav;
    std::uint16_t rate = 11025;
    std::string destinationPattern;
    std::uint8_t destinationType = kTypeSmp;
};

// One file of a run.
struct TPlannedFile {
    std::string sourcePath;       // the pattern's directory and the found name
    std::string foundName;        // the bare name, as the directory spells it
    std::string destinationPath;  // from the destination pattern and foundName
    // A wildcard of the destination pattern found nothing to take: the file
    // fails as a write would, without anything read or written.
    bool wildcardLeft = false;
    // The type it is read as where it is not the plan's: the files of a tree
    // are of any type a file's extension tells.
    std::optional<std::uint8_t> sourceType = {};
};

// What a run does: the types and rate for every file, and the files in the
// order they are converted.
struct TConversionPlan {
    std::uint8_t sourceType = kTypeWav;
    std::uint8_t destinationType = kTypeSmp;
    std::uint16_t rate = 11025;
    // A .smp destination keeps 16 bits and two channels instead of 8-bit mono.
    bool keepFormat = false;
    // How 16-bit .smp sources are read, when the user says: signed or not.
    std::optional<bool> signed16;
    // Dither and normalising where data are narrowed to 8 bits; and a .smp
    // made to fit what ScreamTracker 3 loads whole (st3fit.h).
    TNarrowOptions options{};
    bool fitST3 = false;
    // What every file is to become on the way (sampleedits.h), in the one
    // prepare step (preparation.h).
    TSampleEdits edits{};
    // The notes also say what each destination loses (lossnotes.h), for -v:
    // the run reads each source's header for them.
    bool explain = false;
    // .sam data are unsigned bytes, read and written as they stand.
    bool unsignedRaw = false;
    std::vector<TPlannedFile> files;
};

// Equal types convert only the files that are not in the form the
// destination's writer gives them (a 24-bit WAV to a 16-bit one), and every
// file where the plan edits, fits or dithers or normalises the samples; a
// value that is no type and a destination type that is only read convert
// nothing. A plan converts when any of its files does (with no files: when
// its types would); the files that do not are visited, and nothing is read
// or written of them.
bool PlanConverts(const TConversionPlan& plan);
// The type `file` is read as, and whether it converts, by the same rule.
std::uint8_t TypeToRead(const TPlannedFile& file, const TConversionPlan& plan);
bool FileConverts(const TPlannedFile& file, const TConversionPlan& plan);

// Searches `sourcePattern` once (FindFiles: an exact file name first) and
// appends a file for each match, its destination derived from
// `destinationPattern` (the folders that wildcards of the source pattern
// went through kept under it). Returns how many matched.
std::size_t AddToPlan(TConversionPlan& plan, const std::string& sourcePattern,
                      const std::string& destinationPattern);
// Appends one file found by a search or a walk, read as `type` when given.
void AddFoundFile(TConversionPlan& plan, const TFoundFile& file,
                  const std::string& destinationPattern,
                  std::optional<std::uint8_t> type = std::nullopt);
// The plan of a request from the window: its one pattern, its types and rate.
TConversionPlan PlanConversion(const TConvertRequest& request);

struct TFileOutcome {
    // kSourceFailed: not opened, not of its type, a headerless .smp that was
    // declined, or too large for the memory left. kPassedOver: a plan that
    // converts nothing (PlanConverts); nothing was read or written.
    enum Result { kConverted, kSourceFailed, kWriteFailed, kPassedOver };
    std::string sourcePath;
    std::string destinationPath;
    Result result = kPassedOver;
    // What the destination could not hold of the source and dropped or
    // changed (ConversionNotes), for a converted file.
    std::vector<std::string> notes;
    // What the user should hear of even without -v: data whose sign reads
    // the other way ("kick.sam reads as unsigned data: give --unsigned").
    std::vector<std::string> advice;
};

struct TConvertTotals {
    unsigned matched = 0;
    unsigned converted = 0;
    unsigned failed = 0;  // sources that did not load and destinations not written
};

// Called once for each file, after it was handled.
using TConvertObserver = std::function<void(const TFileOutcome&)>;
// Asked before each file; true ends the run there (the files before it are
// done, nothing of the next one is touched).
using TStopRequest = std::function<bool()>;

// Converts the plan's files in order, nothing else, making the folders a
// destination needs below one that exists. Exhausted memory fails the one
// file it happened in, with a report naming it, and the run goes on. `ask`
// is asked about each .smp without header (the caller's TRememberedAnswer,
// so that Always and Never outlast the run); without one the run asks the
// installed question reporter and remembers the answers for itself.
TConvertTotals RunConversionPlan(const TConversionPlan& plan, const TConvertObserver& observer = {},
                                 const TStopRequest& stop = {}, const TQuestionReporter& ask = {});
// PlanConversion and RunConversionPlan in one, with nothing checked in
// between (the programs check the plan first).
TConvertTotals RunBatchConversion(const TConvertRequest& request,
                                  const TConvertObserver& observer = {});

// The source path of a match: the pattern with what follows its last `\` or
// `/` replaced by the found name, or the found name alone. A `\` in the
// directory part is written as `/`, as the search read it.
std::string SourcePathOf(const std::string& sourcePattern, const std::string& foundName);

// The rate box's text as an unsigned number: 0 to 65535, anything else 0.
std::uint16_t ReadRateText(const std::string& text);
