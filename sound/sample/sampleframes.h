// The frames of a loaded sample as floating-point samples, by frame number:
// what the pitch finder and the live-rate player read instead of walking the
// buffer's segments themselves.
//
// The buffer holds the WAV conventions (sampledescription.h): 8-bit samples
// unsigned with 128 the zero line, 16-bit samples signed little-endian, the
// channels interleaved. Both read as full scale ±1: an 8-bit sample s as
// (s - 128) / 128, a 16-bit one v as v / 32768.
//
// The segments are looked up once, when the object is made, on the thread that
// owns the buffer (that takes a cursor). After that Read touches nothing but
// the segments' bytes, so it may run on another thread, the audio thread
// included: it never allocates, locks or fails. The buffer must outlive the
// object and stay unchanged meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

class TSampleFrames {
public:
    // Throws std::invalid_argument for a description the buffer cannot hold
    // (other than 8 or 16 bits, 1 or 2 channels). A partial frame at the end
    // of the buffer is not a frame.
    TSampleFrames(TBigBuffer& buffer, const TSampleDescription& description);

    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return channels; }

    // Writes frames `first` to `first + count` (all within Frames()) to `out`,
    // `count` × Channels() samples interleaved.
    void Read(std::uint64_t first, std::size_t count, float* out) const;
    // The same frames with their channels averaged: `count` samples.
    void ReadMono(std::uint64_t first, std::size_t count, float* out) const;

private:
    // Every segment but the last is full (buffer.h), and a frame of 1, 2 or 4
    // bytes never runs across a seam of 64000 bytes: a frame's segment is its
    // byte offset divided by the capacity.
    static_assert(kSegmentCapacity % 4 == 0);

    template <typename Put>
    void Walk(std::uint64_t first, std::size_t count, Put put) const;

    std::vector<const std::uint8_t*> segments;
    std::uint64_t frames = 0;
    unsigned channels = 1;
    unsigned bytesPerSample = 1;
};
