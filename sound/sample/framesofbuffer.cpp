/*
 * Hands out a buffer's frames in order from one of two sources, chosen anew at each call: the file
 * view while there is one, else the segments through a cursor walk. The index `next` is kept in
 * both cases, so reading resumes at the right frame if the buffer is read into memory in between.
 */
#include "sound/sample/framesofbuffer.h"

#include <algorithm>
#include <cstring>

TFramesOfBuffer::TFramesOfBuffer(TBigBuffer& buffer, unsigned frameBytes)
    : buffer(&buffer), frameBytes(frameBytes), frames(buffer.Size() / frameBytes) {
    buffer.AddRef();
}

TFramesOfBuffer::TFramesOfBuffer(std::unique_ptr<TBigBuffer> buffer, unsigned frameBytes)
    : buffer(buffer.release()), frameBytes(frameBytes), frames(this->buffer->Size() / frameBytes) {}

TFramesOfBuffer::~TFramesOfBuffer() {
    // The walk closes its cursor on the buffer, so it must go before the buffer may be deleted.
    walk.reset();
    ReleaseBuffer(buffer);
}

void TFramesOfBuffer::Rewind() {
    next = 0;
    walk.reset();
    if (!InMemory()) buffer->View()->Rewind();
}

void TFramesOfBuffer::Seek() {
    walk.emplace(*buffer);
    storage = nullptr;
    size = 0;
    at = 0;
    // With 4-byte frames and next = 20000 this is byte 80000: a full first segment takes off
    // 64000, leaving at = 16000 in the second.
    std::uint64_t before = next * frameBytes;
    while (walk->Next(size, storage)) {
        if (before < size) {
            at = static_cast<std::uint32_t>(before);
            return;
        }
        before -= size;
    }
    size = 0;
    at = 0;
}

std::size_t TFramesOfBuffer::Read(std::uint8_t* out, std::size_t count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, frames - next));
    if (count == 0) return 0;
    if (!InMemory()) {
        const std::size_t got = buffer->View()->Read(out, count);
        next += got;
        return got;
    }
    // Opened only past the view check, since opening a cursor on a view would read it all into
    // memory.
    if (!walk) Seek();
    // A frame may run across two segments of a buffer that was appended to.
    std::size_t left = count * frameBytes;
    while (left > 0) {
        if (at == size) {
            if (!walk->Next(size, storage)) break;
            at = 0;
            continue;
        }
        const std::size_t step = std::min<std::size_t>(left, size - at);
        std::memcpy(out, storage + at, step);
        out += step;
        at += static_cast<std::uint32_t>(step);
        left -= step;
    }
    // Bytes still missing are rounded up to whole frames: 10 frames of 4 bytes with 6 bytes left
    // give 10 - 2 = 8.
    const std::size_t got = count - (left + frameBytes - 1) / frameBytes;
    next += got;
    return got;
}

std::uint64_t TFramesOfBuffer::Skip(std::uint64_t count) {
    count = std::min(count, frames - next);
    if (!InMemory()) {
        const std::uint64_t passed = buffer->View()->Skip(count);
        next += passed;
        return passed;
    }
    next += count;
    walk.reset();
    return count;
}
