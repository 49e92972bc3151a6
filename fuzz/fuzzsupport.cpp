#include "fuzzsupport.h"

#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sound/sample/errors.h"

void FuzzFailure(const char* property) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::abort();
}

TFuzzFile::TFuzzFile(const char* label) {
    fd = ::memfd_create(label, MFD_CLOEXEC);
    if (fd < 0) FuzzFailure("memfd_create succeeds");
    path = "/proc/self/fd/" + std::to_string(fd);
}

TFuzzFile::~TFuzzFile() { ::close(fd); }

void TFuzzFile::Fill(const std::uint8_t* bytes, std::size_t count) {
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(done));
        FUZZ_CHECK(written > 0);
        done += static_cast<std::size_t>(written);
    }
}

namespace {

// Made on first use and removed with what it holds when the process ends
// through its destructors; otherwise it holds at most the last input's files.
struct TScratchDirectory {
    TScratchDirectory() {
        // Memory-backed when possible: every save ends with an fsync.
        const std::filesystem::path base =
            ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
        // The process id in the name lets scripts/fuzz remove what a run that
        // ends through libFuzzer's own exit leaves behind.
        path = (base / ("kestrelle-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(path.data()) == nullptr) FuzzFailure("mkdtemp succeeds");
    }
    ~TScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

const std::string& ScratchDirectory() {
    static const TScratchDirectory directory;
    return directory.path;
}

namespace {

thread_local bool counting = false;
thread_local std::uint64_t countedBytes = 0;
// Full segments live in mapped slots, which the allocation hook does not see.
thread_local std::uint64_t slotBytesAtStart = 0;

void CountAllocation(const volatile void*, std::size_t size) {
    if (counting) countedBytes += size;
}

void IgnoreFree(const volatile void*) {}

const bool hooksInstalled = [] {
    __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    return true;
}();

}  // namespace

TAllocationCount::TAllocationCount() {
    FUZZ_CHECK(hooksInstalled);
    countedBytes = 0;
    slotBytesAtStart = SlotBytesHandedOut();
    counting = true;
}

TAllocationCount::~TAllocationCount() { counting = false; }

std::uint64_t TAllocationCount::Bytes() const {
    return countedBytes + (SlotBytesHandedOut() - slotBytesAtStart);
}

std::vector<std::uint8_t> BufferBytes(TBigBuffer& buffer) {
    std::vector<std::uint8_t> bytes;
    TBufferWalk walk(buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(length, storage)) bytes.insert(bytes.end(), storage, storage + length);
    return bytes;
}
