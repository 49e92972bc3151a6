// Running the real kestrelle-cli from the command-line tests.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testsupport.h"

// Runs kestrelle-cli with `args` (shell words) in `directory`, standard
// input closed; its standard output and error, together, go to `output`.
// Returns the exit status, or -1 when it did not exit.
inline int RunCli(const TempDir& directory, const std::string& args,
                  std::string* output = nullptr) {
    const std::string out = directory.File(".out");
    const std::string command = "cd '" + directory.Path().string() + "' && " KESTRELLE_CLI " " +
                                args + " >'" + out + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    if (output) {
        const Bytes bytes = ReadBytes(out);
        *output = std::string(bytes.begin(), bytes.end());
    }
    std::filesystem::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
