// A tracker module as the window's Source: known by its content, whatever
// its name or the type list say, it is listed, played and extracted, never
// read as a sample file.
#pragma once

#include <string>

// The Source names one file (no wildcards) that is a module.
bool IsModuleSource(const std::string& source);
