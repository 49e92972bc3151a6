// A load of sound that a decoder hands out (our PCM decoder, libsndfile):
// the frames narrowed to what the load is for, as a view of the file, and
// the description of what the buffer then holds. Shared by the containers
// whose data are not taken as they stand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/fileio.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/codecs/storedsamples.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/sampledescription.h"
#include "sound/sample/sampleform.h"

// Stored samples as a decoder: the reader of stored samples with the rate
// its file gives.
class TStoredDecoder {
public:
    TStoredDecoder(TStoredBytes bytes, std::uint64_t offset, const TStoredForm& form,
                   std::uint64_t frames, std::uint32_t rate)
        : reader(std::move(bytes), offset, form, frames), rate(rate) {}

    unsigned Channels() const { return reader.Channels(); }
    std::uint32_t Rate() const { return rate; }
    TSampleForm Form() const { return reader.SampleForm(); }
    template <typename Sample>
    std::size_t Read(Sample* samples, std::size_t count) {
        return reader.Read(samples, count);
    }
    void Rewind() { reader.Rewind(); }

private:
    TStoredReader reader;
    std::uint32_t rate;
};

// A buffer that is a view of up to `frames` frames of `decoder` (Channels,
// Rate, Read of Sample and Rewind as TPcmDecoder has them), which reads
// `file`, narrowed to `widest`'s bits and at most its channels as the view
// is read; `description` gets the rate, channels and bits of what the buffer
// holds, nothing else. The view keeps the file and the decoder. libsndfile's
// decoders may give fewer frames than they promise, which a view would find
// only at the end: their frames are counted first, in a decoding pass of
// their own. Throws TXFile as the decoder does.
template <typename Sample, typename Decoder>
std::unique_ptr<TBigBuffer> LoadDecodedAs(std::unique_ptr<TInputFile> file,
                                          std::unique_ptr<Decoder> decoder, std::uint64_t frames,
                                          TNarrowTarget widest, const std::string& name,
                                          TSampleDescription& description) {
    const unsigned channels = decoder->Channels();
    TNarrowTarget target = widest;
    target.channels = std::min(channels, widest.channels);
    description.rate = decoder->Rate();
    description.channels = static_cast<std::uint16_t>(target.channels);
    description.bits = static_cast<std::uint16_t>(target.bits);
    if constexpr (std::is_same_v<Decoder, TSndfileReader>) {
        const std::uint64_t counted = CountFrames<Sample>(*decoder, frames, channels);
        return NarrowedView<Sample>(std::move(file), std::move(decoder), counted, channels, target,
                                    name, frames);
    }
    return NarrowedView<Sample>(std::move(file), std::move(decoder), frames, channels, target,
                                name);
}

// The same in the form the decoder's Form() names.
template <typename Decoder>
std::unique_ptr<TBigBuffer> LoadDecoded(std::unique_ptr<TInputFile> file,
                                        std::unique_ptr<Decoder> decoder, std::uint64_t frames,
                                        TNarrowTarget widest, const std::string& name,
                                        TSampleDescription& description) {
    switch (decoder->Form()) {
        case TSampleForm::kDouble:
            return LoadDecodedAs<double>(std::move(file), std::move(decoder), frames, widest, name,
                                         description);
        case TSampleForm::kInt32:
            return LoadDecodedAs<std::int32_t>(std::move(file), std::move(decoder), frames, widest,
                                               name, description);
        case TSampleForm::kInt16: break;
    }
    return LoadDecodedAs<std::int16_t>(std::move(file), std::move(decoder), frames, widest, name,
                                       description);
}
