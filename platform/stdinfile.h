// Standard input as a file that the sample loaders can open by name and read
// with seeks: its bytes, from where it stands, copied into a nameless
// temporary file (namelessfile.h) that then takes descriptor 0's place, so
// nothing is left behind however the program ends.
#pragma once

#include <cstdint>
#include <string>

// Copies standard input to its end, at most `mostBytes` bytes of it, and
// gives the name that opens the copy ("/dev/stdin", or /proc/self/fd/0 where
// /dev/stdin leads elsewhere). Empty, with the reason in `reason`, when
// standard input is closed, cannot be read or copied, or holds more than
// `mostBytes` (the reason is then `tooLong`; reading stops there, so an
// endless input is not drained); the copy is then gone.
std::string CopyStandardInputToFile(std::uint64_t mostBytes, const std::string& tooLong,
                                    std::string& reason);
