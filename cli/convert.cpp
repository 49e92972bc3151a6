// convert: the Convert button's run, with the checks a shell needs first.

#include <map>
#include <vector>

#include "app/batch.h"
#include "app/destname.h"
#include "commands.h"
#include "platform/dirsearch.h"

namespace {

std::vector<std::string> FindSources(const std::string& pattern) {
    TFileSearch search;
    std::vector<std::string> sources;
    std::string name;
    for (bool found = search.FindFirst(pattern, name); found; found = search.FindNext(name))
        sources.push_back(SourcePathOf(pattern, name));
    return sources;
}

// Two sources that get the same destination name would overwrite each other;
// that is almost always a slip, so it is refused before anything is written.
void RefuseSharedDestinations(const TConvertRequest& request,
                              const std::vector<std::string>& sources) {
    std::map<std::string, const std::string*> sourceOf;
    for (const std::string& source : sources) {
        const std::string destination = DestinationPath(request.destinationPattern, source);
        const auto [entry, isNew] = sourceOf.emplace(destination, &source);
        if (isNew) continue;
        throw TUsageError(
            request.sourcePattern + " matches " + std::to_string(sources.size()) + " files, but " +
            *entry->second + " and " + source + " would both be written to " + destination +
            "; give a pattern such as 'out/*." + TypeName(request.destinationType) + "'");
    }
}

}  // namespace

int RunConvertCommand(const TCliOptions& options, TTerminal& terminal) {
    TConvertRequest request;
    request.sourcePattern = options.files.front();
    request.destinationPattern = options.destination;
    request.sourceType = ResolveType(options.sourceType, request.sourcePattern, "--from");
    request.destinationType = ResolveType(options.destinationType, options.destination, "--to");
    request.rate = options.rate;
    if (request.sourceType == request.destinationType)
        throw TUsageError(std::string("source and destination are both ") +
                          TypeName(request.sourceType) + " files: there is nothing to convert");

    const std::vector<std::string> sources = FindSources(request.sourcePattern);
    if (sources.empty()) {
        terminal.Complain("no file matches " + request.sourcePattern);
        return kExitFailed;
    }
    RefuseSharedDestinations(request, sources);
    const auto matches = static_cast<unsigned>(sources.size());

    unsigned done = 0;
    terminal.StartProgress(matches);
    const TConvertTotals totals = RunBatchConversion(request, [&](const TFileOutcome& outcome) {
        ++done;
        if (options.verbose && outcome.result == TFileOutcome::kConverted)
            terminal.Say(outcome.sourcePath + " -> " + outcome.destinationPath);
        terminal.Progress(done, outcome.sourcePath);
    });
    terminal.EndProgress();

    if (totals.matched == 0) {
        // The files went away between the count and the run.
        terminal.Complain("no file matches " + request.sourcePattern);
        return kExitFailed;
    }
    return totals.converted == totals.matched ? kExitConverted : kExitFailed;
}
