// kestrelle-cli: the Convert and Play runs, and a look inside sample files,
// from a shell.

#include <iostream>
#include <new>

#include "commands.h"
#include "platform/interrupt.h"

namespace {

int Run(int argc, char** argv) {
    const TCliOptions options = ParseCommandLine(argc, argv);
    switch (options.command) {
        case TCommand::kHelp:
            std::cout << UsageText();
            return kExitConverted;
        case TCommand::kVersion:
            std::cout << "kestrelle-cli " << KESTRELLE_VERSION << '\n';
            return kExitConverted;
        default:
            break;
    }

    // info describes a file without header instead of asking about it.
    const THeaderless headerless =
        options.command == TCommand::kInfo
            ? THeaderless::kNever
            : options.headerless.value_or(TTerminal::DefaultHeaderless());
    TTerminal terminal(headerless, std::cin);
    terminal.Install();
    switch (options.command) {
        case TCommand::kConvert:
            return RunConvertCommand(options, terminal);
        case TCommand::kPlay:
            return RunPlayCommand(options, terminal);
        default:
            return RunInfoCommand(options, terminal);
    }
}

}  // namespace

int main(int argc, char** argv) {
    InstallInterruptCleanup();
    try {
        return Run(argc, argv);
    } catch (const TUsageError& error) {
        // The text may name files found on disk.
        std::cerr << "kestrelle-cli: " << Printable(error.what()) << "\n"
                  << "Try 'kestrelle-cli --help' for more information.\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        // Nothing half-written stays behind: the file layer discards what it
        // did not commit.
        std::cerr << "kestrelle-cli: out of memory\n";
        return kExitFailed;
    }
}
