/*
 * Exercises a byte buffer cut into segments of at most 64000 bytes, from its layout and reading to
 * sharing, appending and storage. Most tests build a buffer from a length or from pattern bytes,
 * then walk it: a cursor is opened, hands out one segment's size and storage per step, and has to
 * be closed to free its slot. TBufferWalk ties that open and close to a scope. Ownership is
 * counted apart from cursors: a new buffer has one owner, and the last release ends it. The final
 * test checks that writing past a segment is reported, whichever kind of storage holds it.
 */
#include "sound/sample/buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using Sizes = std::vector<std::uint32_t>;

// The segments also give the expected total, so a negative length is checked against a size of 0
// and not against itself.
struct SegmentationCase {
    std::int32_t length;
    Sizes segments;
};

TEST(BigBuffer, LengthIsCutIntoFullSegmentsAndARemainder) {
    // Zero and negative lengths give no segments. The minimum matters because, read as unsigned,
    // it would be 2147483648 and ask for 33555 segments. At the other end, 128005 bytes make two
    // full segments and one of 5.
    const SegmentationCase cases[] = {
        {0, {}},
        {-1, {}},
        {std::numeric_limits<std::int32_t>::min(), {}},
        {1, {1}},
        {64000, {64000}},
        {64001, {64000, 1}},
        {2 * 64000 + 5, {64000, 64000, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TBigBuffer buffer(c.length);
        EXPECT_EQ(buffer.SegmentCount(), c.segments.size());
        EXPECT_EQ(SegmentSizes(buffer), c.segments);
        std::uint32_t total = 0;
        for (auto size : c.segments) total += size;
        EXPECT_EQ(buffer.Size(), total);
    }
}

// The largest buffer a length can ask for has 33555 segments, more than a
// 16-bit cursor position can count. Its storage is never touched, so the
// walk costs address space, not memory.
TEST(BigBuffer, CursorWalksEverySegmentOfTheLargestBuffer) {
    const std::int32_t length = std::numeric_limits<std::int32_t>::max();
    TBigBuffer buffer(length);
    TBufferWalk walk(buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    // Counted in 64 bits, so a walk that hands out too much shows a larger total instead of
    // wrapping to a plausible one.
    std::uint64_t segments = 0;
    std::uint64_t total = 0;
    while (walk.Next(size, storage)) {
        ++segments;
        total += size;
    }
    // The division rounds up: 33554 full segments cover 2147456000 bytes, and the remaining 27647
    // take one more.
    EXPECT_EQ(segments, (std::uint64_t{length} + 63999) / 64000);
    EXPECT_EQ(total, std::uint64_t{length});
    EXPECT_FALSE(walk.Next(size, storage));
}

TEST(SegBuffer, AppendBytesFillsUpToTheCapacityAndNoFurther) {
    const Bytes head = PatternBytes(63990, 1);
    const Bytes tail = PatternBytes(10, 2);
    // The segment starts with size 63990 and its bytes are filled in by hand, so the 10 appended
    // next land exactly on the capacity of 64000.
    TSegBuffer segment(static_cast<std::uint32_t>(head.size()));
    std::copy(head.begin(), head.end(), segment.data);

    ASSERT_TRUE(segment.AppendBytes(static_cast<std::uint32_t>(tail.size()), tail.data()));
    ASSERT_EQ(segment.size, 64000u);
    Bytes expected = head;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Bytes(segment.data, segment.data + segment.size), expected);

    // Taken after the first append, which may move the storage. A refused append must leave the
    // pointer, the size and the contents alone.
    const std::uint8_t* before = segment.data;
    EXPECT_FALSE(segment.AppendBytes(1, tail.data()));
    EXPECT_EQ(segment.size, 64000u);
    EXPECT_EQ(segment.data, before);
    EXPECT_EQ(Bytes(segment.data, segment.data + segment.size), expected);
}

TEST(BigBuffer, CursorsTakeTheLowestFreeSlotAndWalkIndependently) {
    // Segments of 64000 and 7 bytes differ in size, so the length handed out tells which one a
    // cursor has reached.
    TBigBuffer buffer(64000 + 7);
    const std::uint8_t first = buffer.OpenCursor();
    const std::uint8_t second = buffer.OpenCursor();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    ASSERT_TRUE(buffer.NextSegment(first, length, storage));
    ASSERT_TRUE(buffer.NextSegment(first, length, storage));
    EXPECT_EQ(length, 7u);
    // The second cursor still starts at segment 0.
    ASSERT_TRUE(buffer.NextSegment(second, length, storage));
    EXPECT_EQ(length, 64000u);

    // With slot 1 still open, the next cursor must reuse slot 0 rather than take slot 2.
    buffer.CloseCursor(first);
    EXPECT_EQ(buffer.OpenCursor(), 0);
    buffer.CloseCursor(0);
    buffer.CloseCursor(second);
}

TEST(BigBuffer, FinishedCursorStaysFinishedUntilRewoundAndClosedOneHandsOutNothing) {
    // Both segments are full, so their sizes cannot tell them apart; the first one's storage
    // pointer is kept to recognise it after the rewind.
    TBigBuffer buffer(2 * 64000);
    const std::uint8_t cursor = buffer.OpenCursor();
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::uint8_t* firstStorage = nullptr;
    ASSERT_TRUE(buffer.NextSegment(cursor, length, firstStorage));
    ASSERT_TRUE(buffer.NextSegment(cursor, length, storage));
    // The first call reports the end, the second shows that asking again does not start over.
    EXPECT_FALSE(buffer.NextSegment(cursor, length, storage));
    EXPECT_FALSE(buffer.NextSegment(cursor, length, storage));

    ASSERT_TRUE(buffer.RewindCursor(cursor));
    ASSERT_TRUE(buffer.NextSegment(cursor, length, storage));
    EXPECT_EQ(storage, firstStorage);

    buffer.CloseCursor(cursor);
    EXPECT_FALSE(buffer.NextSegment(cursor, length, storage));
    EXPECT_FALSE(buffer.RewindCursor(cursor));
}

TEST(BigBuffer, AllCursorSlotsOpenMakesTheNextOpenThrow) {
    TBigBuffer buffer(10);
    for (int slot = 0; slot < TBigBuffer::kCursorSlots; ++slot)
        ASSERT_EQ(buffer.OpenCursor(), slot);
    EXPECT_THROW(buffer.OpenCursor(), std::length_error);
    // Frees one slot in the middle of a full table, so 200 is the only number the next open can
    // return.
    buffer.CloseCursor(200);
    EXPECT_EQ(buffer.OpenCursor(), 200);
}

TEST(BigBuffer, WalkClosesItsCursorOnEveryWayOut) {
    TBigBuffer buffer(10);
    try {
        TBufferWalk walk(buffer);
        // Unwinding destroys the walk before the handler runs. Had its cursor stayed open, the
        // open below would return 1.
        throw std::runtime_error("leaving the walk early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(buffer.OpenCursor(), 0);
}

TEST(BigBuffer, ReleaseTellsWhenTheLastOwnerIsGone) {
    // These buffers live on the stack, so Release may only report that the last owner is gone;
    // deleting is left to whoever holds the buffer.
    TBigBuffer fresh(1);
    EXPECT_TRUE(fresh.Release());

    TBigBuffer shared(1);
    shared.AddRef();
    EXPECT_FALSE(shared.Release());
    EXPECT_TRUE(shared.Release());
}

TEST(BigBuffer, OwnerCountBeyond255ThrowsAndLeavesTheCountAsItWas) {
    TBigBuffer buffer(1);
    // Starts at 2 because construction already counts one owner, so 254 calls reach the limit of
    // 255.
    for (int owner = 2; owner <= TBigBuffer::kMaxOwners; ++owner) buffer.AddRef();
    EXPECT_THROW(buffer.AddRef(), std::overflow_error);
    // 254 releases must leave an owner and the 255th must not. If the failed AddRef had still
    // counted, the last release would not return true.
    for (int owner = 1; owner < TBigBuffer::kMaxOwners; ++owner) ASSERT_FALSE(buffer.Release());
    EXPECT_TRUE(buffer.Release());
}

TEST(BigBuffer, SharedBufferLivesUntilItsLastHolderLetsGo) {
    const Bytes bytes = PatternBytes(64000 + 3);
    TBigBuffer* first = NewBuffer(bytes);
    first->AddRef();
    // Copying the pointer takes no share; the AddRef above did that. ReleaseBuffer nulls only the
    // pointer it is given, so this one stays usable.
    TBigBuffer* second = first;

    ReleaseBuffer(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(BufferBytes(*second), bytes);  // still alive: ASan would see a use after free
    ReleaseBuffer(second);                   // the last share deletes: ASan sees a leak otherwise
    EXPECT_EQ(second, nullptr);

    TBigBuffer* none = nullptr;
    ReleaseBuffer(none);
    EXPECT_EQ(none, nullptr);
}

// The segments are those of the target after the append.
struct AppendCase {
    const char* name;
    std::int32_t targetLength;
    std::int32_t sourceLength;
    Sizes segments;
};

TEST(BigBuffer, AppendFillsTheLastSegmentThenAddsNewOnes) {
    // With 63950 bytes in the target, 50 of the 100 fill its last segment and 50 open a new one.
    // In the last case 10 + 128005 = 128015 bytes, so each full source segment is split across two
    // target segments and 15 bytes remain.
    const AppendCase cases[] = {
        {"empty source", 300, 0, {300}},
        {"fills the last segment and spills", 64000 - 50, 100, {64000, 50}},
        {"last segment already full", 64000, 100, {64000, 100}},
        {"fits into the last segment", 10, 100, {110}},
        {"target without segments", 0, 64000 + 5, {64000, 5}},
        {"several source segments", 10, 2 * 64000 + 5, {64000, 64000, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes head = PatternBytes(static_cast<std::size_t>(c.targetLength), 3);
        const Bytes tail = PatternBytes(static_cast<std::size_t>(c.sourceLength), 101);
        std::unique_ptr<TBigBuffer> target(NewBuffer(head));
        std::unique_ptr<TBigBuffer> source(NewBuffer(tail));

        target->Append(*source);

        Bytes expected = head;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(SegmentSizes(*target), c.segments);
        EXPECT_EQ(BufferBytes(*target), expected);
        EXPECT_EQ(BufferBytes(*source), tail);
        EXPECT_EQ(source->OpenCursor(), 0);  // Append gave its cursor back
    }
}

TEST(BigBuffer, FreeingALargeBufferGivesBackOnlyItsOwnStorage) {
    // Enough full segments to span whole huge pages, a short tail, and full
    // segments appended one by one, so a buffer holds storage of both kinds.
    const std::size_t length = 40 * 64000 + 100;
    // Buffers are made before and after the one to be freed, so that storage on either side of it
    // is in use when it goes.
    std::unique_ptr<TBigBuffer> before(NewBuffer(PatternBytes(length, 5)));
    auto* freed = NewBuffer(PatternBytes(64000 * 3, 6));
    std::unique_ptr<TBigBuffer> appended(NewBuffer(PatternBytes(64000 * 2, 8)));
    freed->Append(*appended);
    std::unique_ptr<TBigBuffer> after(NewBuffer(PatternBytes(length, 7)));
    // The parentheses matter: five elements of 64000, where braces would mean the two elements 5
    // and 64000. Three come from construction and two from the append.
    ASSERT_EQ(SegmentSizes(*freed), Sizes(5, 64000));

    ReleaseBuffer(freed);
    // Made after the release so that it may take over the freed storage. If that included memory
    // of a live buffer, writing this pattern would spoil one of the comparisons below.
    std::unique_ptr<TBigBuffer> reused(NewBuffer(PatternBytes(length, 9)));

    EXPECT_EQ(BufferBytes(*before), PatternBytes(length, 5));
    EXPECT_EQ(BufferBytes(*appended), PatternBytes(64000 * 2, 8));
    EXPECT_EQ(BufferBytes(*after), PatternBytes(length, 7));
    EXPECT_EQ(BufferBytes(*reused), PatternBytes(length, 9));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That check is nested
// because a compiler without __has_feature could not parse it on the same line.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// One byte past a segment's end, wherever its storage lives, is an error that
// AddressSanitizer reports: in a slot the byte is padding up to the next page
// (poisoned), on the heap a redzone.
TEST(SegmentStorage, OverrunPastASegmentIsCaughtInSlotsAsOnTheHeap) {
    if (!kAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer builds check the padding";
    struct Case {
        const char* name;
        std::int32_t length;  // of the buffer; 0 for a segment grown to full
        std::size_t offset;   // written, counted from the first segment's start
        const char* report;
    };
    const Case cases[] = {
        {"first padding byte of a slot in a shared mapping", 2 * 64000, 64000, "use-after-poison"},
        {"last padding byte before the next slot", 2 * 64000, SlotSize() - 1, "use-after-poison"},
        {"slot of a single full segment", 64000, 64000, "use-after-poison"},
        {"slot of a segment grown to full", 0, 64000, "use-after-poison"},
        {"short segment on the heap", 100, 100, "heap-buffer-overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBigBuffer buffer(c.length);
        // Grown from 63990 to 64000 bytes in every round, but written to only when the case's
        // length is 0.
        TSegBuffer grown(63990);
        const Bytes tail(10, 1);
        ASSERT_TRUE(grown.AppendBytes(10, tail.data()));
        std::uint32_t size = grown.size;
        std::uint8_t* storage = grown.data;
        if (c.length != 0) {
            // The walk ends with this block, before the writes; the storage belongs to the buffer,
            // which outlives it.
            TBufferWalk walk(buffer);
            ASSERT_TRUE(walk.Next(size, storage));
        }
        // Nothing reads these bytes again, so without volatile the compiler could drop the writes
        // under test.
        volatile std::uint8_t* bytes = storage;
        bytes[size - 1] = 7;  // the segment's own last byte is fine
        // The write runs in a child process, which is what lets the loop go on to the next case
        // after the crash.
        EXPECT_DEATH(bytes[c.offset] = 7, c.report);
    }
}

}  // namespace
