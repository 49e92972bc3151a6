#include "platform/filemap.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// File systems whose files change only through this kernel.
bool IsLocalFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC: return true;
        default: return false;
    }
}

// The guarded ranges, read by the signal handler: fixed slots of atomics, no
// allocation and no lock on the handler's side. A slot is free while its
// `end` is 0.
struct TGuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kGuardSlots = 64;
TGuardedRange guarded[kGuardSlots];
std::mutex slotsTaken;  // between threads that map and unmap
struct sigaction previousAction {};

void OnSigbus(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TGuardedRange& range : guarded) {
        const std::uintptr_t begin = range.begin.load();
        const std::uintptr_t end = range.end.load();
        if (end == 0 || address < begin || address >= end) continue;
        // Zeros from the lost page to the end of the range: past the new end
        // of the file every page is lost, and one fault covers them all.
        const std::uintptr_t page = address & ~(std::uintptr_t{PageSize()} - 1);
        ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        range.lost.store(true);
        return;
    }
    // Not ours: the fault happens again under the handler from before.
    ::sigaction(SIGBUS, &previousAction, nullptr);
}

void InstallGuard() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnSigbus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

int TakeGuardSlot(std::uintptr_t begin, std::uintptr_t end) {
    InstallGuard();
    const std::lock_guard<std::mutex> lock(slotsTaken);
    for (int slot = 0; slot < kGuardSlots; ++slot) {
        if (guarded[slot].end.load() != 0) continue;
        guarded[slot].lost.store(false);
        guarded[slot].begin.store(begin);
        guarded[slot].end.store(end);
        return slot;
    }
    return -1;
}

void FreeGuardSlot(int slot) {
    const std::lock_guard<std::mutex> lock(slotsTaken);
    guarded[slot].end.store(0);
    guarded[slot].begin.store(0);
}

}  // namespace

std::unique_ptr<TFileMapping> TFileMapping::Map(const TInputFile& file, std::uint64_t offset,
                                                std::uint64_t length) {
    if (length == 0 || file.Descriptor() < 0 || !IsLocalFileSystem(file.Descriptor()))
        return nullptr;
    struct stat status {};
    if (::fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < offset + length)
        return nullptr;

    std::unique_ptr<TFileMapping> mapping(new TFileMapping);
    mapping->fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (mapping->fd < 0) return nullptr;
    const std::uint64_t first = offset & ~std::uint64_t{PageSize() - 1};
    mapping->span = static_cast<std::size_t>(offset + length - first);
    void* start = ::mmap(nullptr, mapping->span, PROT_READ | PROT_WRITE, MAP_PRIVATE, mapping->fd,
                         static_cast<off_t>(first));
    if (start == MAP_FAILED) return nullptr;
    mapping->start = start;
    mapping->bytes = static_cast<std::uint8_t*>(start) + (offset - first);
    mapping->length = length;
    mapping->end = offset + length;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    mapping->guard = TakeGuardSlot(begin, begin + mapping->span);
    // Unguarded, a file cut short would end the program: read it instead.
    if (mapping->guard < 0) return nullptr;
    // The pages are used once, front to back.
    ::madvise(start, mapping->span, MADV_SEQUENTIAL);
    return mapping;
}

TFileMapping::~TFileMapping() {
    if (guard >= 0) FreeGuardSlot(guard);
    if (start != nullptr) ::munmap(start, span);
    if (fd >= 0) ::close(fd);
}

bool TFileMapping::Intact() const {
    struct stat status {};
    return !guarded[guard].lost.load() && ::fstat(fd, &status) == 0 &&
           static_cast<std::uint64_t>(status.st_size) >= end;
}
