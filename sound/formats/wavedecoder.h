// The one place that decides who decodes a WAV that is not taken as it
// stands: integer PCM (64-bit too, and big-endian RIFX) and IEEE float are
// read by our own code (pcmdecoder.h), so that the codec library is never
// loaded for them; the compressed kinds
// (A-law, µ-law, the ADPCMs, GSM 6.10) and anything the PCM decoder leaves
// alone go to libsndfile (sndfilereader.h). Both give the same samples in the
// same forms, so the choice shows in nothing but the libraries loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/fileio.h"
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

class TWaveDecoder {
public:
    using TSampleForm = ::TSampleForm;

    // Opens the sound of `layout` in `file`, which must outlive the decoder;
    // throws TXFile as TSndfileReader does (code 5 for a kind that cannot be
    // read, code 1 when reading the file failed).
    TWaveDecoder(TInputFile& file, const TWaveLayout& layout, const std::string& name);

    std::uint64_t Frames() const { return pcm ? pcm->Frames() : codec->Frames(); }
    unsigned Channels() const { return pcm ? pcm->Channels() : codec->Channels(); }
    std::uint32_t Rate() const { return pcm ? pcm->Rate() : codec->Rate(); }
    TSampleForm Form() const { return pcm ? pcm->Form() : codec->Form(); }
    // True when libsndfile does the decoding.
    bool UsesLibsndfile() const { return codec != nullptr; }

    // Up to `count` frames, interleaved, in the form Form() names.
    template <typename Sample>
    std::size_t Read(Sample* samples, std::size_t count) {
        return pcm ? pcm->Read(samples, count) : codec->Read(samples, count);
    }
    // Back to the first frame, for a second pass over the sound.
    void Rewind() { pcm ? pcm->Rewind() : codec->Rewind(); }

private:
    std::unique_ptr<TPcmDecoder> pcm;
    std::unique_ptr<TSndfileReader> codec;
};
