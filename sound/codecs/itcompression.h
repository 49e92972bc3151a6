// Impulse Tracker's sample compression, of IT 2.14 and of IT 2.15 (which adds
// a second delta), for 8- and 16-bit samples.
//
// A compressed channel is a run of blocks, each a 16-bit little-endian byte
// count and that many bytes, each holding up to 0x8000 samples (8-bit) or
// 0x4000 (16-bit) decoded afresh. A block is a stream of bit fields, lowest
// bit first: each field is a difference to the sample before or, at a
// reserved value, a change of the field width (1 to 9 bits, or 17 for 16-bit
// samples). The widths fall into three methods:
//   below 7 bits   the value 1 << (width - 1) is followed by 3 bits (4 for
//                  16-bit samples) of the new width less one;
//   7 to 8 (16)    the 8 (16) values just below and above the middle of the
//                  range stand for the widths, skipping the one in use;
//   9 (17)         a field whose top bit is set holds the new width less one
//                  in its low byte.
// In IT 2.15 the differences are integrated twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class TItCompression : std::uint8_t { k214, k215 };

// Samples a block decodes to at most.
inline constexpr std::size_t kItBlockSamples8 = 0x8000;
inline constexpr std::size_t kItBlockSamples16 = 0x4000;
// The bytes of a block's count field.
inline constexpr std::size_t kItBlockHeaderBytes = 2;

inline std::size_t ItBlockSamples(unsigned bits) {
    return bits == 16 ? kItBlockSamples16 : kItBlockSamples8;
}

// Decodes the `size` bytes of one block into `count` samples at `out`.
// Returns how many it decoded: `count`, or fewer when the block's bits ran
// out first (the block is cut or overruns its byte count) or a width change
// names a width that does not exist (the stream is damaged); what follows
// that in `out` is left as it was.
std::size_t DecodeItBlock8(const std::uint8_t* block, std::size_t size, TItCompression kind,
                           std::int8_t* out, std::size_t count);
std::size_t DecodeItBlock16(const std::uint8_t* block, std::size_t size, TItCompression kind,
                            std::int16_t* out, std::size_t count);

// One channel of IT-compressed samples whose stream begins at `offset` of
// `bytes`: its blocks read and decoded in order, each the samples of a block
// or the channel's `samples` less those before, whichever is fewer. A block
// that the end of the source cuts gives what its bytes decode to; a read
// past what a block decodes to throws TXFile code 1, the block named.
class TStoredBytes;
class TPackedChannel;
std::unique_ptr<TPackedChannel> OpenItChannel(TStoredBytes& bytes, std::uint64_t offset,
                                              unsigned bits, TItCompression kind,
                                              std::uint64_t samples);

// What the file holds of one IT-compressed stream of `samples` samples from
// `offset`, found from its blocks' byte counts alone: the samples of the
// blocks that are whole in the file, with what the decoding of a last, cut
// block gives, and the bytes of the whole stream (where the next channel's
// stream begins). A block whose bytes are too few for its samples even at
// one bit each ends the stream there, `broken`: so no listing counts more
// samples than the file's bits can hold. A failed read throws TXFile code 1.
struct TItStreamExtent {
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    bool broken = false;
};
TItStreamExtent MeasureItStream(TStoredBytes& bytes, std::uint64_t offset, std::uint64_t samples,
                                unsigned bits, TItCompression kind);
