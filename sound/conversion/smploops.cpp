/*
 * Settles the sustain loop first, because it may become the loop and be a ping-pong one itself,
 * and only then unrolls a ping-pong loop. The new buffer is built whole from the old one before
 * the old share is given back, and the loop points change last. Each step that changes something
 * adds a note, and the way out that leaves a ping-pong loop alone adds none.
 */
#include "sound/conversion/smploops.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::string Span(const TSampleLoop& loop) {
    return std::to_string(loop.begin) + " to " + std::to_string(loop.end);
}

// The bytes of a buffer at random: its segments, all full but the last.
class TSegmentIndex {
public:
    explicit TSegmentIndex(TBigBuffer& buffer) : walk(buffer) {
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        while (walk.Next(size, storage)) segments.push_back(storage);
    }
    const std::uint8_t* At(std::uint64_t offset) const {
        // With segments of 64000 bytes, offset 130000 is byte 2000 of segment 2. This holds only
        // because every segment before the last is full.
        return segments[offset / kSegmentCapacity] + offset % kSegmentCapacity;
    }

private:
    TBufferWalk walk;  // open while the pointers are used
    std::vector<std::uint8_t*> segments;
};

// The frames [0, end), then [begin, end) backwards, then [end, frames).
std::unique_ptr<TBigBuffer> Unrolled(TBigBuffer& source, unsigned frameBytes,
                                     const TSampleLoop& loop) {
    const std::uint64_t frames = source.Size() / frameBytes;
    const std::uint64_t length = loop.end - loop.begin;
    const TSegmentIndex from(source);
    auto unrolled =
        std::make_unique<TBigBuffer>(static_cast<std::int32_t>((frames + length) * frameBytes));
    // The source frame that each frame of the result copies.
    const auto sourceFrame = [&](std::uint64_t frame) {
        // For 7 frames with the loop 2 to 5, the result copies frames 0 1 2 3 4, then 4 3 2, then
        // 5 6. Both ends of the loop are played twice at the turn.
        if (frame < loop.end) return frame;
        if (frame < loop.end + length) return loop.end - 1 - (frame - loop.end);
        return frame - length;
    };
    std::uint64_t frame = 0;
    TBufferWalk walk(*unrolled);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    // Segments hold whole frames: 64000 is a multiple of every frame size.
    while (walk.Next(size, storage))
        for (std::uint32_t at = 0; at < size; at += frameBytes, ++frame)
            std::memcpy(storage + at, from.At(sourceFrame(frame) * frameBytes), frameBytes);
    return unrolled;
}

}  // namespace

std::vector<std::string> PrepareSmpLoops(TBigBuffer*& buffer, TSampleDescription& description,
                                         std::uint64_t mostBytes) {
    std::vector<std::string> notes;
    if (description.sustainLoop) {
        if (!description.loop) {
            description.loop = description.sustainLoop;
            notes.push_back("the sustain loop (" + Span(*description.sustainLoop) +
                            ") became the loop: a .smp holds one loop, and there was no other");
        } else {
            notes.push_back("dropped the sustain loop (" + Span(*description.sustainLoop) +
                            "): a .smp holds one loop");
        }
        description.sustainLoop.reset();
    }
    if (buffer == nullptr || !description.loop || description.loop->kind != TLoopKind::kPingPong)
        return notes;
    // A copy, because the last note still needs the old points after description.loop is
    // overwritten.
    const TSampleLoop loop = *description.loop;
    const unsigned frameBytes = std::max(1u, description.BytesPerFrame());
    const std::uint64_t frames = buffer->Size() / frameBytes;
    const std::uint64_t length = loop.end - loop.begin;
    const std::uint64_t bytes = (frames + length) * frameBytes;
    // The first test keeps the copy inside the source. The last keeps the new loop end, at most
    // frames + length, within 32 bits, so the cast below loses nothing.
    if (loop.end > frames || bytes > std::min<std::uint64_t>(mostBytes, kMostSampleBytes) ||
        frames + length > UINT32_MAX)
        return notes;  // the ping-pong loop is written as a forward one, and -v says so
    std::unique_ptr<TBigBuffer> unrolled = Unrolled(*buffer, frameBytes, loop);
    // Only now, as Unrolled read from this buffer until it returned.
    ReleaseBuffer(buffer);
    buffer = unrolled.release();
    description.loop =
        TSampleLoop{loop.begin, static_cast<std::uint32_t>(loop.end + length), TLoopKind::kForward};
    notes.push_back("the ping-pong loop (" + Span(loop) + ") was unrolled into a forward loop (" +
                    Span(*description.loop) + ")");
    return notes;
}
