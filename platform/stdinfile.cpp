#include "stdinfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fileidentity.h"
#include "fileio.h"
#include "namelessfile.h"

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

// What CopyAll gives for an input longer than it may copy.
constexpr int kTooLong = -1;

// 0, kTooLong, or the error number of the read or write that failed. Reads
// at most one byte past `mostBytes`, to tell an input of exactly that length
// from a longer one.
int CopyAll(int from, int to, std::uint64_t mostBytes) {
    char block[kCopyBlock];
    for (std::uint64_t copied = 0;;) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, mostBytes - copied + 1));
        const ssize_t got = ::read(from, block, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (copied + static_cast<std::uint64_t>(got) > mostBytes) return kTooLong;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : ENOSPC;
            done += put;
        }
        copied += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

std::string CopyStandardInputToFile(std::uint64_t mostBytes, const std::string& tooLong,
                                    std::string& reason) {
    // A closed descriptor 0 would be taken by the copy itself.
    if (::fcntl(STDIN_FILENO, F_GETFL) < 0) {
        reason = "standard input is closed";
        return {};
    }
    const int copy = CreateNamelessFile(reason);
    if (copy < 0) return {};
    int error = CopyAll(STDIN_FILENO, copy, mostBytes);
    if (error == 0 && ::dup2(copy, STDIN_FILENO) < 0) error = errno;
    ::close(copy);
    if (error == kTooLong) {
        reason = tooLong;
        return {};
    }
    if (error != 0) {
        reason = SystemReason(error);
        return {};
    }
    // A load opens the name afresh, from the copy's start.
    const std::optional<TFileIdentity> input = IdentityOfDescriptor(STDIN_FILENO);
    return IdentityOf("/dev/stdin") == input ? "/dev/stdin" : "/proc/self/fd/0";
}
