// Integer PCM (8 to 32 bits, also in the extensible form and in containers
// wider than their valid bits, and 64 bits) and IEEE float (32 and 64 bits)
// data, little- or big-endian (RIFX, AIFF), of any number of channels, read
// by our own code.
//
// The samples are exactly those that libsndfile 1.2 hands out for the same
// file in the same form, so that a conversion's bytes do not depend on which
// of the two read it: the container decides (8 bits unsigned, as
// (byte - 128) << 8; 16 bits as they are; 24 and 32 bits left-justified in 32;
// float as double, beyond full scale and NaN included), the valid bits and the
// block align are not consulted, and the frames are the whole frames that the
// data hold. Any header that libsndfile reads in some other way (a 24-bit
// header with a 32-bit block align, which it guesses at from the data; data
// of fewer than four bytes; an extensible subformat other than the plain PCM
// and float GUIDs; rates and channel counts it refuses) is left to it:
// PcmKindOf (formats/wavedecoder.h) says which files are ours. One difference is deliberate: data
// that begin "wvpk" or "OggS", which libsndfile refuses as a WavPack or Ogg
// // stream, are read as the PCM or float the header declares. 64-bit integers,
// which libsndfile does not read, come left-justified in 32 bits: their top
// 32 bits, the rest dropped (rounded down, so that the narrowing after rounds
// as if once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/sampleform.h"

// What the decoder needs of a file it reads.
struct TPcmKind {
    unsigned bytesPerSample = 2;  // the container: 1, 2, 3, 4 or 8
    bool isFloat = false;
    bool bigEndian = false;
    // 8-bit samples signed (AIFF) rather than unsigned (WAV).
    bool signedBytes = false;
    unsigned channels = 1;
    std::uint32_t rate = 0;
};

class TPcmDecoder {
public:
    // Reads the `dataSize` bytes of data at `dataOffset` of `file`, which
    // must outlive the decoder.
    TPcmDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize, TPcmKind kind,
                std::string name);

    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return kind.channels; }
    std::uint32_t Rate() const { return kind.rate; }
    TSampleForm Form() const;

    // Reads up to `count` frames, interleaved, in the form Form() names;
    // fewer at the end of the data. A read of the file that comes up short
    // throws code 1.
    std::size_t Read(std::int16_t* samples, std::size_t count);
    std::size_t Read(std::int32_t* samples, std::size_t count);
    std::size_t Read(double* samples, std::size_t count);
    // Back to the first frame, for a second pass over the data.
    void Rewind() {
        next = 0;
        positioned = false;
    }

private:
    // Reads the next `count` frames' bytes to `destination`; the frames read.
    std::size_t ReadFrames(void* destination, std::size_t count);
    // The same into `raw`, for the kinds that are converted on the way.
    std::size_t ReadRaw(std::size_t count);

    TInputFile& file;
    TPcmKind kind;
    std::string name;
    std::uint64_t frames = 0;
    std::uint64_t next = 0;  // the next frame
    bool positioned = false;
    std::uint64_t dataOffset = 0;
    std::vector<std::uint8_t> raw;
};
