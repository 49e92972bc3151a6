#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "destination.h"
#include "destname.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "sound/conversion/convert.h"
#include "sound/conversion/destinationform.h"
#include "sound/conversion/lossnotes.h"
#include "sound/conversion/smploops.h"
#include "sound/conversion/st3fit.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/narrowing/normalize.h"
#include "sound/sample/errors.h"

namespace {

using Result = TFileOutcome::Result;

// A file too large for the memory left fails alone, as one that cannot be
// opened or written does, and the run goes on with the next.
void ReportOutOfMemory(std::uint16_t code, const std::string& path) {
    ReportError(TXFile(code, path, SystemReason(ENOMEM)));
}

// The form the source file holds its sample in, as its header says (read
// without a word: the load has said what there was to say), and as the
// edits leave it; its rate only where the file holds one.
std::optional<TSampleShape> StoredShape(const TPlannedFile& file, const TConversionPlan& plan) {
    TSampleInfo info;
    {
        const TQuietReports quiet;
        if (!ReadSampleInfo(file.sourcePath, FileType(TypeToRead(file, plan)), plan.rate, info))
            return std::nullopt;
    }
    TSampleShape shape{info.bits, info.channels, info.rate};
    if (info.kind == kTypeSam || (info.kind == kTypeSmp && !info.hasHeader)) shape.rate = 0;
    if (plan.edits.channel) shape.channels = std::min<std::uint32_t>(shape.channels, 1);
    return shape;
}

// The plan's edits of a loaded sample, and with them the data narrowed to
// what the destination holds where the edits took them wide (a fit narrows
// them itself). False after a failure, which is reported.
bool Edit(TSampleFile& source, const TPlannedFile& file, const TConversionPlan& plan,
          TLevelChange& change, std::vector<std::string>& notes) {
    TEditResult edit = EditSample(*source.buffer, source.description, plan.edits, file.sourcePath);
    if (!edit.ok) {
        ReportError(TXFile(kErrWrite, file.destinationPath, edit.reason));
        return false;
    }
    if (edit.data) {
        ReleaseBuffer(source.buffer);
        source.buffer = edit.data.release();
    }
    notes.insert(notes.end(), edit.notes.begin(), edit.notes.end());
    if (plan.fitST3 || !plan.edits.ChangesData()) return true;
    TNarrowTarget widest =
        TLoadPurpose::ConversionTo(FileType(plan.destinationType), 0, plan.keepFormat).widest;
    widest.options = plan.options;
    widest.options.outcome = &change;
    // The load made the buffer and the edit replaced it: this is its one share.
    std::unique_ptr<TBigBuffer> held(std::exchange(source.buffer, nullptr));
    source.buffer =
        InDestinationForm(std::move(held), source.description, widest, file.destinationPath)
            .release();
    source.description.volume = GiveLevelBack(source.description.volume, change);
    return true;
}

// One file of the run. Failures were already reported by the file objects;
// the result only says which step failed. Both objects go on every way out,
// a std::bad_alloc included, before the failure is reported.
Result ConvertFile(const TPlannedFile& file, const TConversionPlan& plan,
                   std::vector<std::string>& notes, std::vector<std::string>& advice) {
    if (file.wildcardLeft) {
        ReportError(TXFile(kErrWrite, file.destinationPath, kWildcardLeftReason));
        return TFileOutcome::kWriteFailed;
    }
    const auto destinationType = FileType(plan.destinationType);
    std::unique_ptr<TSampleFile> source;
    TLevelChange change;
    try {
        // A fit to ScreamTracker 3 and the edits of the data take the data
        // as they are held and narrow them after, so that the options act
        // once. The fit reads them in pieces, as a conversion does; the
        // edits want them whole.
        const bool heldWide = plan.fitST3 || plan.edits.ChangesData();
        TLoadPurpose purpose = TLoadPurpose::ConversionTo(heldWide ? kTypeWav : destinationType,
                                                          plan.rate, plan.keepFormat);
        if (!heldWide) purpose.options = plan.options;
        purpose.streamed = !plan.edits.ChangesData();
        purpose.unsignedRaw = plan.unsignedRaw;
        purpose.signed16 = plan.signed16;
        source = LoadSample(file.sourcePath, TypeToRead(file, plan), purpose, &change);
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrOpen, file.sourcePath);
        return TFileOutcome::kSourceFailed;
    }
    if (!source->valid) return TFileOutcome::kSourceFailed;
    if (TypeToRead(file, plan) == kTypeSam && !plan.unsignedRaw &&
        RawDataLookSigned(file.sourcePath) == false)
        advice.push_back(file.sourcePath +
                         " reads as unsigned data, not the signed bytes of a .sam: give "
                         "--unsigned if it holds them");
    if (const auto* smp = dynamic_cast<const TSMPFile*>(source.get()))
        notes.insert(notes.end(), smp->notes.begin(), smp->notes.end());
    const std::optional<TSampleShape> stored =
        plan.explain ? StoredShape(file, plan) : std::nullopt;

