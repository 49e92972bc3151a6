#include "narrowbuffer.h"

#include <cstring>

std::unique_ptr<TBigBuffer> FirstBytes(TBigBuffer& buffer, std::uint32_t size) {
    // `size` must not exceed the old buffer's: each copy takes the new segment's length.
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
