/*
 * Moves a sample between an 8SVX or 16SV file and the buffer, in both directions. On load,
 * ReadSvxLayout finds the chunks, StoredFormOf turns that layout into a stored form, and
 * LoadSvxData either views the file's bytes in that form or decodes and narrows them. The loop is
 * set only after that, since it depends on the frames the buffer got. On save, SvxFileHeader
 * builds the bytes that come before the sound, and the buffer is then passed over once per
 * channel.
 */
#include "sound/formats/svx.h"

#include <algorithm>
#include <array>

#include "platform/endian.h"
#include "sound/formats/decodedload.h"
#include "sound/formats/storedwrite.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

constexpr std::uint32_t kStereo = 6;
constexpr std::uint32_t kFullVolumeFixed = 0x10000;

// The parameter takes an array of five, so a four-letter literal fits and its closing zero is left
// out of the file.
void PutId(std::vector<std::uint8_t>& bytes, const char (&id)[5]) {
    bytes.insert(bytes.end(), id, id + 4);
}
void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    PutBE16(&bytes[bytes.size() - 2], value);
}
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutBE32(&bytes[bytes.size() - 4], value);
}
// The size field counts the body alone; the pad byte keeps the next chunk at an even offset. A
// name of 5 characters gets size 5 and takes 8 + 5 + 1 = 14 bytes.
void PutChunk(std::vector<std::uint8_t>& bytes, const char (&id)[5],
              const std::vector<std::uint8_t>& body) {
    PutId(bytes, id);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes.push_back(0);
}

// How BODY stores the samples: signed, 16-bit ones big-endian, a stereo
// file's channels in two runs, Fibonacci-delta coded or not.
TStoredForm StoredFormOf(const TSvxLayout& layout) {
    TStoredForm form = TStoredForm::Pcm(8 * layout.BytesPerSample(), true, layout.channels);
    form.order = TByteOrder::kBig;
    form.split = layout.channels > 1;
    // The stride comes from the declared size of BODY, not from the bytes present, so a file cut
    // short still has its right channel looked for at the proper place.
    form.channelStride = layout.ChannelDistance();
    if (layout.Compressed()) form.encoding = TSampleEncoding::kFibonacciDelta;
    return form;
}

}  // namespace

std::unique_ptr<TBigBuffer> LoadSvxData(std::unique_ptr<TInputFile> file, const TSvxLayout& layout,
                                        const std::string& name, TNarrowTarget widest,
                                        TSampleDescription& description, std::uint64_t mostFrames) {
    const std::uint64_t frames = std::min(layout.Frames(), mostFrames);
    const TStoredForm form = StoredFormOf(layout);
    if (form.bits > widest.bits || form.channels > widest.channels) {
        // The decoder is built on *file before the pointer is moved away. The move passes on
        // ownership but leaves the file object at its address, so a reference to it stays good.
        auto decoder = std::make_unique<TStoredDecoder>(
            TStoredBytes(*file, name), layout.bodyOffset, form, frames, layout.rate);
        return LoadDecoded(std::move(file), std::move(decoder), frames, widest, name, description);
    }
    description.rate = layout.rate;
    description.channels = static_cast<std::uint16_t>(form.channels);
    description.bits = static_cast<std::uint16_t>(form.bits);
    return ViewOfFile(std::move(file), name, layout.bodyOffset, form, frames);
}

