// The one place that decides who decodes a WAV that is not taken as it
// stands: integer PCM (64-bit too, and big-endian RIFX) and IEEE float
// (pcmdecoder.h), A-law, µ-law, IMA and MS ADPCM (codeddecoder.h) are read by
// our own code, so that the codec library is never loaded for them; GSM
// 6.10, the other coded kinds, RIFX of any coded kind and the headers our
// decoders leave alone go to libsndfile (sndfilereader.h). All give the same
// samples in the same forms, so the choice shows in nothing but the
// libraries loaded and the time taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/fileio.h"
#include "sound/codecs/codeddecoder.h"
#include "sound/codecs/pcmdecoder.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/wavelayout.h"
#include "sound/sample/sampleform.h"

// The kind of `layout`'s data when the decoder reads them as libsndfile
// would (or, for 64-bit integers, which it refuses, as sox does), nothing
// otherwise. Reads the extensible form's "fmt " chunk; throws
// TXFile code 1 when that read fails.
std::optional<TPcmKind> PcmKindOf(TInputFile& file, const TWaveLayout& layout,
                                  const std::string& name);

// The kind of `layout`'s coded data (A-law, µ-law, IMA or MS ADPCM) when our
// decoders read them as libsndfile would, nothing otherwise: a header it
// refuses or reads in a way of its own (an ADPCM of other than 4 bits or of
// more than two channels, a "fmt " chunk too short for its fields, a block
// size that does not give the frames per block said, a stereo IMA block not
// of whole groups), the extensible form, RIFX, and data of under four bytes.
// Reads the "fmt " chunk's coefficient count of MS ADPCM; throws TXFile
// code 1 when that read fails.
std::optional<TCodedKind> CodedKindOf(TInputFile& file, const TWaveLayout& layout,
                                      const std::string& name);

class TWaveDecoder {
public:
    using TSampleForm = ::TSampleForm;

    // Opens the sound of `layout` in `file`, which must outlive the decoder;
    // throws TXFile as TSndfileReader does (code 5 for a kind that cannot be
    // read, code 1 when reading the file failed).
    TWaveDecoder(TInputFile& file, const TWaveLayout& layout, const std::string& name);

    std::uint64_t Frames() const {
        return pcm ? pcm->Frames() : coded ? coded->Frames() : codec->Frames();
    }
    unsigned Channels() const {
        return pcm ? pcm->Channels() : coded ? coded->Channels() : codec->Channels();
    }
    std::uint32_t Rate() const { return pcm ? pcm->Rate() : coded ? coded->Rate() : codec->Rate(); }
    TSampleForm Form() const { return pcm ? pcm->Form() : coded ? coded->Form() : codec->Form(); }
    // True when libsndfile does the decoding.
    bool UsesLibsndfile() const { return codec != nullptr; }

    // Up to `count` frames, interleaved, in the form Form() names.
    template <typename Sample>
    std::size_t Read(Sample* samples, std::size_t count) {
        if (pcm) return pcm->Read(samples, count);
        if (coded) {
            // Coded sound is 16-bit (Form()), and read so.
            if constexpr (std::is_same_v<Sample, std::int16_t>)
                return coded->Read(samples, count);
            else
                throw std::logic_error("coded WAV data are read as 16-bit samples");
        }
        return codec->Read(samples, count);
    }
    // Back to the first frame, for a second pass over the sound.
    void Rewind() {
        if (pcm)
            pcm->Rewind();
        else if (coded)
            coded->Rewind();
        else
            codec->Rewind();
    }

private:
    std::unique_ptr<TPcmDecoder> pcm;
    std::unique_ptr<TCodedDecoder> coded;
    std::unique_ptr<TSndfileReader> codec;
};
