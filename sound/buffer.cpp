#include "buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapOnly = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapOnly = true;
#else
constexpr bool kHeapOnly = false;
#endif
#else
constexpr bool kHeapOnly = false;
#endif

// Segment storage is allocated uninitialised: every reader fills a segment
// completely before anything looks at it.
//
// Full segments, the bulk of any large sample, live in mapped storage marked
// for transparent huge pages: the first touch of a freshly loaded sample then
// faults in 2 MiB at a time instead of 4 KiB, which is most of what a load
// costs beyond a streaming copy. Shorter segments (a sample's tail, small
// files) stay on the heap, where a page-rounded mapping would only waste
// memory. Under AddressSanitizer every segment stays on the heap, so that an
// overrun of a segment is still caught.
bool IsMapped(std::uint32_t size) { return !kHeapOnly && size == kSegmentCapacity; }

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// A full segment's share of a mapping: its 64000 bytes rounded up to whole
// pages (65536 with 4 KiB pages), so that munmap(data, 64000) releases
// exactly the segment's own pages and nothing of its neighbours.
std::size_t SlotSize() { return (kSegmentCapacity + PageSize() - 1) / PageSize() * PageSize(); }

// The size and alignment of a transparent huge page on x86-64 (elsewhere the
// alignment is merely harmless).
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::uint8_t* MapStorage(std::size_t length, std::size_t alignment) {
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

std::uint8_t* AllocateStorage(std::uint32_t size) {
    if (!IsMapped(size)) return new std::uint8_t[size];
    return MapStorage(size, PageSize());
}

// A mapped segment's storage is null once its buffer has unmapped it.
void FreeStorage(std::uint8_t* storage, std::uint32_t size) {
    if (!IsMapped(size))
        delete[] storage;
    else if (storage != nullptr)
        ::munmap(storage, size);
}

}  // namespace

TSegBuffer::TSegBuffer(std::uint32_t size) : size(size), data(AllocateStorage(size)) {}

TSegBuffer::~TSegBuffer() { FreeStorage(data, size); }

bool TSegBuffer::AppendBytes(std::uint32_t count, const std::uint8_t* source) {
    const std::uint64_t newSize = std::uint64_t{size} + count;
    if (newSize > kSegmentCapacity) return false;
    std::uint8_t* grown = AllocateStorage(static_cast<std::uint32_t>(newSize));
    if (size != 0) std::memcpy(grown, data, size);
    if (count != 0) std::memcpy(grown + size, source, count);
    FreeStorage(data, size);
    data = grown;
    size = static_cast<std::uint32_t>(newSize);
    return true;
}

TSegBuffer::TSegBuffer(std::uint32_t size, std::uint8_t* storage) : size(size), data(storage) {}

TBigBuffer::TBigBuffer(std::int32_t length) {
    cursors.fill(-1);
    if (length <= 0) return;
    const auto bytes = static_cast<std::uint32_t>(length);
    segments.reserve((bytes + kSegmentCapacity - 1) / kSegmentCapacity);
    AddFullSegments(bytes / kSegmentCapacity);
    if (bytes % kSegmentCapacity != 0) AddSegment(bytes % kSegmentCapacity);
}

// Full segments whose slots lie next to each other, as those of one mapping
// do, are unmapped in one call: each segment still gives back exactly its own
// pages, but without a system call, a TLB flush and a split huge page apiece.
TBigBuffer::~TBigBuffer() {
    const std::size_t slot = SlotSize();
    auto follows = [slot](const TSegBuffer& previous, const TSegBuffer& next) {
        return reinterpret_cast<std::uintptr_t>(next.data) ==
               reinterpret_cast<std::uintptr_t>(previous.data) + slot;
    };
    for (std::size_t first = 0; first < segments.size(); ++first) {
        if (!IsMapped(segments[first]->size)) continue;
        std::size_t end = first + 1;
        while (end < segments.size() && IsMapped(segments[end]->size) &&
               follows(*segments[end - 1], *segments[end]))
            ++end;
        ::munmap(segments[first]->data, (end - first) * slot);
        for (std::size_t i = first; i < end; ++i) segments[i]->data = nullptr;
        first = end - 1;
    }
}

void TBigBuffer::AddSegment(std::uint32_t size) {
    segments.push_back(std::make_unique<TSegBuffer>(size));
}

// The full segments of a new buffer share one mapping aligned to a huge page,
// each in its own slot: one mmap instead of one per segment, and huge pages
// that line up with the mapping. Each segment still unmaps its own slot.
void TBigBuffer::AddFullSegments(std::uint32_t count) {
    if (kHeapOnly || count == 0) {
        for (std::uint32_t i = 0; i < count; ++i) AddSegment(kSegmentCapacity);
        return;
    }
    const std::size_t slot = SlotSize();
    std::uint8_t* storage = MapStorage(count * slot, kHugePage);
    std::uint32_t taken = 0;
    try {
        for (; taken < count; ++taken)
            segments.push_back(std::unique_ptr<TSegBuffer>(
                new TSegBuffer(kSegmentCapacity, storage + taken * slot)));
    } catch (...) {
        ::munmap(storage + taken * slot, (count - taken) * slot);
        throw;
    }
}

std::uint16_t TBigBuffer::SegmentCount() const {
    return static_cast<std::uint16_t>(segments.size());
}

std::uint32_t TBigBuffer::Size() const {
    std::uint32_t total = 0;
    for (const auto& segment : segments) total += segment->size;
    return total;
}

std::uint8_t TBigBuffer::OpenCursor() {
    for (int slot = 0; slot < kCursorSlots; ++slot) {
        if (cursors[slot] == -1) {
            cursors[slot] = 0;
            return static_cast<std::uint8_t>(slot);
        }
    }
    throw std::length_error("TBigBuffer: all 256 cursors are open");
}

bool TBigBuffer::NextSegment(std::uint8_t cursor, std::uint32_t& length, std::uint8_t*& storage) {
    const std::int32_t next = cursors[cursor];
    if (next == -1) return false;
    if (static_cast<std::size_t>(next) >= segments.size()) return false;
    length = segments[static_cast<std::size_t>(next)]->size;
    storage = segments[static_cast<std::size_t>(next)]->data;
    cursors[cursor] = next + 1;
    return true;
}

bool TBigBuffer::RewindCursor(std::uint8_t cursor) {
    if (cursors[cursor] == -1) return false;
    cursors[cursor] = 0;
    return true;
}

void TBigBuffer::CloseCursor(std::uint8_t cursor) { cursors[cursor] = -1; }

void TBigBuffer::AddRef() {
    if (owners == kMaxOwners) throw std::overflow_error("TBigBuffer: more than 255 owners");
    ++owners;
}

bool TBigBuffer::Release() { return --owners == 0; }

void TBigBuffer::Append(TBigBuffer& source) {
    TBufferWalk walk(source);
    std::uint32_t length = 0;
    std::uint8_t* bytes = nullptr;
    while (walk.Next(length, bytes)) {
        std::uint32_t room = 0;
        if (!segments.empty()) {
            TSegBuffer& last = *segments.back();
            room = kSegmentCapacity - last.size;
            if (room != 0) last.AppendBytes(std::min(length, room), bytes);
        }
        if (length > room) {
            AddSegment(length - room);
            std::memcpy(segments.back()->data, bytes + room, length - room);
        }
    }
}

void ReleaseBuffer(TBigBuffer*& buffer) {
    if (buffer != nullptr && buffer->Release()) delete buffer;
    buffer = nullptr;
}
