// The one file that a save in progress has under a temporary name, which the
// handler of the interrupting signals (interrupt.h) removes before the
// program ends, so that an interrupted save leaves nothing behind. Kept apart
// from the saving itself (fileio.h), which holds those signals back, so that
// neither needs the other.
#pragma once

#include <string>

// Names the file to remove; empty when there is none. Called with the
// handled signals held, so that what is on disk and what the handler would
// remove agree.
void SetUnfinishedOutput(const std::string& path);

// Removes that file, if any. Only async-signal-safe calls: the handler of
// SIGINT or SIGTERM calls it.
void RemoveUnfinishedOutput();
