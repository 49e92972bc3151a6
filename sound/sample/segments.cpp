#include "sound/sample/segments.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRELLE_POISON_PADDING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRELLE_POISON_PADDING 1
#endif
#endif

#if defined(KESTRELLE_POISON_PADDING)
#include <sanitizer/asan_interface.h>
#endif

namespace {

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The size and alignment of a transparent huge page on x86-64 (elsewhere the
// alignment is merely harmless). A freshly loaded sample then faults in 2 MiB
// at a time instead of 4 KiB, which is most of what a load costs beyond a
// streaming copy.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The bytes of a slot behind its segment are never handed out; under
// AddressSanitizer touching them is an error. They are made accessible again
// before the slot is unmapped, so that whatever is mapped there later starts
// clean.
void PoisonPadding([[maybe_unused]] std::uint8_t* first, [[maybe_unused]] std::size_t count) {
#if defined(KESTRELLE_POISON_PADDING)
    for (std::size_t i = 0; i < count; ++i)
        ASAN_POISON_MEMORY_REGION(first + i * SlotSize() + kSegmentCapacity,
                                  SlotSize() - kSegmentCapacity);
#endif
}

void UnpoisonSlots([[maybe_unused]] std::uint8_t* first, [[maybe_unused]] std::size_t count) {
#if defined(KESTRELLE_POISON_PADDING)
    ASAN_UNPOISON_MEMORY_REGION(first, count * SlotSize());
#endif
}

// `length` bytes (whole pages) whose start is a multiple of `alignment`: a
// mapping padded by the alignment, with the unaligned ends given back.
std::uint8_t* MapAligned(std::size_t length, std::size_t alignment) {
    const std::size_t padded = length + alignment - PageSize();
    void* mapped =
        ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + alignment - 1) & ~(alignment - 1);
    const std::uintptr_t end = start + length;
    if (start != first) ::munmap(mapped, start - first);
    if (first + padded != end) ::munmap(reinterpret_cast<void*>(end), first + padded - end);
    auto* storage = reinterpret_cast<std::uint8_t*>(start);
    // Only a hint: without huge pages the mapping keeps its 4 KiB pages.
    ::madvise(storage, length, MADV_HUGEPAGE);
    return storage;
}

std::atomic<std::uint64_t> slotBytesHandedOut{0};

void CountHandedOut(std::size_t slots) {
    slotBytesHandedOut.fetch_add(slots * kSegmentCapacity, std::memory_order_relaxed);
}

}  // namespace

bool IsSlotSize(std::uint32_t size) { return size == kSegmentCapacity; }

std::size_t SlotSize() {
    static const std::size_t slot = (kSegmentCapacity + PageSize() - 1) / PageSize() * PageSize();
    return slot;
}

std::uint8_t* AllocateSegmentStorage(std::uint32_t size) {
    if (!IsSlotSize(size)) return new std::uint8_t[size];
    std::uint8_t* slot = MapAligned(SlotSize(), PageSize());
    PoisonPadding(slot, 1);
    CountHandedOut(1);
    return slot;
}

void FreeSegmentStorage(std::uint8_t* storage, std::uint32_t size) {
    if (!IsSlotSize(size))
        delete[] storage;
    else if (storage != nullptr)
        FreeSlots(storage, 1);
}

std::uint8_t* AllocateSlots(std::size_t count) {
    if (count == 0) return nullptr;
    std::uint8_t* first = MapAligned(count * SlotSize(), kHugePage);
    PoisonPadding(first, count);
    CountHandedOut(count);
    return first;
}

void FreeSlots(std::uint8_t* first, std::size_t count) {
    if (first == nullptr || count == 0) return;
    UnpoisonSlots(first, count);
    ::munmap(first, count * SlotSize());
}

std::uint64_t SlotBytesHandedOut() { return slotBytesHandedOut.load(std::memory_order_relaxed); }
