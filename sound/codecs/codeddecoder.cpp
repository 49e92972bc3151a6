/*
 * Decodes a run of coded WAV data to interleaved 16-bit frames, piece by piece. The constructor
 * reduces every codec to a block size in bytes and in frames, and the rest of the code counts in
 * those blocks. Read copies frames out of `decoded` and calls DecodeMore whenever that is used up;
 * DecodeMore seeks, reads and decodes the next run of whole blocks.
 */
#include "sound/codecs/codeddecoder.h"

#include <algorithm>
#include <cstring>

#include "sound/codecs/g711.h"
#include "sound/codecs/imaadpcm.h"
#include "sound/codecs/msadpcm.h"
#include "sound/sample/errors.h"

namespace {

// How much of the file one read takes: whole blocks of about this many bytes.
constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

// The channel count and, for the ADPCMs, the block size are divisors here, so neither may be zero.
// `frames` can exceed what Read delivers: 1300 bytes of IMA data in blocks of 512 count as 3
// blocks, but only 2 are whole and get decoded.
TCodedDecoder::TCodedDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize,
                             TCodedKind kind, std::string name)
    : file(file), kind(kind), name(std::move(name)), dataOffset(dataOffset), dataSize(dataSize) {
    switch (kind.codec) {
        case TCodec::kALaw:
        case TCodec::kMuLaw:
            blockBytes = kind.channels;
            blockFrames = 1;
            frames = dataSize / kind.channels;
            break;
        case TCodec::kImaAdpcm:
            blockBytes = kind.blockAlign;
            blockFrames = ImaAdpcmFramesPerBlock(kind.blockAlign, kind.channels);
            frames = blockFrames * ((dataSize + blockBytes - 1) / blockBytes);
            break;
        case TCodec::kMsAdpcm:
            blockBytes = kind.blockAlign;
            blockFrames = MsAdpcmFramesPerBlock(kind.blockAlign, kind.channels);
            // An odd size is rounded up by its pad byte before the division: 1023 bytes in blocks
            // of 512 count as 2 blocks.
            frames = blockFrames * ((dataSize + (dataSize & 1)) / blockBytes);
            break;
    }
}

void TCodedDecoder::Rewind() {
    blocksRead = 0;
    // Equal counters mark `decoded` as used up, so the next Read decodes from block 0. No seek is
    // needed, since DecodeMore seeks before each read.
    decodedNext = decodedFrames = 0;
}

bool TCodedDecoder::DecodeMore() {
    const std::uint64_t wholeBlocks = dataSize / blockBytes;
    // At least one block is taken even if it is larger than kReadBytes, and never more than are
    // left. Blocks of 1000 bytes are read 65 at a time.
    const std::size_t blocks = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::size_t>(1, kReadBytes / blockBytes), wholeBlocks - blocksRead));
    if (blocks == 0) return false;
    raw.resize(blocks * blockBytes);
    // Fewer bytes than the walk found means the file shrank or a read failed.
    if (!file.Seek(dataOffset + blocksRead * blockBytes))
        throw TXFile(kErrOpen, name, file.Reason());
    if (file.Read(raw.data(), raw.size()) != raw.size())
        throw TXFile(kErrOpen, name, ShortReadReason(file));
    // Counted only after the read has succeeded, so an exception leaves the position at the same
    // block.
    blocksRead += blocks;
    decodedFrames = blocks * blockFrames;
    decodedNext = 0;
    decoded.resize(decodedFrames * kind.channels);
    const std::uint8_t* in = raw.data();
    std::int16_t* out = decoded.data();
    switch (kind.codec) {
        case TCodec::kALaw:
            // Each byte makes one sample, so the channels stay interleaved as they are in the
            // file.
            for (std::size_t i = 0; i < raw.size(); ++i) out[i] = ALawToLinear(in[i]);
            break;
        case TCodec::kMuLaw:
            for (std::size_t i = 0; i < raw.size(); ++i) out[i] = MuLawToLinear(in[i]);
            break;
        case TCodec::kImaAdpcm:
            for (std::size_t b = 0; b < blocks; ++b)
                DecodeImaAdpcmBlock(in + b * blockBytes, blockBytes, kind.channels,
                                    out + b * blockFrames * kind.channels);
            break;
        case TCodec::kMsAdpcm:
            for (std::size_t b = 0; b < blocks; ++b)
                DecodeMsAdpcmBlock(in + b * blockBytes, blockBytes, kind.channels,
                                   out + b * blockFrames * kind.channels);
            break;
    }
    return true;
}

std::size_t TCodedDecoder::Read(std::int16_t* samples, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (decodedNext == decodedFrames && !DecodeMore()) break;
        // A request may span several runs: with 30 frames left of 100 wanted, 30 are copied, then
        // the next pass decodes more for the other 70.
        const std::size_t run = std::min(count - done, decodedFrames - decodedNext);
        std::memcpy(samples + done * kind.channels, decoded.data() + decodedNext * kind.channels,
                    run * kind.channels * sizeof(std::int16_t));
        done += run;
        decodedNext += run;
    }
    return done;
}