    bool written = false;
    try {
        std::string reason;
        if (plan.edits.Any() && !Edit(*source, file, plan, change, notes)) {
            return TFileOutcome::kWriteFailed;
        }
        // A .smp holds one forward loop: a ping-pong loop is unrolled into it
        // (before a fit, which then fits the unrolled sample).
        if (destinationType == kTypeSmp) {
            const std::vector<std::string> loops =
                PrepareSmpLoops(source->buffer, source->description);
            notes.insert(notes.end(), loops.begin(), loops.end());
        }
        if (plan.fitST3 && !FitToST3(*source, plan.options, change, notes, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TFileOutcome::kWriteFailed;
        }
        if (change.applied) {
            const std::string level =
                LevelChangeNote(change.gain, change.volumeBefore, source->description.volume,
                                destinationType != kTypeSam);
            if (!level.empty()) notes.push_back(level);
        }
        if (!MakeFoldersFor(file.destinationPath, reason)) {
            ReportError(TXFile(kErrWrite, file.destinationPath, reason));
            return TFileOutcome::kWriteFailed;
        }
        const std::unique_ptr<TSampleFile> destination = NewSampleFile(plan.destinationType);
        if (auto* sam = dynamic_cast<TSAMFile*>(destination.get()))
            sam->unsignedData = plan.unsignedRaw;
        destination->SetName(file.destinationPath);
        // The sample name a tracker shows is the file's own name, whatever
        // directory the pattern searched.
        if (auto* smp = dynamic_cast<TSMPFile*>(destination.get()))
            smp->SetSampleName(file.foundName);
        std::vector<std::string> dropped = ConversionNotes(source->description, destinationType);
        if (plan.explain) {
            const std::vector<std::string> lost =
                LossNotes(stored, source->description,
                          source->buffer != nullptr
                              ? source->buffer->Size() / source->description.BytesPerFrame()
                              : 0,
                          destinationType, plan.fitST3);
            dropped.insert(dropped.begin(), lost.begin(), lost.end());
        }
        notes.insert(notes.begin(), dropped.begin(), dropped.end());
        ConvertSample(*source, *destination);
        written = destination->valid;
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrWrite, file.destinationPath);
        return TFileOutcome::kWriteFailed;
    }
    return written ? TFileOutcome::kConverted : TFileOutcome::kWriteFailed;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool PlanConverts(const TConversionPlan& plan) {
    return (plan.sourceType != plan.destinationType || plan.edits.Any()) &&
           plan.sourceType <= kTypeSmp && plan.destinationType <= kTypeSmp;
}

std::uint8_t TypeToRead(const TPlannedFile& file, const TConversionPlan& plan) {
    return file.sourceType.value_or(plan.sourceType);
}

bool FileConverts(const TPlannedFile& file, const TConversionPlan& plan) {
    const std::uint8_t type = TypeToRead(file, plan);
    return (type != plan.destinationType || plan.edits.Any()) && type <= kTypeSmp &&
           plan.destinationType <= kTypeSmp;
}

std::string SourcePathOf(const std::string& sourcePattern, const std::string& foundName) {
    // The directory is the one the search looked in, or the file found could
    // not be opened.
    return PatternDirectory(sourcePattern) + foundName;
}

std::uint16_t ReadRateText(const std::string& text) {
    // Blanks around the number are forgiven; anything else (a sign, a unit,
    // a fraction) gives 0, as does a number past 65535.
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last =
        std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsBlank).base();
    if (first == last) return 0;
    std::uint32_t value = 0;
    for (auto digit = first; digit != last; ++digit) {
        if (*digit < '0' || *digit > '9') return 0;
        value = value * 10 + static_cast<std::uint32_t>(*digit - '0');
        if (value > 65535) return 0;
    }
    return static_cast<std::uint16_t>(value);
}

void AddFoundFile(TConversionPlan& plan, const TFoundFile& file,
                  const std::string& destinationPattern, std::optional<std::uint8_t> type) {
    const TDestinationName destination =
        DeriveDestination(destinationPattern, file.name, file.under);
    plan.files.push_back({file.path, file.name, destination.path, !destination.complete, type});
}

std::size_t AddToPlan(TConversionPlan& plan, const std::string& sourcePattern,
                      const std::string& destinationPattern) {
    const std::vector<TFoundFile> found = FindFiles(sourcePattern);
    for (const TFoundFile& file : found) AddFoundFile(plan, file, destinationPattern);
    return found.size();
}

TConversionPlan PlanConversion(const TConvertRequest& request) {
    TConversionPlan plan;
    plan.sourceType = request.sourceType;
    plan.destinationType = request.destinationType;
    plan.rate = request.rate;
    AddToPlan(plan, request.sourcePattern, request.destinationPattern);
    return plan;
}

TConvertTotals RunConversionPlan(const TConversionPlan& plan, const TConvertObserver& observer,
                                 const TStopRequest& stop) {
    TConvertTotals totals;
    for (const TPlannedFile& file : plan.files) {
        if (stop && stop()) break;
        TFileOutcome outcome;
        outcome.sourcePath = file.sourcePath;
        outcome.destinationPath = file.destinationPath;
        if (FileConverts(file, plan))
            outcome.result = ConvertFile(file, plan, outcome.notes, outcome.advice);

        ++totals.matched;
        if (outcome.result == TFileOutcome::kConverted) ++totals.converted;
        if (outcome.result == TFileOutcome::kSourceFailed ||
            outcome.result == TFileOutcome::kWriteFailed)
            ++totals.failed;
        if (observer) observer(outcome);
    }
    return totals;
}

TConvertTotals RunBatchConversion(const TConvertRequest& request,
                                  const TConvertObserver& observer) {
    return RunConversionPlan(PlanConversion(request), observer);
}
