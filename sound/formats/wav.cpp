#include "sound/formats/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/endian.h"
#include "platform/readahead.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/wavedecoder.h"
#include "sound/formats/wavelayout.h"
#include "sound/formats/wavinstrument.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

constexpr std::size_t kCanonicalHeaderSize = 44;
constexpr std::size_t kRecordSize = TPCMWaveFormat::kRecordSize;

void PutId(std::uint8_t* bytes, const char (&id)[5]) { std::memcpy(bytes, id, 4); }

// Decodes a kind that is not taken as it stands into `widest`'s bits and at
// most its channels, at most `mostFrames` frames; `description` says what the
// buffer then holds. What the decoder reads stays in the file, the buffer a
// view of it. libsndfile's decoders may give fewer frames than they promise,
// which a view would find only at the end: their frames are counted first,
// in a decoding pass of their own.
template <typename Sample>
std::unique_ptr<TBigBuffer> Narrowed(std::unique_ptr<TInputFile> file,
                                     std::unique_ptr<TWaveDecoder> reader, std::uint64_t frames,
                                     TNarrowTarget target, const std::string& name) {
    const unsigned channels = reader->Channels();
    if (reader->UsesLibsndfile()) {
        const std::uint64_t counted = CountFrames<Sample>(*reader, frames, channels);
        return NarrowedView<Sample>(std::move(file), std::move(reader), counted, channels, target,
                                    name, frames);
    }
    return NarrowedView<Sample>(std::move(file), std::move(reader), frames, channels, target, name);
}

std::unique_ptr<TBigBuffer> DecodeWide(std::unique_ptr<TInputFile> file, const TWaveLayout& layout,
                                       const std::string& name, TNarrowTarget widest,
                                       TSampleDescription& description, std::uint64_t mostFrames) {
    auto reader = std::make_unique<TWaveDecoder>(*file, layout, name);
    const unsigned channels = reader->Channels();
    TNarrowTarget target = widest;
    target.channels = std::min(channels, widest.channels);
    description.rate = reader->Rate();
    description.channels = static_cast<std::uint16_t>(target.channels);
    description.bits = static_cast<std::uint16_t>(target.bits);
    const std::uint64_t frames =
        std::min(DecodedFrames(reader->Frames(), layout, file->Length()), mostFrames);
    switch (reader->Form()) {
        case TSndfileReader::TSampleForm::kDouble:
            return Narrowed<double>(std::move(file), std::move(reader), frames, target, name);
        case TSndfileReader::TSampleForm::kInt32:
            return Narrowed<std::int32_t>(std::move(file), std::move(reader), frames, target, name);
        case TSndfileReader::TSampleForm::kInt16: break;
    }
    return Narrowed<std::int16_t>(std::move(file), std::move(reader), frames, target, name);
}

}  // namespace

bool HeldAsItStands(const TPCMWaveFormat& format, TNarrowTarget widest) {
    return format.wFormatTag == wave_tag::kPCM && format.nChannels >= 1 &&
           format.nChannels <= widest.channels &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.wBitsPerSample <= widest.bits;
}

std::unique_ptr<TBigBuffer> LoadWaveData(std::unique_ptr<TInputFile> file,
                                         const TWaveLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames) {
    // RIFX words are big-endian: only its 8-bit data stand as the buffer
    // holds them.
    if (!HeldAsItStands(layout.format, widest) ||
        (layout.bigEndian && layout.format.wBitsPerSample > 8))
        return DecodeWide(std::move(file), layout, name, widest, description, mostFrames);
    // Block align and byte rate follow from the other fields, whatever the
    // file says of them.
    description.rate = layout.format.nSamplesPerSec;
    description.channels = layout.format.nChannels;
    description.bits = layout.format.wBitsPerSample;
    // Only whole frames are held: a partial one at the end of the data is
    // no frame.
    const std::uint32_t frameBytes = description.BytesPerFrame();
    const std::uint64_t frames = std::min<std::uint64_t>(layout.dataSize / frameBytes, mostFrames);
    return ViewOfFile(std::move(file), name, layout.dataOffset,
                      TStoredForm::BufferConvention(description.bits, description.channels),
                      frames);
}

TWAVFile::TWAVFile(const std::string& fileName, TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TWaveLayout layout = ReadWaveLayout(*file, name);
        const TWaveInstrument& instrument = layout.instrument;
        std::unique_ptr<TBigBuffer> loaded =
            LoadWaveData(std::move(file), layout, name, widest, description, mostFrames);
        const std::uint64_t frames = loaded->Size() / description.BytesPerFrame();
        description.loop = LoopWithin(instrument.loop, frames);
        description.sustainLoop = LoopWithin(instrument.sustainLoop, frames);
        description.volume = instrument.Volume();
        description.name = instrument.name;
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TWAVFile::SetData(TBigBuffer* data, const TPCMWaveFormat& format) {
    TSampleDescription held = description;
    held.rate = format.nSamplesPerSec;
    held.channels = format.nChannels;
    held.bits = format.wBitsPerSample;
    SetData(data, held);
}

void TWAVFile::Save() {
    try {
        if (description.rate < kLowestWaveRate || description.rate > kHighestWaveRate)
            throw TXFile(kErrWrite, name,
                         "a WAV file of " + std::to_string(description.rate) +
                             " Hz would open nowhere: WAV readers take 1 to " +
                             std::to_string(kHighestWaveRate) + " Hz");
        const std::uint32_t size = buffer != nullptr ? buffer->Size() : 0;
        TSampleDescription held = description;
        held.loop = LoopWithin(held.loop, size / std::max(1u, held.BytesPerFrame()));
        held.sustainLoop = LoopWithin(held.sustainLoop, size / std::max(1u, held.BytesPerFrame()));
        // RIFF asks for a zero pad byte after a chunk of odd size; the "data"
        // size stays N and the RIFF size counts the pad. The instrument's
        // chunks follow the sound, so that the first 44 bytes stay the
        // canonical header that simple readers expect.
        std::vector<std::uint8_t> trailer(size & 1u, 0);
        const std::vector<std::uint8_t> chunks = InstrumentChunks(held);
        trailer.insert(trailer.end(), chunks.begin(), chunks.end());
        const std::uint64_t riffSize = std::uint64_t{size} + trailer.size() + 36;
        if (riffSize > UINT32_MAX) throw TXFile(kErrWrite, name, "a WAV file holds at most 4 GiB");
        std::array<std::uint8_t, kCanonicalHeaderSize> header{};
        PutId(&header[0], "RIFF");
        PutLE32(&header[4], static_cast<std::uint32_t>(riffSize));
        PutId(&header[8], "WAVE");
        PutId(&header[12], "fmt ");
        PutLE32(&header[16], kRecordSize);
        const auto record = TPCMWaveFormat::Of(held).ToBytes();
        std::copy(record.begin(), record.end(), header.begin() + 20);
        PutId(&header[36], "data");
        PutLE32(&header[40], size);

        WriteSampleFile(name, header.data(), header.size(), buffer, TDirectSegmentWrite{}, trailer);
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
