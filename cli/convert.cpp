// convert: the Convert button's run over several SOURCEs, planned first and
// checked as a whole before anything is written.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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
#include "sound/formats/formattable.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

namespace {

// As a SOURCE, standard input; as DEST, standard output.
constexpr const char* kStandardStream = "-";

// The source type shared by every SOURCE, from --from or their extensions;
// with -r each file has its own (AddTrees).
FileType SourceTypeOf(const TCliOptions& options) {
    if (options.recursive) return options.sourceType.value_or(kTypeWav);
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
    // kick.wav and kick.sam of one folder, met by -r.
    const auto stem = [](const std::string& path) { return SplitPath(path).name; };
    if (FolderOfPath(refusal.sourcePath) == FolderOfPath(refusal.otherSourcePath) &&
        stem(refusal.sourcePath) == stem(refusal.otherSourcePath))
        return "give --from to convert one type at a time";
    return "they have the same name: convert them into folders of their own";
}

// DEST as a folder where -r needs one: a tree keeps its layout in a folder,
// so there a name without wildcards is a folder (made when its parent
// exists) whether or not it ends in `/`.
std::string TypedDestination(const TCliOptions& options) {
    const std::string& typed = options.destination;
    if (!options.recursive || typed == kStandardStream || NamesFolder(typed) || HasWildcards(typed))
        return typed;
    struct stat info;
    if (::lstat(typed.c_str(), &info) == 0)
        throw TUsageError(typed +
                          " is not a folder, which -r writes into; give a folder or a "
                          "pattern such as 'out/*." +
                          TypeName(options.destinationType.value_or(kTypeWav)) + "'");
    return typed + "/";
}

// The refusal as a usage error, with what to do instead.
[[noreturn]] void Refuse(const TPlanRefusal& refusal, const TConversionPlan& plan,
                         const TCliOptions& options, const std::string& pattern) {
    if (refusal.kind == TPlanRefusal::kReplacesSource)
        throw TUsageError(RefusalText(refusal) + "; give another destination");
    std::string text;
    if (options.files.size() == 1 && refusal.destinationPath == refusal.otherDestinationPath)
        text = options.files.front() + (options.recursive ? " holds " : " matches ") +
               std::to_string(plan.files.size()) + " files, but ";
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

// What -r found besides the plan: the files of the destination's own type,
// which have nothing to convert but must not be written over either.
struct TTreeRest {
    std::map<TFileIdentity, std::string> passedOver;
};

// With -r: every sample file of the trees the SOURCEs name, each of the
// type TreeFileType gives it, the folders below each SOURCE kept under the
// destination. Files of the destination's own type are left out (unless
// they are to be edited), and one line says how many.
TTreeRest AddTrees(const TCliOptions& options, const std::string& destinationPattern,
                   TConversionPlan& plan, TTerminal& terminal, bool& anyMissing) {
    TTreeRest rest;
    for (const std::string& source : options.files) {
        // Each file's type as the walk settled it, so that its content is
        // looked at once.
        std::map<std::string, FileType> types;
        const auto takes = [&](const TFoundFile& file) {
            const std::optional<FileType> type = TreeFileType(source, options.sourceType, file);
            if (type) types.emplace(file.path, *type);
            return type.has_value();
        };
        for (const TFoundFile& file : FindOperandTree(source, options.followLinks, takes,
                                                      "sample file", terminal, anyMissing)) {
            const FileType type = types.at(file.path);
            if (!options.sourceType && TypeFromExtension(file.name) != type)
                terminal.Complain(ReadByContentText(file.path, type));
            if (type != plan.destinationType || plan.edits.Any() || plan.fitST3 ||
                plan.options.Any() || FormatOf(type)->Rewrites(file.path, plan.keepFormat))
                AddFoundFile(plan, file, destinationPattern, type);
            else if (const std::optional<TFileIdentity> identity = IdentityOf(file.path))
                rest.passedOver.emplace(*identity, file.path);
        }
    }
    const std::size_t count = rest.passedOver.size();
    if (count > 0)
        terminal.Complain("passed over " + std::to_string(count) + " file" +
                          (count == 1 ? " that is a " : "s that are ") +
                          TypeName(plan.destinationType) + " file" + (count == 1 ? "" : "s") +
                          " already");
    return rest;
}

// A destination that is one of the files -r passed over would replace it.
std::optional<TPlanRefusal> ReplacesPassedOver(const TConversionPlan& plan, const TPlanCheck& check,
                                               const TTreeRest& rest) {
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        if (!check.destinationFiles[i]) continue;
        const auto found = rest.passedOver.find(*check.destinationFiles[i]);
        if (found != rest.passedOver.end())
            return TPlanRefusal{TPlanRefusal::kReplacesSource,
                                found->second,
                                plan.files[i].destinationPath,
                                {},
                                {}};
    }
    return std::nullopt;
}

}  // namespace

