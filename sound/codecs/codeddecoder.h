// The coded WAV kinds that are read by our own code: A-law and µ-law (G.711),
// IMA ADPCM and Microsoft ADPCM, of one or two channels for the ADPCMs and
// any number for G.711. The samples are 16-bit, exactly those libsndfile 1.2
// hands out for the same file, so that a conversion's bytes do not depend on
// which of the two read it; so is the frame count the header gives (for IMA
// ADPCM a block begun counts whole, for MS ADPCM only whole blocks, an odd
// data size taken with its pad byte). Only whole blocks are decoded: what a
// load takes of the count (formats/wavelayout.h, DecodedFrames) ends with
// the last whole block, and a block the file holds part of gives nothing.
//
// Which files are ours is decided by CodedKindOf (formats/wavedecoder.h);
// headers that libsndfile reads in a way of its own, or refuses, are left to
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/sampleform.h"

enum class TCodec : std::uint8_t { kALaw, kMuLaw, kImaAdpcm, kMsAdpcm };

// What the decoder needs of a file it reads.
struct TCodedKind {
    TCodec codec = TCodec::kALaw;
    unsigned channels = 1;
    std::uint32_t rate = 0;
    std::uint32_t blockAlign = 0;  // the ADPCMs: the bytes of a block
};

class TCodedDecoder {
public:
    // Reads the `dataSize` bytes of data at `dataOffset` of `file`, which
    // must outlive the decoder.
    TCodedDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize,
                  TCodedKind kind, std::string name);

    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return kind.channels; }
    std::uint32_t Rate() const { return kind.rate; }
    TSampleForm Form() const { return TSampleForm::kInt16; }

    // Reads up to `count` frames, interleaved; fewer at the end of the whole
    // blocks. A read of the file that comes up short throws code 1.
    std::size_t Read(std::int16_t* samples, std::size_t count);
    // Back to the first frame, for a second pass over the data.
    void Rewind();

private:
    // Decodes the next run of whole blocks into `decoded`; false at the end.
    bool DecodeMore();

    TInputFile& file;
    TCodedKind kind;
    std::string name;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t frames = 0;
    std::size_t blockBytes = 1;   // a block's bytes: one frame's for G.711
    std::size_t blockFrames = 1;  // and the frames it makes
    std::uint64_t blocksRead = 0;
    std::vector<std::uint8_t> raw;
    std::vector<std::int16_t> decoded;
    std::size_t decodedNext = 0;  // the next frame of `decoded` to hand out
    std::size_t decodedFrames = 0;
};
