/*
 * Reads any run of a sample's frames as floats from -1 to just under 1. The constructor collects
 * the segment pointers once, and Walk finds a position by division instead of opening a cursor;
 * Read and ReadMono differ only in what they do with each sample.
 */
#include "sound/sample/sampleframes.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr float kScale8 = 1.0f / 128;
constexpr float kScale16 = 1.0f / 32768;

}  // namespace

TSampleFrames::TSampleFrames(TBigBuffer& buffer, const TSampleDescription& description)
    : channels(description.channels), bytesPerSample(description.bits / 8u) {
    if ((description.bits != 8 && description.bits != 16) ||
        (description.channels != 1 && description.channels != 2))
        throw std::invalid_argument("sample frames of 8 or 16 bits and 1 or 2 channels only");
    // Walking a view reads it into memory first. The pointers collected stay the buffer's own, so
    // they are good only while it keeps its segments.
    TBufferWalk walk(buffer);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(length, storage)) segments.push_back(storage);
    frames = buffer.Size() / description.BytesPerFrame();
}

// Calls put(sample) for each sample of the frames, in order, segment by
// segment; the format is chosen once per run, not per sample.
template <typename Put>
void TSampleFrames::Walk(std::uint64_t first, std::size_t count, Put put) const {
    const std::uint64_t frameBytes = std::uint64_t{channels} * bytesPerSample;
    std::uint64_t offset = first * frameBytes;
    std::uint64_t left = count * frameBytes;
    while (left > 0) {
        // Relies on all segments but the last being full, and on the caller keeping first + count
        // within the frames. Byte 130000 lies in segment 2 at 2000.
        const std::uint8_t* segment = segments[offset / kSegmentCapacity];
        const auto within = static_cast<std::uint32_t>(offset % kSegmentCapacity);
        const std::uint64_t run = std::min<std::uint64_t>(left, kSegmentCapacity - within);
        const std::uint8_t* bytes = segment + within;
        if (bytesPerSample == 1) {
            for (std::uint64_t i = 0; i < run; ++i) put((int{bytes[i]} - 128) * kScale8);
        } else {
            // A 16-bit sample never straddles two segments, because offsets and the capacity of
            // 64000 are both even.
            for (std::uint64_t i = 0; i < run; i += 2) {
                const auto word = static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
                put(static_cast<std::int16_t>(word) * kScale16);
            }
        }
        offset += run;
        left -= run;
    }
}

void TSampleFrames::Read(std::uint64_t first, std::size_t count, float* out) const {
    Walk(first, count, [&out](float sample) { *out++ = sample; });
}

// Averages stereo pairs: the left half is stored without advancing, then the right half is added
// and `out` moves on, so 0.5 and -0.25 give 0.125.
void TSampleFrames::ReadMono(std::uint64_t first, std::size_t count, float* out) const {
    if (channels == 1) return Read(first, count, out);
    bool left = true;
    Walk(first, count, [&out, &left](float sample) {
        if (left)
            *out = sample * 0.5f;
        else
            *out++ += sample * 0.5f;
        left = !left;
    });
}
