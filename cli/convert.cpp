// convert: the Convert button's run over several SOURCEs, planned first and
// checked as a whole before anything is written.

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "commands/batch.h"
#include "commands/destination.h"
#include "commands/destname.h"
#include "commands/plancheck.h"
#include "operands.h"
#include "platform/dirsearch.h"
#include "platform/fileidentity.h"
#include "platform/fileio.h"
#include "platform/pathtext.h"
#include "platform/stdinfile.h"

namespace {

// As a SOURCE, standard input; as DEST, standard output.
constexpr const char* kStandardStream = "-";

// The source type shared by every SOURCE, from --from or their extensions.
FileType SourceTypeOf(const TCliOptions& options) {
    std::optional<FileType> shared;
    for (const std::string& source : options.files) {
        const std::string folder =
            FolderOperandText(source, "*." + ExtensionOf(options.sourceType.value_or(kTypeWav)));
        if (!folder.empty()) throw TUsageError(folder);
        const FileType type = OperandType(options.sourceType, source, "--from");
        if (shared && *shared != type)
            throw TUsageError("the SOURCEs are of different types (" +
                              std::string(TypeName(*shared)) + " and " + TypeName(type) +
                              "); convert one type at a time, or give --from");
        shared = type;
    }
    return *shared;
}

// `-` as SOURCE: one sample on standard input, whose type only --from can
// tell and which has no name for a pattern to take from.
void CheckStandardInputSource(const TCliOptions& options) {
    if (options.files.size() != 1)
        throw TUsageError("- as SOURCE reads standard input and takes no other SOURCE");
    if (!options.sourceType)
        throw TUsageError("- as SOURCE needs --from " + TypeNamesText(ReadTypes()));
    if (::isatty(STDIN_FILENO))
        throw TUsageError(
            "- as SOURCE reads a sample from standard input, which is a terminal; pipe or "
            "redirect one into it");
    if (options.headerless == THeaderless::kAsk)
        throw TUsageError(
            "--headerless ask reads its answer from standard input, which holds the sample; "
            "give always or never");
    if (options.destination != kStandardStream &&
        (NamesFolder(options.destination) || HasWildcards(options.destination)))
        throw TUsageError(
            "- as SOURCE has no name for a folder or a wildcard to take; give -o "
            "FILE or -o -");
}

// What keeps two sources apart that `pattern` writes to one file: a pattern
// or a folder in place of one name; a pattern that takes the whole name in
// place of one that takes part of it; where the names are the same, only
// destinations of their own.
std::string ClashAdvice(const TPlanRefusal& refusal, const TConversionPlan& plan,
                        const std::string& pattern) {
    const std::string type = ExtensionOf(plan.destinationType);
    const std::string folder = PatternDirectory(pattern);
    if (!HasWildcards(pattern))
        return "give a pattern such as '" + (folder.empty() ? "out/" : folder) + "*." + type +
               "' or a directory";
    const std::string whole = folder + "*." + type;
    const auto named = [&](const std::string& source) {
        return FoldedName(DestinationPath(whole, FileNameOfPath(source)));
    };
    if (named(refusal.sourcePath) != named(refusal.otherSourcePath))
        return "give a pattern that keeps the whole name, such as '" + whole + "'";
    return "they have the same name: convert them into folders of their own";
}

// The refusal as a usage error, with what to do instead.
[[noreturn]] void Refuse(const TPlanRefusal& refusal, const TConversionPlan& plan,
                         const TCliOptions& options, const std::string& pattern) {
    if (refusal.kind == TPlanRefusal::kReplacesSource)
        throw TUsageError(RefusalText(refusal) + "; give another destination");
    std::string text;
    if (options.files.size() == 1 && refusal.destinationPath == refusal.otherDestinationPath)
        text = options.files.front() + " matches " + std::to_string(plan.files.size()) +
               " files, but ";
    throw TUsageError(text + RefusalText(refusal) + "; " + ClashAdvice(refusal, plan, pattern));
}

// True when a destination is where standard output goes, by `-` or by
// another name for it: the -v lines then take standard error, so that they
// do not land in the middle of the sample.
bool WritesToStandardOutput(const TConversionPlan& plan, const TPlanCheck& check) {
    const std::optional<TFileIdentity> output = IdentityOfDescriptor(STDOUT_FILENO);
    if (!output) return false;
    for (std::size_t i = 0; i < plan.files.size(); ++i)
        if (plan.files[i].destinationPath == kStandardOutputPath ||
            check.destinationFiles[i] == output)
            return true;
    return false;
}

}  // namespace

