#include "stdinfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "fileidentity.h"
#include "fileio.h"

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// An unnamed file in the temporary folder; where the file system has none, a
// named one that loses its name at once. -1 with errno on failure.
int CreateNamelessFile() {
    const std::string folder = TemporaryFolder();
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/kestrelle-stdin-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

// 0, or the error number of the read or write that failed.
int CopyAll(int from, int to) {
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : ENOSPC;
            done += put;
        }
    }
}

}  // namespace

std::string CopyStandardInputToFile(std::string& reason) {
    const int copy = CreateNamelessFile();
    if (copy < 0) {
        reason = SystemReason(errno);
        return {};
    }
    int error = CopyAll(STDIN_FILENO, copy);
    if (error == 0 && ::dup2(copy, STDIN_FILENO) < 0) error = errno;
    ::close(copy);
    if (error != 0) {
        reason = SystemReason(error);
        return {};
    }
    // A load opens the name afresh, from the copy's start.
    const std::optional<TFileIdentity> input = IdentityOfDescriptor(STDIN_FILENO);
    return IdentityOf("/dev/stdin") == input ? "/dev/stdin" : "/proc/self/fd/0";
}
