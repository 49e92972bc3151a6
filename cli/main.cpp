// kestrelle-cli: the Convert and Play runs, and a look inside sample files,
// from a shell.

#include <signal.h>

#include <iostream>
#include <new>

#include "commands.h"
#include "platform/interrupt.h"

namespace {

int Run(int argc, char** argv) {
    const TCliOptions options = ParseCommandLine(argc, argv);
    // info describes a file without header instead of asking about it.
    const THeaderless headerless =
        options.command == TCommand::kInfo
            ? THeaderless::kNever
            : options.headerless.value_or(TTerminal::DefaultHeaderless());
    TTerminal terminal(headerless, std::cin, options.rate);
    switch (options.command) {
        case TCommand::kHelp:
            terminal.Print(UsageText(options.helpTopic));
            return terminal.Finish(kExitConverted);
        case TCommand::kVersion:
            terminal.Print(std::string("kestrelle-cli ") + KESTRELLE_VERSION + "\n");
            return terminal.Finish(kExitConverted);
        default: break;
    }

    terminal.Install();
    switch (options.command) {
        case TCommand::kConvert: return RunConvertCommand(options, terminal);
        case TCommand::kPlay: return terminal.Finish(RunPlayCommand(options, terminal));
        case TCommand::kExtract: return RunExtractCommand(options, terminal);
        default: return RunInfoCommand(options, terminal);
    }
}

}  // namespace

int main(int argc, char** argv) {
    GuardStandardDescriptors();
    InstallInterruptCleanup();
    // A reader that went away (`| head -1`) makes a write return EPIPE
    // instead of ending the program at once: the run stops between files,
    // so no save is cut off, and only then ends by SIGPIPE (TTerminal's
    // Finish), quietly, as shell tools do.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const TUsageError& error) {
        // The text may name files found on disk.
        WriteAll(2, "kestrelle-cli: " + Printable(error.what()) +
                        "\nTry 'kestrelle-cli --help' for more information.\n");
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        // Memory ran out outside any one file's conversion (those are
        // reported and passed over by the run itself). Nothing half-written
        // stays behind: the file layer discards what it did not commit.
        WriteAll(2, "kestrelle-cli: out of memory\n");
        return kExitFailed;
    }
}
