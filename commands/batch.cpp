#include "batch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <type_traits>

#include "destname.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "sound/convert.h"
#include "sound/errors.h"

namespace {

using Result = TFileOutcome::Result;
using TPairRun = Result (*)(const TPlannedFile& file, std::uint16_t rate);

template <class Source>
void LoadSource(std::optional<Source>& source, const std::string& path, std::uint16_t rate) {
    // Only an .smp source can lack its header; the rate stands in for it then.
    if constexpr (std::is_same_v<Source, TSMPFile>)
        source.emplace(path, rate);
    else
        source.emplace(path);
}

// A file too large for the memory left fails alone, as one that cannot be
// opened or written does, and the run goes on with the next.
void ReportOutOfMemory(std::uint16_t code, const std::string& path) {
    ReportError(TXFile(code, path, SystemReason(ENOMEM)));
}

// The per-file sequence for one cell of the matrix. Failures were already
// reported by the file objects; the result only says which step failed.
// Both objects go on every way out, a std::bad_alloc included, before the
// failure is reported.
template <class Source, class Destination, auto Convert>
Result RunPair(const TPlannedFile& file, std::uint16_t rate) {
    std::optional<Source> source;
    try {
        LoadSource(source, file.sourcePath, rate);
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrOpen, file.sourcePath);
        return TFileOutcome::kSourceFailed;
    }
    if (!source->valid) return TFileOutcome::kSourceFailed;

    bool written = false;
    try {
        Destination destination;
        destination.SetName(file.destinationPath);
        // The sample name a tracker shows is the file's own name, whatever
        // directory the pattern searched.
        if constexpr (std::is_same_v<Destination, TSMPFile>)
            destination.SetSampleName(file.foundName);
        if constexpr (std::is_invocable_v<decltype(Convert), Source&, Destination&, std::uint16_t>)
            Convert(*source, destination, rate);
        else
            Convert(*source, destination);
        written = destination.valid;
    } catch (const std::bad_alloc&) {
        source.reset();
        ReportOutOfMemory(kErrWrite, file.destinationPath);
        return TFileOutcome::kWriteFailed;
    }
    return written ? TFileOutcome::kConverted : TFileOutcome::kWriteFailed;
}

// Rows: source type; columns: destination type. Equal types convert nothing.
constexpr std::array<std::array<TPairRun, 3>, 3> kConversions{{
    {nullptr, RunPair<TWAVFile, TSAMFile, ConvertWAVToSAM>,
     RunPair<TWAVFile, TSMPFile, ConvertWAVToSMP>},
    {RunPair<TSAMFile, TWAVFile, ConvertSAMToWAV>, nullptr,
     RunPair<TSAMFile, TSMPFile, ConvertSAMToSMP>},
    {RunPair<TSMPFile, TWAVFile, ConvertSMPToWAV>, RunPair<TSMPFile, TSAMFile, ConvertSMPToSAM>,
     nullptr},
}};

TPairRun ConversionFor(std::uint8_t sourceType, std::uint8_t destinationType) {
    if (sourceType >= kConversions.size() || destinationType >= kConversions.size()) return nullptr;
    return kConversions[sourceType][destinationType];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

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

std::size_t AddToPlan(TConversionPlan& plan, const std::string& sourcePattern,
                      const std::string& destinationPattern) {
    const std::vector<std::string> found = FindMatchingFiles(sourcePattern);
    for (const std::string& name : found)
        plan.files.push_back(
            {SourcePathOf(sourcePattern, name), name, DestinationPath(destinationPattern, name)});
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
    const TPairRun conversion = ConversionFor(plan.sourceType, plan.destinationType);
    TConvertTotals totals;
    for (const TPlannedFile& file : plan.files) {
        if (stop && stop()) break;
        TFileOutcome outcome;
        outcome.sourcePath = file.sourcePath;
        outcome.destinationPath = file.destinationPath;
        if (conversion) outcome.result = conversion(file, plan.rate);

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
