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
#include "sound/conversion/preparation.h"
#include "sound/formats/formattable.h"
#include "sound/formats/sam.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/sample/errors.h"

namespace {

using Result = TFileOutcome::Result;

// A file too large for the memory left fails alone, as one that cannot be
// opened or written does, and the run goes on with the next.
void ReportOutOfMemory(std::uint16_t code, const std::string& path) {
    ReportError(TXFile(code, path, SystemReason(ENOMEM)));
}

// What each file of the plan becomes on its way to its destination.
TPreparation PreparationOf(const TConversionPlan& plan) {
    TPreparation preparation;
    preparation.type = FileType(plan.destinationType);
    preparation.keepFormat = plan.keepFormat;
    preparation.options = plan.options;
    preparation.fitST3 = plan.fitST3;
    preparation.edits = plan.edits;
    preparation.explain = plan.explain;
    preparation.beforeSave = MakeFoldersFor;
    return preparation;
}

// The form the source file holds its sample in, as its header says (read
// without a word: the load has said what there was to say), and as the
// edits leave it; its rate only where the file holds one.
std::optional<TSampleShape> StoredShape(const TPlannedFile& file, const TConversionPlan& plan) {
    TSampleInfo info;
    if (!ReadSampleInfo(file.sourcePath, FileType(TypeToRead(file, plan)), plan.rate, info))
        return std::nullopt;
    TSampleShape shape{info.bits, info.channels, info.rate};
    // A rate the file does not say is the user's, not the file's.
    const TSampleFormat* format = FormatOf(info.kind);
    if (format == nullptr || !format->holds.rate || (format->headerlessAsRaw && !info.hasHeader))
        shape.rate = 0;
    if (plan.edits.channel) shape.channels = std::min<std::uint32_t>(shape.channels, 1);
    return shape;
}

// One file of the run. A failure is reported from its outcome; the result
// says which step failed. The source goes on every way out, a std::bad_alloc
// included, before the failure is reported.
Result ConvertFile(const TPlannedFile& file, const TConversionPlan& plan,
                   const TPreparation& preparation, const TQuestionReporter& ask,
                   std::vector<std::string>& notes, std::vector<std::string>& advice) {
    if (file.wildcardLeft) {
        ReportError(TXFile(kErrWrite, file.destinationPath, kWildcardLeftReason));
        return TFileOutcome::kWriteFailed;
    }
    std::unique_ptr<TSampleFile> source;
    TLevelChange change;
    try {
        TLoadPurpose purpose = preparation.LoadPurpose(plan.rate, ask);
        purpose.unsignedRaw = plan.unsignedRaw;
        purpose.signed16 = plan.signed16;
        source = LoadSample(file.sourcePath, TypeToRead(file, plan), purpose, &change);
        if (!source->valid) {
            ReportOutcome(source->outcome);
            return TFileOutcome::kSourceFailed;
        }
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrOpen, file.sourcePath);
        return TFileOutcome::kSourceFailed;
    }

    try {
        if (TypeToRead(file, plan) == kTypeSam && !plan.unsignedRaw &&
            RawDataLookSigned(file.sourcePath) == false)
            advice.push_back(file.sourcePath +
                             " reads as unsigned data, not the signed bytes of a .sam: give "
                             "--unsigned if it holds them");
        // The data go on to the destination, whose sample name (the name a
        // tracker shows) is the file's own, whatever directory the pattern
        // searched.
        TSampleOnItsWay sample{std::exchange(source->buffer, nullptr),
                               source->description,
                               std::nullopt,
                               file.sourcePath,
                               source->outcome.notes,
                               std::nullopt};
        if (!preparation.HeldWide()) sample.optionsDone = change;
        if (plan.explain) sample.stored = StoredShape(file, plan);
        // A .sam written as unsigned bytes where the user says its bytes are.
        const auto unsignedSam = [&plan](TSampleFile& destination) {
            if (auto* sam = dynamic_cast<TSAMFile*>(&destination))
                sam->unsignedData = plan.unsignedRaw;
        };
        const TSoundOutcome written = PrepareAndSave(
            std::move(sample), preparation, file.destinationPath, file.foundName, unsignedSam);
        ReportOutcome(written);
        notes = written.notes;
        return written.Ok() ? TFileOutcome::kConverted : TFileOutcome::kWriteFailed;
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrWrite, file.destinationPath);
        return TFileOutcome::kWriteFailed;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool PlanConverts(const TConversionPlan& plan) {
    if (plan.files.empty()) return FileConverts(TPlannedFile{}, plan);
    return std::any_of(plan.files.begin(), plan.files.end(),
                       [&plan](const TPlannedFile& file) { return FileConverts(file, plan); });
}

std::uint8_t TypeToRead(const TPlannedFile& file, const TConversionPlan& plan) {
    return file.sourceType.value_or(plan.sourceType);
}

bool FileConverts(const TPlannedFile& file, const TConversionPlan& plan) {
    const std::uint8_t type = TypeToRead(file, plan);
    const TSampleFormat* destination = FormatOf(plan.destinationType);
    if (FormatOf(type) == nullptr || destination == nullptr || !destination->Written())
        return false;
    if (type != plan.destinationType || plan.edits.Any() || plan.fitST3 || plan.options.Any())
        return true;
    // A file of the destination's own type is converted where it is not in
    // the form the writer gives it: a 24-bit WAV becomes a 16-bit one.
    return !file.sourcePath.empty() && destination->Rewrites(file.sourcePath, plan.keepFormat);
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
                                 const TStopRequest& stop, const TQuestionReporter& ask) {
    const TPreparation preparation = PreparationOf(plan);
    // Without an asker of the caller's, the run remembers the answers for
    // itself and asks through the installed question reporter.
    TRememberedAnswer ownAnswers(AskQuestion);
    const TQuestionReporter question = ask ? ask : ownAnswers.Question();
    TConvertTotals totals;
    for (const TPlannedFile& file : plan.files) {
        if (stop && stop()) break;
        TFileOutcome outcome;
        outcome.sourcePath = file.sourcePath;
        outcome.destinationPath = file.destinationPath;
        if (FileConverts(file, plan))
            outcome.result =
                ConvertFile(file, plan, preparation, question, outcome.notes, outcome.advice);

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
