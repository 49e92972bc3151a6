#include "sound/codecs/itcompression.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "sound/codecs/storedsamples.h"
#include "sound/sample/errors.h"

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
    constexpr unsigned kWidest = kBits + 1;                   // 9 or 17
    constexpr unsigned kChangeBits = kBits == 8 ? 3 : 4;      // after a low-width marker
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

namespace {

std::size_t DecodeBlock(const std::vector<std::uint8_t>& block, unsigned bits, TItCompression kind,
                        std::int16_t* out, std::size_t count) {
    if (bits == 16) return DecodeItBlock16(block.data(), block.size(), kind, out, count);
    std::vector<std::int8_t> bytes(count);
    const std::size_t got = DecodeItBlock8(block.data(), block.size(), kind, bytes.data(), count);
    std::copy_n(bytes.begin(), got, out);
    return got;
}

// Reads a block's byte count at `at`; false when the source ends first.
bool BlockSize(TStoredBytes& bytes, std::uint64_t at, std::uint64_t& size) {
    if (at + kItBlockHeaderBytes > bytes.Length()) return false;
    std::uint8_t header[kItBlockHeaderBytes];
    bytes.Read(at, header, sizeof header);
    size = static_cast<std::uint64_t>(header[0] | header[1] << 8);
    return true;
}

class TItChannel : public TPackedChannel {
public:
    TItChannel(TStoredBytes& bytes, std::uint64_t offset, unsigned bits, TItCompression kind,
               std::uint64_t samples)
        : bytes(bytes),
          at(offset),
          bits(bits),
          kind(kind),
          undecoded(samples),
          decoded(ItBlockSamples(bits)) {}

    void Read(std::uint8_t* out, std::size_t count) override {
        while (count > 0) {
            if (next == held) NextBlock();
            const std::size_t step = std::min(count, held - next);
            for (std::size_t i = 0; i < step; ++i) {
                const auto value = static_cast<std::uint16_t>(decoded[next + i]);
                if (bits == 8) {
                    *out++ = static_cast<std::uint8_t>(value);
                } else {
                    *out++ = static_cast<std::uint8_t>(value);
                    *out++ = static_cast<std::uint8_t>(value >> 8);
                }
            }
            next += step;
            count -= step;
        }
    }

private:
    void NextBlock() {
        std::uint64_t size = 0;
        if (broken || undecoded == 0 || !BlockSize(bytes, at, size))
            throw TXFile(kErrOpen, bytes.Name(),
                         "its compressed data break off in block " + std::to_string(blocks) +
                             " of a channel");
        at += kItBlockHeaderBytes;
        // A block that the end of the source cuts gives what its bytes decode to.
        block.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(size, bytes.Length() > at ? bytes.Length() - at : 0)));
        bytes.Read(at, block.data(), block.size());
        at += size;
        ++blocks;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ItBlockSamples(bits), undecoded));
        undecoded -= wanted;
        held = DecodeBlock(block, bits, kind, decoded.data(), wanted);
        broken = held < wanted;
        next = 0;
    }

    TStoredBytes& bytes;
    std::uint64_t at;  // the next block's byte count
    unsigned bits;
    TItCompression kind;
    std::uint64_t undecoded;  // samples of the channel in blocks not yet read
    std::vector<std::uint8_t> block;
    std::vector<std::int16_t> decoded;
    std::size_t next = 0, held = 0;
    unsigned blocks = 0;
    bool broken = false;  // the last block decoded to fewer samples than it holds
};

}  // namespace

std::unique_ptr<TPackedChannel> OpenItChannel(TStoredBytes& bytes, std::uint64_t offset,
                                              unsigned bits, TItCompression kind,
                                              std::uint64_t samples) {
    if (bits != 8 && bits != 16) return nullptr;
    return std::make_unique<TItChannel>(bytes, offset, bits, kind, samples);
}

TItStreamExtent MeasureItStream(TStoredBytes& bytes, std::uint64_t offset, std::uint64_t samples,
                                unsigned bits, TItCompression kind) {
    const std::uint64_t length = bytes.Length();
    TItStreamExtent extent;
    std::uint64_t at = offset;
    std::uint64_t size = 0;
    while (samples > 0 && BlockSize(bytes, at, size)) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ItBlockSamples(bits), samples));
        at += kItBlockHeaderBytes;
        if (8 * size < wanted) {  // fewer bits than samples
            extent.broken = true;
            break;
        }
        if (at + size <= length) {
            extent.samples += wanted;
            samples -= wanted;
            at += size;
            continue;
        }
        // The end of the file cuts this block: what its bytes decode to.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(length - at));
        bytes.Read(at, block.data(), block.size());
        std::vector<std::int16_t> values(wanted);
        extent.samples += DecodeBlock(block, bits, kind, values.data(), wanted);
        at = length;
        break;
    }
    extent.bytes = std::min(at, length) - offset;
    return extent;
}
