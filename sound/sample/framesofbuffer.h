// The frames of a buffer, in memory or a view of its file, handed out in
// order as frames a view reads from: what a view made of another sample
// (an edit of it, a narrowing of it) reads, a piece at a time, so that the
// other sample is never held whole for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "sound/sample/buffer.h"

class TFramesOfBuffer : public THeldFrames {
public:
    // The frames of `buffer`, `frameBytes` long (a partial frame at its end
    // is none): takes one more share of it (AddRef), which it gives back
    // when it goes.
    TFramesOfBuffer(TBigBuffer& buffer, unsigned frameBytes);
    // The same of a buffer nobody else holds, whose one share it takes.
    TFramesOfBuffer(std::unique_ptr<TBigBuffer> buffer, unsigned frameBytes);
    ~TFramesOfBuffer() override;
    TFramesOfBuffer(const TFramesOfBuffer&) = delete;
    TFramesOfBuffer& operator=(const TFramesOfBuffer&) = delete;

    unsigned FrameBytes() const override { return frameBytes; }
    std::uint64_t Frames() const override { return frames; }
    std::size_t Read(std::uint8_t* out, std::size_t count) override;
    std::uint64_t Skip(std::uint64_t count) override;
    void Rewind() override;

private:
    // Whether the bytes are read from the buffer's segments: once it is in
    // memory (it may be read into memory by another of its holders meanwhile).
    bool InMemory() const { return buffer->View() == nullptr; }
    // The segment walk at the next frame.
    void Seek();

    TBigBuffer* buffer;
    unsigned frameBytes;
    std::uint64_t frames;
    std::uint64_t next = 0;  // the next frame
    std::optional<TBufferWalk> walk;
    std::uint8_t* storage = nullptr;
    std::uint32_t size = 0;
    std::uint32_t at = 0;  // the next byte of the walk's segment
};
