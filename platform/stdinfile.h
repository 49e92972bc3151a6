// Standard input as a file that the sample loaders can open by name and read
// with seeks: its bytes, from where it stands, copied into an unnamed
// temporary file that then takes descriptor 0's place. The file has no name
// in any folder, so nothing is left behind however the program ends.
#pragma once

#include <string>

// Copies standard input to its end and gives the name that opens the copy
// ("/dev/stdin", or /proc/self/fd/0 where /dev/stdin leads elsewhere); empty,
// with the system's reason in `reason`, when it could not be copied.
std::string CopyStandardInputToFile(std::string& reason);