TSVXFile::TSVXFile(const std::string& fileName, TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TSvxLayout layout = ReadSvxLayout(*file, name);
        outcome.notes = layout.notes;
        std::unique_ptr<TBigBuffer> loaded =
            LoadSvxData(std::move(file), layout, name, widest, description, mostFrames);
        // LoadSvxData has filled in the channels and bits by now, so this division gives the
        // frames the buffer holds, after a cut by mostFrames or by a short BODY.
        description.loop = layout.Loop(loaded->Size() / description.BytesPerFrame());
        description.volume = layout.Volume();
        description.name = !layout.name.empty() ? layout.name : layout.annotation;
        // Released last, so that the unique_ptr still frees the buffer if a step before this
        // throws.
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

std::optional<std::vector<std::uint8_t>> SvxFileHeader(const TSampleDescription& held,
                                                       std::uint32_t frames) {
    const std::optional<TSampleLoop> loop = LoopWithin(held.loop, frames);
    std::vector<std::uint8_t> voice;
    // The one-shot part is what comes before the loop, the repeat part the
    // loop; frames after the loop stay in BODY, after the octave's two
    // parts, where a player that loops never reaches them.
    Put32(voice, loop ? loop->begin : frames);
    // With 1000 frames and a loop from 200 to 600 the two fields are 200 and 400, while BODY keeps
    // all 1000 frames. Without a loop the repeat part is 0, which TSvxLayout::Loop reads back as
    // no loop.
    Put32(voice, loop ? loop->end - loop->begin : 0);
    Put32(voice, 0);  // samples per cycle: not a periodic wave
    // The field has 16 bits, which is why Save refuses a higher rate before it asks for this
    // header.
    Put16(voice, static_cast<std::uint16_t>(held.rate));
    voice.push_back(1);  // one octave
    voice.push_back(0);  // no compression
    // Half volume, 32 of 64, becomes 0x8000, and TSvxLayout::Volume turns that back into 32.
    // Anything at or above full is written as exactly 1.0.
    Put32(voice, held.volume >= kFullVolume ? kFullVolumeFixed
                                            : (std::uint32_t{held.volume} << 16) / kFullVolume);
    std::vector<std::uint8_t> chunks;
    PutChunk(chunks, "VHDR", voice);
    if (!held.name.empty())
        PutChunk(chunks, "NAME", std::vector<std::uint8_t>(held.name.begin(), held.name.end()));
    if (held.channels == 2) {
        std::vector<std::uint8_t> stereo;
        Put32(stereo, kStereo);
        PutChunk(chunks, "CHAN", stereo);
    }
    const std::uint32_t bodySize = frames * held.BytesPerFrame();
    PutId(chunks, "BODY");
    Put32(chunks, bodySize);
    // The FORM size leaves out its own 8 bytes but counts the form type (4), the chunks with
    // BODY's header, the sound and its pad. For 101 mono 8-bit frames without a name that is 4 +
    // 36 + 101 + 1 = 142. The sum is made in 64 bits so that the limit below can be tested.
    const std::uint64_t formSize = 4 + chunks.size() + std::uint64_t{bodySize} + (bodySize & 1u);
    if (formSize > UINT32_MAX) return std::nullopt;
    std::vector<std::uint8_t> header;
    PutId(header, "FORM");
    Put32(header, static_cast<std::uint32_t>(formSize));
    if (held.bits == 16)
        PutId(header, "16SV");
    else
        PutId(header, "8SVX");
    header.insert(header.end(), chunks.begin(), chunks.end());
    return header;
}

void TSVXFile::Save() {
    try {
        if (description.rate > UINT16_MAX)
            throw TXFile(kErrWrite, name, "an 8SVX or 16SV file holds a rate of at most 65535 Hz");
        const std::uint32_t size = buffer != nullptr ? buffer->Size() : 0;
        // At least 1, so that a description without channels or bits does not divide by zero.
        const std::uint32_t frameBytes = std::max(1u, description.BytesPerFrame());
        // Rounds down: a partial frame at the buffer's end is not written, and the sizes in the
        // header count whole frames only.
        const std::uint32_t frames = size / frameBytes;
        const auto built = SvxFileHeader(description, frames);
        if (!built) throw TXFile(kErrWrite, name, "an IFF file holds at most 4 GiB");
        const std::vector<std::uint8_t>& header = *built;
        const std::uint32_t bodySize = frames * frameBytes;
        const std::vector<std::uint8_t> trailer(bodySize & 1u, 0);
        // Each channel's samples in a run of their own, one pass per channel.
        TStoredForm form = TStoredForm::Pcm(description.bits, true, description.channels);
        form.order = TByteOrder::kBig;
        form.split = description.channels > 1;
        WriteSampleFileWith(
            name, header.data(), header.size(), buffer,
            [&](TSampleSink& sink) {
                for (unsigned channel = 0; channel < description.channels; ++channel) {
                    TStagedSegmentWrite<TStoreChannel> write{
                        TStoreChannel{TStoredWriter(form), channel, frameBytes}};
                    // Each pass reads the whole buffer and takes one channel from it, so 4 stereo
                    // 8-bit frames give 4 left bytes and then 4 right ones. A failed pass ends the
                    // write at once.
                    if (!WriteSegments(sink, buffer, write)) return false;
                    if (!sink.Finish()) return false;
                }
                return true;
            },
            trailer);
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