int RunConvertCommand(const TCliOptions& options, TTerminal& terminal) {
    const bool fromStandardInput = std::find(options.files.begin(), options.files.end(),
                                             kStandardStream) != options.files.end();
    const bool toStandardOutput = options.destination == kStandardStream;
    const bool toFolder = !toStandardOutput && NamesFolder(options.destination);
    if (fromStandardInput) CheckStandardInputSource(options);

    TConversionPlan plan;
    plan.rate = options.rate;
    plan.keepFormat = options.keepFormat;
    plan.sourceType = SourceTypeOf(options);
    if (toStandardOutput || toFolder) {
        if (!options.destinationType)
            throw TUsageError(std::string(toStandardOutput ? "-o -" : "a directory as DEST") +
                              " needs --to " + TypeNamesText(WrittenTypes()));
        plan.destinationType = *options.destinationType;
    } else {
        plan.destinationType =
            ResolveType(options.destinationType, options.destination, "--to", WrittenTypes());
    }
    plan.options.dither = options.dither;
    plan.options.normalize = options.normalize;
    plan.fitST3 = options.fitST3;
    CheckFit(options, FileType(plan.destinationType));
    if (plan.sourceType == plan.destinationType)
        throw TUsageError(std::string("source and destination are both ") +
                          TypeName(plan.sourceType) + " files: there is nothing to convert");
    if (toStandardOutput && TTerminal::OutputIsTerminal())
        throw TUsageError(
            "-o - would write a sample to the terminal; redirect standard output, or give "
            "-o FILE");

    TDestination destination;
    if (toStandardOutput) {
        destination.pattern = kStandardOutputPath;
    } else {
        std::string problem;
        const std::optional<TDestination> resolved =
            ResolveDestination(options.destination, FileType(plan.destinationType), problem);
        if (!resolved) throw TUsageError(problem);
        destination = *resolved;
    }

    bool anyMissing = false;
    if (fromStandardInput) {
        // The loaders open files by name and seek in them, so the sample is
        // read whole into a file first; it has no name of its own.
        std::string reason;
        const std::string copy = CopyStandardInputToFile(reason);
        if (copy.empty()) {
            terminal.Complain("cannot read standard input: " + reason);
            return terminal.Finish(kExitFailed);
        }
        plan.files.push_back({copy, "", DestinationPath(destination.pattern, ""), false});
    } else {
        for (const std::string& source : options.files) {
            if (AddToPlan(plan, source, destination.pattern) > 0) continue;
            ReportMissing(source, terminal);
            anyMissing = true;
        }
    }
    if (plan.files.empty()) return terminal.Finish(kExitFailed);
    if (toStandardOutput && plan.files.size() > 1)
        throw TUsageError("-o - takes exactly one file, but the SOURCEs match " +
                          std::to_string(plan.files.size()));
    const TPlanCheck check = CheckPlan(plan, TSharedDestinations::kRefused);
    if (check.refusal) Refuse(*check.refusal, plan, options, destination.pattern);
    for (const TNamedTwice& repeat : check.namedTwice) terminal.Complain(NamedTwiceText(repeat));
    const bool sampleOnOutput = toStandardOutput || WritesToStandardOutput(plan, check);

    std::string problem;
    if (!MakeDestinationFolder(destination, problem)) {
        terminal.Complain(problem);
        return terminal.Finish(kExitFailed);
    }

    unsigned done = 0;
    terminal.StartProgress(static_cast<unsigned>(plan.files.size()));
    const TConvertTotals totals = RunConversionPlan(
        plan,
        [&](const TFileOutcome& outcome) {
            ++done;
            if (options.verbose && outcome.result == TFileOutcome::kConverted) {
                std::string line =
                    (fromStandardInput ? std::string(kStandardStream) : outcome.sourcePath) +
                    " -> " +
                    (toStandardOutput ? std::string(kStandardStream) : outcome.destinationPath);
                for (std::size_t i = 0; i < outcome.notes.size(); ++i)
                    line += (i == 0 ? " (" : "; ") + outcome.notes[i];
                if (!outcome.notes.empty()) line += ")";
                if (sampleOnOutput)
                    terminal.SayOnError(line);
                else
                    terminal.Say(line);
            }
            terminal.Progress(done, outcome.sourcePath);
        },
        // Output that cannot be shown any more ends the run between files,
        // so no save is cut off half-way.
        [&] { return terminal.OutputBroken(); }, terminal.Question());
    terminal.EndProgress();

    const bool allConverted = !anyMissing && totals.converted == plan.files.size();
    return terminal.Finish(allConverted ? kExitConverted : kExitFailed);
}
