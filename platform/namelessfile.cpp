/*
 * Opens an unnamed file directly with O_TMPFILE, or else creates a named one and unlinks it while
 * the descriptor stays open.
 */
#include "namelessfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "fileio.h"
#include "interrupt.h"

namespace {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

int CreateNamelessFile(std::string& reason) {
    const std::string folder = TemporaryFolder();
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // These errors can mean that O_TMPFILE is not supported here; another, such as a missing
    // folder, ends the attempt.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        reason = SystemReason(errno);
        return -1;
    }
    std::string name = folder + "/kestrelle-XXXXXX";
    TInterruptHold hold;
    // mkostemp writes the chosen name over the X's, and unlink needs that result.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) {
        reason = SystemReason(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return named;
}
