/*
 * Turns held bytes back into signed 16-bit values so they can be narrowed like decoded sound, and
 * copies the start of a buffer whose source ended early. One reader walks a buffer's segments and
 * keeps its place between calls; the other pulls frames through a scratch vector.
 */
#include "sound/narrowing/narrowbuffer.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "16-bit held samples are copied straight into the host's integers");

// `size` must not exceed what `buffer` holds, as each copy takes its length from the new buffer's
// segment.
std::unique_ptr<TBigBuffer> FirstBytes(TBigBuffer& buffer, std::uint32_t size) {
    auto shorter = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(size));
    TBufferWalk from(buffer);
    TBufferWalk to(*shorter);
    std::uint32_t length = 0;
    std::uint8_t* storage = nullptr;
    std::uint32_t toLength = 0;
    std::uint8_t* toStorage = nullptr;
    // Both buffers have full segments up to their last, so they pair up.
    while (to.Next(toLength, toStorage) && from.Next(length, storage))
        std::memcpy(toStorage, storage, toLength);
    return shorter;
}

std::size_t TBufferSamples::ReadValues(std::int16_t* values, std::size_t count) {
    const unsigned width = bits / 8;
    std::size_t done = 0;
    while (done < count) {
        // Both start at 0, so the first call also fetches its segment here.
        if (at == size) {
            if (!walk.Next(size, storage)) break;
            at = 0;
            continue;
        }
        // With 5 bytes left at 16 bits the step is at most 2; the odd byte then gives 0.
        const std::size_t step = std::min<std::size_t>(count - done, (size - at) / width);
        if (step == 0) break;  // a partial value at the end is no value
        const std::uint8_t* bytes = storage + at;
        std::int16_t* to = values + done;
        // One plain loop for each width, which the compiler makes vector code.
        if (width == 1)
            for (std::size_t i = 0; i < step; ++i)
                to[i] = static_cast<std::int16_t>((bytes[i] ^ 0x80) << 8);
        else
            std::memcpy(to, bytes, step * 2);
        done += step;
        at += static_cast<std::uint32_t>(step * width);
    }
    return done;
}

std::size_t THeldSamples::Read(std::int16_t* values, std::size_t count) {
    const unsigned width = bits / 8;
    bytes.resize(count * width * channels);
    const std::size_t got = frames->Read(bytes.data(), count);
    const std::size_t samples = got * channels;
    if (width == 1) {
        // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, matching ReadValues.
        for (std::size_t i = 0; i < samples; ++i)
            values[i] = static_cast<std::int16_t>((bytes[i] - 128) * 256);
    } else {
        for (std::size_t i = 0; i < samples; ++i)
            values[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    // Frames, not values; `values` beyond got × channels is left untouched.
    return got;
}
