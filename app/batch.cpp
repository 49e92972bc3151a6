#include "batch.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "destname.h"
#include "platform/dirsearch.h"
#include "sound/convert.h"

namespace {

using Result = TFileOutcome::Result;
using TPairRun = Result (*)(const std::string& sourcePath, const std::string& destinationPath,
                            std::uint16_t rate);

template <class Source>
Source LoadSource(const std::string& path, std::uint16_t rate) {
    // Only an .smp source can lack its header; the rate stands in for it then.
    if constexpr (std::is_same_v<Source, TSMPFile>)
        return Source(path, rate);
    else
        return Source(path);
}

// The per-file sequence for one cell of the matrix. Failures were already
// reported by the file objects; the result only says which step failed.
// Both objects go on every way out, a std::bad_alloc included.
template <class Source, class Destination, auto Convert>
Result RunPair(const std::string& sourcePath, const std::string& destinationPath,
               std::uint16_t rate) {
    Source source = LoadSource<Source>(sourcePath, rate);
    if (!source.valid) return TFileOutcome::kSourceFailed;

    Destination destination;
    destination.SetName(destinationPath);
    if constexpr (std::is_same_v<Destination, TSMPFile>) destination.SetSampleName(sourcePath);
    if constexpr (std::is_invocable_v<decltype(Convert), Source&, Destination&, std::uint16_t>)
        Convert(source, destination, rate);
    else
        Convert(source, destination);
    return destination.valid ? TFileOutcome::kConverted : TFileOutcome::kWriteFailed;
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

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string SourcePathOf(const std::string& sourcePattern, const std::string& foundName) {
    const auto lastSeparator =
        std::find_if(sourcePattern.rbegin(), sourcePattern.rend(), IsSeparator);
    // The directory is the one the search looked in: `\` counts as `/` there,
    // so it must here too, or the file found could not be opened.
    std::string path(sourcePattern.begin(), lastSeparator.base());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path + foundName;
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

TConvertTotals RunBatchConversion(const TConvertRequest& request,
                                  const TConvertObserver& observer) {
    const TPairRun conversion = ConversionFor(request.sourceType, request.destinationType);
    TConvertTotals totals;
    TFileSearch search;
    std::string found;
    for (bool more = search.FindFirst(request.sourcePattern, found); more;
         more = search.FindNext(found)) {
        TFileOutcome outcome;
        outcome.sourcePath = SourcePathOf(request.sourcePattern, found);
        outcome.destinationPath = DestinationPath(request.destinationPattern, outcome.sourcePath);
        if (conversion)
            outcome.result = conversion(outcome.sourcePath, outcome.destinationPath, request.rate);

        ++totals.matched;
        if (outcome.result == TFileOutcome::kConverted) ++totals.converted;
        if (outcome.result == TFileOutcome::kSourceFailed ||
            outcome.result == TFileOutcome::kWriteFailed)
            ++totals.failed;
        if (observer) observer(outcome);
    }
    return totals;
}
