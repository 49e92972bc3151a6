// Samples stored channel after channel, plain or coded, read into a buffer
// in its conventions (8-bit unsigned, 16-bit signed little-endian, frames
// interleaved). The module readers describe where and how a sample's data
// lie (TStoredChannels) and read them here, one channel at a time through a
// segment's worth of values, so that a sample of any size is decoded in one
// pass with no copy of it beside the buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/codecs/itcompression.h"
#include "sound/sample/buffer.h"

enum class TChannelEncoding : std::uint8_t {
    kPlain,   // the values as they are: signed or unsigned, either byte order
    kDelta,   // signed differences (delta.h)
    kIt214,   // IT compression (itcompression.h), a stream per channel
    kIt215,
    kAdpcm4,  // ModPlug ADPCM4 (modplugadpcm.h), 8-bit mono
};

struct TStoredChannels {
    std::uint64_t offset = 0;  // the first channel's first byte
    // From one channel's first byte to the next's: the run of the declared
    // frames, or for compressed data the first stream's bytes.
    std::uint64_t channelStride = 0;
    // The frames the module declares; compressed blocks are cut by it.
    std::uint64_t declaredFrames = 0;
    unsigned channels = 1;
    unsigned bits = 8;
    bool isSigned = true;   // plain data only
    bool bigEndian = false; // plain 16-bit data only
    TChannelEncoding encoding = TChannelEncoding::kPlain;
};

// The first `frames` frames of every channel into a new buffer. A read that
// comes up short, and compressed data that end or break off before their
// samples do, throw TXFile code 1 with `name`.
std::unique_ptr<TBigBuffer> ReadStoredChannels(TInputFile& file, const TStoredChannels& stored,
                                               std::uint64_t frames, const std::string& name);

// What the file holds of one IT-compressed stream of `samples` samples from
// `offset`, found from its blocks' byte counts alone: the samples of the
// blocks that are whole in the file, with what the decoding of a last, cut
// block gives, and the bytes of the whole stream (where the next channel's
// stream begins). A failed read throws TXFile code 1 with `name`.
struct TItStreamExtent {
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
};
TItStreamExtent MeasureItStream(TInputFile& file, std::uint64_t offset, std::uint64_t samples,
                                unsigned bits, TItCompression kind, const std::string& name);
