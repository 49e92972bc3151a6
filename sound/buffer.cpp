#include "buffer.h"

#include <sys/mman.h>

#include <algorithm>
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
// Full segments, the bulk of any large sample, are mapped straight from the
// kernel and marked for transparent huge pages: the first touch of a freshly
// loaded sample then faults in 2 MiB at a time instead of 4 KiB, which is most
// of what a load costs beyond a streaming copy. Each mapping still belongs to
// its segment alone and is unmapped with it; the kernel rounds it up to whole
// pages (1536 bytes more per 64000). Shorter segments (a sample's tail, small
// files) stay on the heap, where a page-rounded mapping would only waste
// memory. Under AddressSanitizer every segment stays on the heap, so that an
// overrun of a segment is still caught.
bool IsMapped(std::uint32_t size) { return !kHeapOnly && size == kSegmentCapacity; }

std::uint8_t* AllocateStorage(std::uint32_t size) {
    if (!IsMapped(size)) return new std::uint8_t[size];
    void* storage =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: without huge pages the mapping keeps its 4 KiB pages.
    ::madvise(storage, size, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(storage);
}

void FreeStorage(std::uint8_t* storage, std::uint32_t size) {
    if (IsMapped(size))
        ::munmap(storage, size);
    else
        delete[] storage;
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

TBigBuffer::TBigBuffer(std::int32_t length) {
    cursors.fill(-1);
    if (length > 0) segments.reserve((static_cast<std::uint32_t>(length) + kSegmentCapacity - 1) /
                                     kSegmentCapacity);
    for (std::int64_t remaining = length; remaining > 0; remaining -= kSegmentCapacity)
        AddSegment(static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, kSegmentCapacity)));
}

TBigBuffer::~TBigBuffer() = default;

void TBigBuffer::AddSegment(std::uint32_t size) {
    segments.push_back(std::make_unique<TSegBuffer>(size));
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
    const std::int16_t next = cursors[cursor];
    if (next == -1) return false;
    if (static_cast<std::uint16_t>(next) >= segments.size()) return false;
    length = segments[static_cast<std::size_t>(next)]->size;
    storage = segments[static_cast<std::size_t>(next)]->data;
    cursors[cursor] = static_cast<std::int16_t>(next + 1);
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
