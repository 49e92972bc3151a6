// Storage for the segments of a TBigBuffer.
//
// Full segments, the bulk of any large sample, live in mapped slots: each
// slot is a full segment's 64000 bytes rounded up to whole pages, and the
// slots of one buffer lie side by side in one mapping aligned to a huge page.
// Shorter segments (a sample's tail, small files) stay on the heap, where a
// page-rounded mapping would only waste memory.
//
// The same storage is used in every build. Under AddressSanitizer the padding
// behind each slot's 64000 bytes is poisoned, so that an overrun of a full
// segment is caught as it is on the heap.
//
// Storage is handed out uninitialised. Failure to get it throws
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes one segment holds, and so the most that any reader, writer
// or output block handles in one step.
inline constexpr std::uint32_t kSegmentCapacity = 64000;

// Whether storage of `size` bytes lives in a slot (true for full segments).
bool IsSlotSize(std::uint32_t size);

// The address span of one slot: kSegmentCapacity rounded up to whole pages
// (65536 with 4 KiB pages).
std::size_t SlotSize();

// Storage for one segment of `size` bytes: a slot of its own for a full
// segment, heap storage otherwise. Give it back with FreeSegmentStorage and
// the same size.
std::uint8_t* AllocateSegmentStorage(std::uint32_t size);
void FreeSegmentStorage(std::uint8_t* storage, std::uint32_t size);

// `count` slots side by side, the first at the returned address and each
// following SlotSize() bytes further on. Any run of them can be given back on
// its own with FreeSlots; a single one also with FreeSegmentStorage.
std::uint8_t* AllocateSlots(std::size_t count);
void FreeSlots(std::uint8_t* first, std::size_t count);

// The segment bytes handed out in slots since the program started (64000 a
// slot; it never goes down). Heap storage is not in it: allocation counters
// see that already, and this shows them the rest of what an operation took.
std::uint64_t SlotBytesHandedOut();
