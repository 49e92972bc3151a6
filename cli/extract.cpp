// extract: every sample of every MODULE into one folder, planned and checked
// as a whole before anything is written, as convert does.

#include "commands/extract.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "commands/destination.h"
#include "commands/plancheck.h"
#include "operands.h"
#include "platform/dirsearch.h"
#include "platform/fileidentity.h"
#include "sound/modules/modulereaders.h"
#include "sound/sample/errors.h"

namespace {

// The modules the operands name, each once however often it is named, with
// the folder each one's files go to below -o (the layout that -r walked).
void FindModules(const TCliOptions& options, TExtractRequest& request, TTerminal& terminal,
                 bool& anyMissing) {
    std::map<TFileIdentity, std::string> seen;  // each module's file, and its first name
    for (const std::string& operand : options.files) {
        std::vector<TFoundFile> found;
        if (options.recursive) {
            found = FindOperandTree(operand, options.followLinks, IsModuleInTree, "module",
                                    terminal, anyMissing);
        } else {
            found = FindFiles(operand, options.followLinks);
            if (found.empty()) {
                ReportMissing(operand, terminal, "*.mod");
                anyMissing = true;
            }
        }
        for (const TFoundFile& file : found) {
            const std::optional<TFileIdentity> identity = IdentityOf(file.path);
            if (identity) {
                const auto [first, isNew] = seen.emplace(*identity, file.path);
                if (!isNew) {
                    terminal.Complain(file.path + " names the same file as " + first->second +
                                      ": it is extracted once");
                    continue;
                }
            }
            request.modules.push_back(file.path);
            request.subfolders.push_back(file.under);
        }
    }
}

// The check of the plan's files as a conversion plan's, which both share:
// no two samples onto one file, and no module replaced.
std::optional<TPlanRefusal> RefusalOf(const TExtractPlan& extraction) {
    TConversionPlan plan;
    plan.destinationType = extraction.request.type;
    for (const TExtractedFile& file : extraction.files)
        plan.files.push_back({file.modulePath, "", file.destinationPath, false});
    // Every sample is a source of its own, though its module stands for it:
    // two samples onto one file (through a link already there) are refused,
    // as two modules' are, and the check's plan stays the run's.
    return CheckPlan(plan, TSharedDestinations::kRefused, TRepeatedSources::kEachItsOwn).refusal;
}

// What keeps the samples of a refused plan apart: --names or --folders
// where it is not given and the plan made with it passes the check, or
// else only runs of their own.
std::string ClashAdvice(const TExtractRequest& request) {
    std::vector<std::string> helps;
    const auto tryWith = [&](bool TExtractRequest::*option, const char* spelling) {
        if (request.*option) return;
        TExtractRequest other = request;
        other.*option = true;
        // The listings were read and their failures told already.
        const TQuietReports quiet;
        if (!RefusalOf(PlanExtraction(other))) helps.push_back(spelling);
    };
    tryWith(&TExtractRequest::withNames, "--names");
    tryWith(&TExtractRequest::folderPerModule, "--folders");
    if (helps.empty()) return "extract these modules into folders of their own, one run each";
    return "give " + helps.front() + (helps.size() > 1 ? " or " + helps.back() : "");
}

void CheckExtraction(const TExtractPlan& extraction) {
    const std::optional<TPlanRefusal> refusal = RefusalOf(extraction);
    if (!refusal) return;
    if (refusal->kind == TPlanRefusal::kReplacesSource)
        throw TUsageError(RefusalText(*refusal) + "; give another folder");
    throw TUsageError(RefusalText(*refusal) + "; " + ClashAdvice(extraction.request));
}

// The folder -o names: extract always writes into one, so a name without a
// trailing `/` is a folder all the same (made when its parent exists).
std::string DestinationFolderText(const std::string& typed) {
    if (HasWildcards(typed))
        throw TUsageError("extract writes into a folder, not a pattern: give -o FOLDER");
    if (NamesFolder(typed)) return typed;
    struct stat info;
    if (::lstat(typed.c_str(), &info) == 0)
        throw TUsageError(typed + " is not a folder, and extract writes into one");
    return typed + "/";
}

}  // namespace

int RunExtractCommand(const TCliOptions& options, TTerminal& terminal) {
    TExtractRequest request;
    request.type = options.destinationType.value_or(kTypeSmp);
    request.keepFormat = options.keepFormat;
    request.withNames = options.names;
    request.folderPerModule = options.folders;
    request.options.dither = options.dither;
    request.options.normalize = options.normalize;
    request.fitST3 = options.fitST3;
    request.edits = options.edits;
    request.unsignedRaw = options.unsignedRaw;
    CheckFit(options, request.type);

    std::string problem;
    const std::optional<TDestination> destination =
        ResolveDestination(DestinationFolderText(options.destination), request.type, problem);
    if (!destination) throw TUsageError(problem);
    request.folder = destination->pattern.substr(0, destination->pattern.rfind('/') + 1);

    bool anyMissing = false;
    FindModules(options, request, terminal, anyMissing);
    const TExtractPlan plan = PlanExtraction(request);
    CheckExtraction(plan);
    for (const std::string& text : plan.damage) terminal.Complain(text);
    if (!MakeDestinationFolder(*destination, problem)) {
        terminal.Complain(problem);
        return terminal.Finish(kExitFailed);
    }

    unsigned done = 0;
    terminal.StartProgress(static_cast<unsigned>(plan.files.size()));
    const TExtractTotals totals = RunExtraction(
        plan,
        [&](const TExtractOutcome& outcome) {
            ++done;
            if (options.verbose && outcome.result == TExtractOutcome::kWritten) {
                std::string line = outcome.modulePath + " " + std::to_string(outcome.number) +
                                   " -> " + outcome.destinationPath;
                for (std::size_t i = 0; i < outcome.notes.size(); ++i)
                    line += (i == 0 ? " (" : "; ") + outcome.notes[i];
                if (!outcome.notes.empty()) line += ")";
                terminal.Say(line);
            }
            terminal.Progress(done, outcome.destinationPath);
        },
        [&] { return terminal.OutputBroken(); });
    terminal.EndProgress();

    const bool whole = !anyMissing && plan.damage.empty() && totals.failed == 0 &&
                       totals.written == plan.files.size();
    return terminal.Finish(whole ? kExitConverted : kExitFailed);
}
