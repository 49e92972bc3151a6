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
#include "operands.h"

namespace {

constexpr const char* kStandardOutput = "-";
// Written in place, as any pipe or device is: the kernel resolves the link
// to whatever standard output is, a pipe included.
constexpr const char* kStandardOutputPath = "/dev/stdout";

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The source type shared by every SOURCE, from --from or their extensions.
FileType SourceTypeOf(const TCliOptions& options) {
    std::optional<FileType> shared;
    for (const std::string& source : options.files) {
        const FileType type = ResolveType(options.sourceType, source, "--from");
        if (shared && *shared != type)
            throw TUsageError("the SOURCEs are of different types (" +
                              std::string(TypeName(*shared)) + " and " + TypeName(type) +
                              "); convert one type at a time, or give --from");
        shared = type;
    }
    return *shared;
}

// A file as the kernel knows it, whatever name or link leads to it.
struct TFileIdentity {
    dev_t device;
    ino_t inode;
    friend auto operator<=>(const TFileIdentity&, const TFileIdentity&) = default;
};

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino};
}

// The file standard output goes to, if it can be told.
std::optional<TFileIdentity> StandardOutputIdentity() {
    struct stat output;
    if (::fstat(STDOUT_FILENO, &output) != 0) return std::nullopt;
    return TFileIdentity{output.st_dev, output.st_ino};
}

// The checks a shell user needs before anything is written: a file named
// twice for the same destination is converted once; two sources onto one
// destination, or a destination that is one of the sources, are refused.
// Returns true when the plan writes a sample to where standard output goes,
// by "-" or by another name for it (/dev/stdout): the -v lines then take
// standard error, so that they do not land in the middle of the sample.
bool CheckPlan(TConversionPlan& plan, const TCliOptions& options) {
    std::map<TFileIdentity, TPlannedFile> sources;
    std::vector<TPlannedFile> kept;
    for (const TPlannedFile& file : plan.files) {
        const std::optional<TFileIdentity> identity = IdentityOf(file.sourcePath);
        if (!identity) {  // gone already: the run reports it
            kept.push_back(file);
            continue;
        }
        const auto [entry, isNew] = sources.emplace(*identity, file);
        if (!isNew && entry->second.destinationPath == file.destinationPath) continue;
        kept.push_back(file);
    }
    plan.files = std::move(kept);

    std::map<std::string, std::string> writerOf;  // destination, its first source
    for (const TPlannedFile& file : plan.files) {
        const auto [entry, isNew] = writerOf.emplace(file.destinationPath, file.sourcePath);
        if (isNew) continue;
        std::string text;
        if (options.files.size() == 1)
            text = options.files.front() + " matches " + std::to_string(plan.files.size()) +
                   " files, but ";
        throw TUsageError(text + entry->second + " and " + file.sourcePath +
                          " would both be written to " + file.destinationPath +
                          "; give a pattern such as 'out/*." + TypeName(plan.destinationType) +
                          "' or a directory");
    }

    // Each destination is looked up once, for both questions.
    const std::optional<TFileIdentity> standardOutput = StandardOutputIdentity();
    bool sampleOnOutput = false;
    for (const TPlannedFile& file : plan.files) {
        const std::optional<TFileIdentity> destination = IdentityOf(file.destinationPath);
        if (!destination) continue;
        if (destination == standardOutput) sampleOnOutput = true;
        const auto source = sources.find(*destination);
        if (source == sources.end()) continue;
        throw TUsageError(file.destinationPath + " would replace the source " +
                          source->second.sourcePath + "; give another destination");
    }
    return sampleOnOutput;
}

}  // namespace

int RunConvertCommand(const TCliOptions& options, TTerminal& terminal) {
    const bool toStandardOutput = options.destination == kStandardOutput;
    const bool toDirectory = !toStandardOutput && (EndsInSeparator(options.destination) ||
                                                   IsDirectory(options.destination));

    TConversionPlan plan;
    plan.rate = options.rate;
    plan.keepFormat = options.keepFormat;
    plan.sourceType = SourceTypeOf(options);
    if (toStandardOutput || toDirectory) {
        if (!options.destinationType)
            throw TUsageError(std::string(toStandardOutput ? "-o -" : "a directory as DEST") +
                              " needs --to wav, sam or smp");
        plan.destinationType = *options.destinationType;
    } else {
        plan.destinationType = ResolveType(options.destinationType, options.destination, "--to");
    }
    if (plan.sourceType == plan.destinationType)
        throw TUsageError(std::string("source and destination are both ") +
                          TypeName(plan.sourceType) + " files: there is nothing to convert");
    if (toStandardOutput && TTerminal::OutputIsTerminal())
        throw TUsageError(
            "-o - would write a sample to the terminal; redirect standard output, or give "
            "-o FILE");

    std::string destinationPattern = options.destination;
    if (toStandardOutput) destinationPattern = kStandardOutputPath;
    if (toDirectory)
        destinationPattern += std::string(EndsInSeparator(destinationPattern) ? "" : "/") + "*." +
                              TypeName(plan.destinationType);

    bool anyMissing = false;
    for (const std::string& source : options.files) {
        if (AddToPlan(plan, source, destinationPattern) > 0) continue;
        ReportMissing(source, terminal);
        anyMissing = true;
    }
    if (plan.files.empty()) return terminal.Finish(kExitFailed);
    if (toStandardOutput && plan.files.size() > 1)
        throw TUsageError("-o - takes exactly one file, but the SOURCEs match " +
                          std::to_string(plan.files.size()));
    const bool sampleOnOutput = CheckPlan(plan, options) || toStandardOutput;
    unsigned done = 0;
    terminal.StartProgress(static_cast<unsigned>(plan.files.size()));
    const TConvertTotals totals = RunConversionPlan(
        plan,
        [&](const TFileOutcome& outcome) {
            ++done;
            if (options.verbose && outcome.result == TFileOutcome::kConverted) {
                std::string line =
                    outcome.sourcePath + " -> " +
                    (toStandardOutput ? std::string(kStandardOutput) : outcome.destinationPath);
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
        [&] { return terminal.OutputBroken(); });
    terminal.EndProgress();

    const bool allConverted = !anyMissing && totals.converted == plan.files.size();
    return terminal.Finish(allConverted ? kExitConverted : kExitFailed);
}