int RunConvertCommand(const TCliOptions& options, TTerminal& terminal) {
    const bool fromStandardInput = std::find(options.files.begin(), options.files.end(),
                                             kStandardStream) != options.files.end();
    const bool toStandardOutput = options.destination == kStandardStream;
    const std::string typed = TypedDestination(options);
    const bool toFolder = !toStandardOutput && NamesFolder(typed);
    if (fromStandardInput) CheckStandardInputSource(options);

    TConversionPlan plan;
    plan.rate = options.rate;
    plan.keepFormat = options.keepFormat;
    plan.signed16 = options.signedData;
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
    plan.edits = options.edits;
    plan.explain = options.verbose;
    plan.unsignedRaw = options.unsignedRaw;
    CheckFit(options, FileType(plan.destinationType));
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
            ResolveDestination(typed, FileType(plan.destinationType), problem);
        if (!resolved) throw TUsageError(problem);
        destination = *resolved;
    }

    bool anyMissing = false;
    TTreeRest rest;
    if (fromStandardInput) {
        // The loaders open files by name and seek in them, so the sample is
        // read whole into a file first; it has no name of its own. No file
        // larger than a sample can hold is taken, and an endless input is
        // not copied for ever.
        std::string reason = "it is closed";
        const std::string copy =
            StandardInputWasClosed()
                ? std::string()
                : CopyStandardInputToFile(kMostSampleBytes, kReasonTooLarge, reason);
        if (copy.empty()) {
            terminal.Complain("cannot read standard input: " + reason);
            return terminal.Finish(kExitFailed);
        }
        plan.files.push_back({copy, "", DestinationPath(destination.pattern, ""), false});
    } else if (options.recursive) {
        rest = AddTrees(options, destination.pattern, plan, terminal, anyMissing);
    } else {
        for (const std::string& source : options.files) {
            const std::vector<TFoundFile> found = FindFiles(source, options.followLinks);
            for (const TFoundFile& file : found) {
                // A file whose name tells another type than its content is
                // read by its content, and says so.
                const std::optional<FileType> content =
                    options.sourceType ? std::nullopt : ContentTypeNotItsName(file);
                if (content) terminal.Complain(ReadByContentText(file.path, *content));
                AddFoundFile(plan, file, destination.pattern,
                             content && *content != plan.sourceType ? content : std::nullopt);
            }
            if (!found.empty()) continue;
            ReportMissing(source, terminal);
            anyMissing = true;
        }
    }
    // Nothing to do is a failure only where something was missing: a tree
    // of files that are all of the destination's type has nothing to convert.
    if (plan.files.empty()) return terminal.Finish(anyMissing ? kExitFailed : kExitConverted);
    // A file of the destination's own type has nothing to convert where it
    // is in the form a conversion writes already (a .sam always is); where
    // no file has anything to convert, the command is refused as before.
    // Those passed over leave the plan, as the files of a tree of the
    // destination's type do, and are kept from being written over.
    if (!options.recursive) {
        if (!PlanConverts(plan))
            throw TUsageError(std::string("source and destination are both ") +
                              TypeName(plan.sourceType) + " files: there is nothing to convert");
        std::vector<TPlannedFile> converted;
        std::size_t kept = 0;
        for (TPlannedFile& file : plan.files) {
            if (FileConverts(file, plan)) {
                converted.push_back(std::move(file));
                continue;
            }
            ++kept;
            if (const std::optional<TFileIdentity> identity = IdentityOf(file.sourcePath))
                rest.passedOver.emplace(*identity, file.sourcePath);
        }
        plan.files = std::move(converted);
        if (kept > 0)
            terminal.Complain("passed over " + std::to_string(kept) +
                              (kept == 1 ? " file that is" : " files that are") +
                              " in the form a " + FormatOf(plan.destinationType)->called +
                              " file is written in already");
    }
    if (toStandardOutput && plan.files.size() > 1)
        throw TUsageError("-o - takes exactly one file, but the SOURCEs match " +
                          std::to_string(plan.files.size()));
    TPlanCheck check = CheckPlan(plan, TSharedDestinations::kRefused);
    if (!check.refusal) check.refusal = ReplacesPassedOver(plan, check, rest);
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
            for (const std::string& advice : outcome.advice) terminal.Complain(advice);
            terminal.Progress(done, outcome.sourcePath);
        },
        // Output that cannot be shown any more ends the run between files,
        // so no save is cut off half-way.
        [&] { return terminal.OutputBroken(); }, terminal.Question());
    terminal.EndProgress();

    const bool allConverted = !anyMissing && totals.converted == plan.files.size();
    return terminal.Finish(allConverted ? kExitConverted : kExitFailed);
}
