#include "sound/codecs/itcompression.h"

#include <type_traits>

namespace {

// The bits of a block, lowest bit of the first byte first.
class TBitReader {
public:
    TBitReader(const std::uint8_t* bytes, std::size_t size) : next(bytes), end(bytes + size) {}

    // The next `width` bits (1 to 17); false when the block has fewer left.
    bool Read(unsigned width, std::uint32_t& value) {
        while (held < width && next != end) {
            bits |= std::uint64_t{*next++} << held;
            held += 8;
        }
        if (held < width) return false;
        value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << width) - 1));
        bits >>= width;
        held -= width;
        return true;
    }

private:
    const std::uint8_t* next;
    const std::uint8_t* end;
    std::uint64_t bits = 0;
    unsigned held = 0;
};

// A width change names 1 to the widest width less one, the width in use
// left out of the count.
unsigned ChangedWidth(std::uint32_t named, unsigned width) {
    return named < width ? named : named + 1;
}

// T is std::int8_t or std::int16_t; the arithmetic wraps at its width, as
// the tracker's registers do.
template <typename T>
std::size_t DecodeBlock(const std::uint8_t* block, std::size_t size, TItCompression kind, T* out,
                        std::size_t count) {
    using Unsigned = std::make_unsigned_t<T>;
    constexpr unsigned kBits = sizeof(T) * 8;
    constexpr unsigned kWidest = kBits + 1;                  // 9 or 17
    constexpr unsigned kChangeBits = kBits == 8 ? 3 : 4;     // after a low-width marker
    constexpr std::uint32_t kHalfCodes = kBits == 8 ? 4 : 8;  // each side of the middle
    TBitReader reader(block, size);
    unsigned width = kWidest;
    Unsigned first = 0;   // the sum of the differences
    Unsigned second = 0;  // its sum, for IT 2.15
    std::size_t done = 0;
    while (done < count) {
        std::uint32_t field = 0;
        if (!reader.Read(width, field)) break;
        if (width < 7) {
            if (field == 1u << (width - 1)) {
                std::uint32_t named = 0;
                if (!reader.Read(kChangeBits, named)) break;
                width = ChangedWidth(named + 1, width);
                continue;
            }
        } else if (width < kWidest) {
            const std::uint32_t top = ((1u << kBits) - 1) >> (kWidest - width);
            const std::uint32_t highest = top + kHalfCodes;
            const std::uint32_t lowest = highest - 2 * kHalfCodes;
            if (field > lowest && field <= highest) {
                width = ChangedWidth(field - lowest, width);
                continue;
            }
        } else {
            if ((field & (1u << kBits)) != 0) {
                width = ((field & 0xFF) + 1) & 0xFF;
                if (width == 0 || width > kWidest) break;  // no such width
                continue;
            }
        }
        // A difference of `width` bits, its top bit the sign (the widest
        // field's extra bit is clear here).
        const unsigned valueBits = width < kBits ? width : kBits;
        const unsigned shift = 32 - valueBits;
        const auto difference =
            static_cast<Unsigned>(static_cast<std::int32_t>(field << shift) >> shift);
        first = static_cast<Unsigned>(first + difference);
        second = static_cast<Unsigned>(second + first);
        out[done++] = static_cast<T>(kind == TItCompression::k215 ? second : first);
    }
    return done;
}

}  // namespace

std::size_t DecodeItBlock8(const std::uint8_t* block, std::size_t size, TItCompression kind,
                           std::int8_t* out, std::size_t count) {
    return DecodeBlock(block, size, kind, out, count);
}

std::size_t DecodeItBlock16(const std::uint8_t* block, std::size_t size, TItCompression kind,
                            std::int16_t* out, std::size_t count) {
    return DecodeBlock(block, size, kind, out, count);
}
