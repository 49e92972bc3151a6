// play: one file, as the Play button plays it.

#include "app/play.h"

#include "commands.h"

int RunPlayCommand(const TCliOptions& options, TTerminal& terminal) {
    const std::string& path = options.files.front();
    const std::uint8_t type = ResolveType(options.sourceType, path, "--type");
    // The run reports its own failures (load, device, blocks); the count of
    // them is all that tells whether anything went wrong.
    const unsigned before = terminal.Failures();
    PlaySourceFile(path, type, options.rate);
    return terminal.Failures() == before ? kExitConverted : kExitFailed;
}
