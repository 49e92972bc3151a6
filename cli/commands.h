// The three commands of kestrelle-cli. Each returns the exit status and
// throws TUsageError for a command line that cannot be carried out, before
// anything is written.
#pragma once

#include "options.h"
#include "terminal.h"

int RunConvertCommand(const TCliOptions& options, TTerminal& terminal);
int RunPlayCommand(const TCliOptions& options, TTerminal& terminal);
int RunExtractCommand(const TCliOptions& options, TTerminal& terminal);
int RunInfoCommand(const TCliOptions& options, TTerminal& terminal);
