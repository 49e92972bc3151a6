#include "sound/sample/buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Segment storage is allocated uninitialised: every reader fills a segment
// completely before anything looks at it. A slotted segment's storage is null
// once its buffer has given the slot back.
TSegBuffer::TSegBuffer(std::uint32_t size) : size(size), data(AllocateSegmentStorage(size)) {}

TSegBuffer::~TSegBuffer() { FreeSegmentStorage(data, size); }

bool TSegBuffer::AppendBytes(std::uint32_t count, const std::uint8_t* source) {
    const std::uint64_t newSize = std::uint64_t{size} + count;
    if (newSize > kSegmentCapacity) return false;
    std::uint8_t* grown = AllocateSegmentStorage(static_cast<std::uint32_t>(newSize));
    if (size != 0) std::memcpy(grown, data, size);
    if (count != 0) std::memcpy(grown + size, source, count);
    FreeSegmentStorage(data, size);
    data = grown;
    size = static_cast<std::uint32_t>(newSize);
    return true;
}

TSegBuffer::TSegBuffer(std::uint32_t size, std::uint8_t* storage) : size(size), data(storage) {}

std::uint64_t THeldFrames::Skip(std::uint64_t count) {
    // A piece of its own: the caller may be reading into the thread's piece
    // area (sampleio.h).
    constexpr std::size_t kSkipBytes = 64 * 1024;
    const unsigned frameBytes = FrameBytes();
    std::vector<std::uint8_t> dropped(
        std::min<std::uint64_t>(count * frameBytes, std::max<unsigned>(kSkipBytes, frameBytes)));
    const std::size_t step = dropped.size() / frameBytes;
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t asked =
            static_cast<std::size_t>(std::min<std::uint64_t>(step, count - done));
        const std::size_t got = Read(dropped.data(), asked);
        done += got;
        if (got < asked) break;
    }
    return done;
}

TBigBuffer::TBigBuffer(std::int32_t length) {
    cursors.fill(-1);
    if (length > 0) AddSegments(static_cast<std::uint32_t>(length));
}

TBigBuffer::TBigBuffer(std::unique_ptr<THeldFrames> frames) : view(std::move(frames)) {
    cursors.fill(-1);
    const std::uint64_t bytes = view->Frames() * view->FrameBytes();
    if (bytes > kMostSampleBytes) throw std::length_error("TBigBuffer: a view beyond 2 GiB");
    viewBytes = static_cast<std::uint32_t>(bytes);
}

void TBigBuffer::AddSegments(std::uint32_t bytes) {
    segments.reserve((bytes + kSegmentCapacity - 1) / kSegmentCapacity);
    AddFullSegments(bytes / kSegmentCapacity);
    if (bytes % kSegmentCapacity != 0) AddSegment(bytes % kSegmentCapacity);
}

void TBigBuffer::Materialize() {
    if (!view) return;
    AddSegments(viewBytes);
    try {
        view->Rewind();
        // 64000 is a whole number of frames of every held form, so no frame
        // straddles two segments.
        const unsigned frameBytes = view->FrameBytes();
        for (const auto& segment : segments) view->Read(segment->data, segment->size / frameBytes);
    } catch (...) {
        segments.clear();  // still a view
        throw;
    }
    view.reset();
    viewBytes = 0;
}

// Full segments whose slots lie next to each other, as those of one mapping
// do, are given back in one call: each segment still gives back exactly its
// own slot, but without a system call, a TLB flush and a split huge page
// apiece.
TBigBuffer::~TBigBuffer() {
    const std::size_t slot = SlotSize();
    auto follows = [slot](const TSegBuffer& previous, const TSegBuffer& next) {
        return reinterpret_cast<std::uintptr_t>(next.data) ==
               reinterpret_cast<std::uintptr_t>(previous.data) + slot;
    };
    auto slotted = [](const TSegBuffer& segment) { return IsSlotSize(segment.size); };
    for (std::size_t first = 0; first < segments.size(); ++first) {
        if (!slotted(*segments[first])) continue;
        std::size_t end = first + 1;
        while (end < segments.size() && slotted(*segments[end]) &&
               follows(*segments[end - 1], *segments[end]))
            ++end;
        FreeSlots(segments[first]->data, end - first);
        for (std::size_t i = first; i < end; ++i) segments[i]->data = nullptr;
        first = end - 1;
    }
}

void TBigBuffer::AddSegment(std::uint32_t size) {
    segments.push_back(std::make_unique<TSegBuffer>(size));
}

// The full segments of a new buffer share one mapping, each in its own slot:
// one mmap instead of one per segment, and huge pages that line up with the
// mapping. Each segment can still give back its own slot.
void TBigBuffer::AddFullSegments(std::uint32_t count) {
    if (count == 0) return;
    const std::size_t slot = SlotSize();
    std::uint8_t* storage = AllocateSlots(count);
    std::uint32_t taken = 0;
    try {
        for (; taken < count; ++taken)
            segments.push_back(std::unique_ptr<TSegBuffer>(
                new TSegBuffer(kSegmentCapacity, storage + taken * slot)));
    } catch (...) {
        FreeSlots(storage + taken * slot, count - taken);
        throw;
    }
}

std::uint16_t TBigBuffer::SegmentCount() const {
    if (view)
        return static_cast<std::uint16_t>((viewBytes + kSegmentCapacity - 1) / kSegmentCapacity);
    return static_cast<std::uint16_t>(segments.size());
}

std::uint32_t TBigBuffer::Size() const {
    if (view) return viewBytes;
    std::uint32_t total = 0;
    for (const auto& segment : segments) total += segment->size;
    return total;
}

std::uint8_t TBigBuffer::OpenCursor() {
    Materialize();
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
    Materialize();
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
