// Integer PCM (8 to 32 bits, also in the extensible form and in containers
// wider than their valid bits) and IEEE float (32 and 64 bits) WAV data, of
// any number of channels, read by our own code through the reader of stored
// samples (storedsamples.h): the decoder is shown where the data are and
// their stored form, so that other byte orders and widths are a form away.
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
// stream, are read as the PCM or float the header declares.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/sample/sampleform.h"
#include "sound/sample/storedform.h"

// What the decoder needs of a file it reads: how its samples are stored
// (interleaved PCM or float) and their rate.
struct TPcmKind {
    TStoredForm form;
    std::uint32_t rate = 0;
};

class TPcmDecoder {
public:
    // Reads the whole frames of the `dataSize` bytes of data at `dataOffset`
    // of `file`, which must outlive the decoder.
    TPcmDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize,
                const TPcmKind& kind, const std::string& name);

    std::uint64_t Frames() const { return reader.Frames(); }
    unsigned Channels() const { return reader.Channels(); }
    std::uint32_t Rate() const { return rate; }
    TSampleForm Form() const { return reader.SampleForm(); }

    // Reads up to `count` frames, interleaved, in the form Form() names;
    // fewer at the end of the data. A read of the file that comes up short
    // throws code 1.
    std::size_t Read(std::int16_t* samples, std::size_t count) {
        return reader.Read(samples, count);
    }
    std::size_t Read(std::int32_t* samples, std::size_t count) {
        return reader.Read(samples, count);
    }
    std::size_t Read(double* samples, std::size_t count) { return reader.Read(samples, count); }
    // Back to the first frame, for a second pass over the data.
    void Rewind() { reader.Rewind(); }

private:
    TStoredReader reader;
    std::uint32_t rate;
};
