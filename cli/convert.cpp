// convert: the Convert button's run, with the checks a shell needs first.

#include "app/batch.h"
#include "commands.h"
#include "platform/dirsearch.h"

namespace {

unsigned CountMatches(const std::string& pattern) {
    TFileSearch search;
    std::string name;
    unsigned count = 0;
    for (bool found = search.FindFirst(pattern, name); found; found = search.FindNext(name))
        ++count;
    return count;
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

    const unsigned matches = CountMatches(request.sourcePattern);
    if (matches == 0) {
        terminal.Complain("no file matches " + request.sourcePattern);
        return kExitFailed;
    }
    // Every match would overwrite the one before; that is almost always a
    // slip, so refuse it before anything is written.
    if (matches > 1 && !HasWildcardName(request.destinationPattern))
        throw TUsageError(request.sourcePattern + " matches " + std::to_string(matches) +
                          " files but " + request.destinationPattern +
                          " names one file; give a pattern such as 'out/*." +
                          TypeName(request.destinationType) + "'");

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
