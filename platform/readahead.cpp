#include "readahead.h"

#include <algorithm>
#include <cstring>

namespace {

// The length of the run of zeros that `bytes` begins with, in pages compared
// with a page of zeros (the C library compares them many bytes a step), then
// byte by byte.
std::size_t ZeroPrefix(const std::uint8_t* bytes, std::size_t count) {
    static constexpr std::size_t kPage = 4096;
    static const std::uint8_t zeros[kPage] = {};
    std::size_t done = 0;
    while (count - done >= kPage && std::memcmp(bytes + done, zeros, kPage) == 0) done += kPage;
    while (done < count && bytes[done] == 0) ++done;
    return done;
}

}  // namespace

const std::uint8_t* TReadAhead::Fill(std::uint64_t offset, std::size_t count) {
    if (count > kCapacity) return nullptr;
    // Nothing to read past the end: a walk's last look is answered without
    // a call.
    const std::uint64_t length = file.Length();
    if (offset >= length || count > length - offset) return nullptr;
    // The first read takes a few pages only: most headers end there, and the
    // data after them are read by their reader, not twice.
    const std::size_t wanted = reads++ == 0 ? std::max(count, kFirstRead) : kCapacity;
    start = offset;
    filled = file.ReadAt(
        offset, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, length - offset)));
    return count <= filled ? buffer : nullptr;
}

std::uint64_t TReadAhead::ZerosAt(std::uint64_t offset) {
    std::uint64_t run = 0;
    while (const std::uint8_t* bytes = At(offset + run, 1)) {
        const std::size_t available = filled - static_cast<std::size_t>(offset + run - start);
        const std::size_t zeros = ZeroPrefix(bytes, available);
        run += zeros;
        if (zeros < available) break;
    }
    return run;
}
