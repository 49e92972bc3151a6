#include "sound/formats/aiff.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/endian.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/decodedload.h"
#include "sound/formats/extended80.h"
#include "sound/formats/storedwrite.h"
#include "sound/formats/wavinstrument.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

constexpr std::size_t kCommonSize = 18;
constexpr std::size_t kInstrumentSize = 20;
// No "COMM" chunk needs more than a few dozen bytes.
constexpr std::uint32_t kLargestCommon = 1024;
// The most frames a codec libsndfile reads from an AIFF-C makes of one byte
// (the 4-bit ADPCMs 2, GSM 6.10 under 5), with room to spare: a header that
// promises more is not believed.
constexpr std::uint64_t kMostFramesPerByte = 8;

constexpr std::uint16_t kSustainBegin = 1;
constexpr std::uint16_t kSustainEnd = 2;
constexpr std::uint16_t kReleaseBegin = 3;
constexpr std::uint16_t kReleaseEnd = 4;
constexpr std::uint16_t kPlayForward = 1;
constexpr std::uint16_t kPlayForwardBackward = 2;
constexpr std::uint8_t kMiddleC = 60;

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
void PutChunk(std::vector<std::uint8_t>& bytes, const char (&id)[5],
              const std::vector<std::uint8_t>& body) {
    PutId(bytes, id);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes.push_back(0);
}
// A marker: its id, position and a Pascal string padded to even.
void PutMarker(std::vector<std::uint8_t>& bytes, std::uint16_t id, std::uint32_t position,
               const std::string& text) {
    Put16(bytes, id);
    Put32(bytes, position);
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    if ((1 + text.size()) % 2 != 0) bytes.push_back(0);
}

// How "SSND" stores the samples of the PCM and float codings: interleaved,
// big-endian but for "sowt", 8-bit samples signed but for "raw ".
TStoredForm StoredFormOf(const TAiffLayout& layout) {
    TStoredForm form;
    form.bits = 8 * layout.BytesPerSample();
    form.isSigned = layout.coding != TAiffCoding::kUnsigned8;
    form.isFloat = layout.coding == TAiffCoding::kFloat;
    form.order =
        layout.coding == TAiffCoding::kLittleEndian ? TByteOrder::kLittle : TByteOrder::kBig;
    form.channels = layout.channels;
    return form;
}

// What libsndfile is shown of a compressed AIFF-C: a FORM of the file's own
// "COMM" chunk and an "SSND" chunk of its sound.
TDecoderView CodecView(TInputFile& file, const TAiffLayout& layout, const std::string& name) {
    if (layout.commSize > kLargestCommon) throw TXFile(kErrUnreadable, name);
    TDecoderView view;
    view.container = TDecoderContainer::kAiff;
    std::vector<std::uint8_t> common(layout.commSize);
    if (!file.Seek(layout.commOffset) || file.Read(common.data(), common.size()) != common.size())
        throw TXFile(kErrOpen, name, ShortReadReason(file));
    std::vector<std::uint8_t> chunks;
    PutChunk(chunks, "COMM", common);
    PutId(chunks, "SSND");
    Put32(chunks, 8 + layout.dataSize);
    Put32(chunks, 0);  // offset
    Put32(chunks, 0);  // block size
    PutId(view.header, "FORM");
    Put32(view.header, static_cast<std::uint32_t>(4 + chunks.size() + layout.dataSize));
    PutId(view.header, "AIFC");
    view.header.insert(view.header.end(), chunks.begin(), chunks.end());
    view.dataOffset = layout.dataOffset;
    view.dataSize = layout.dataSize;
    return view;
}

// The chunks before the sound, and the "SSND" header, for `frames` frames of
// `held`.
std::vector<std::uint8_t> HeaderChunks(const TSampleDescription& held, std::uint32_t frames,
                                       std::uint32_t dataSize) {
    std::vector<std::uint8_t> chunks;
    std::vector<std::uint8_t> common;
    Put16(common, held.channels);
    Put32(common, frames);
    Put16(common, held.bits);
    common.resize(kCommonSize);
    PutExtended80(&common[common.size() - 10], held.rate);
    PutChunk(chunks, "COMM", common);

    // The sustain loop a sampler plays while the key is held, the release
    // loop after: a sample's one loop is its sustain loop, as every reader
    // takes it; with a sustain loop of its own, the loop is the release loop.
    TSampleLoop sustain{}, release{};
    const bool hasSustain = held.sustainLoop || held.loop;
    const bool hasRelease = held.sustainLoop && held.loop;
    if (hasSustain) sustain = held.sustainLoop ? *held.sustainLoop : *held.loop;
    if (hasRelease) release = *held.loop;
    if (hasSustain) {
        std::vector<std::uint8_t> markers;
        Put16(markers, hasRelease ? 4 : 2);
        // A marker stands before its frame: the end marker before the frame
        // after the loop, which is where ours points.
        PutMarker(markers, kSustainBegin, sustain.begin, "beg loop");
        PutMarker(markers, kSustainEnd, sustain.end, "end loop");
        if (hasRelease) {
            PutMarker(markers, kReleaseBegin, release.begin, "beg release");
            PutMarker(markers, kReleaseEnd, release.end, "end release");
        }
        PutChunk(chunks, "MARK", markers);
    }
    if (hasSustain || held.volume < kFullVolume) {
        std::vector<std::uint8_t> instrument(kInstrumentSize, 0);
        instrument[0] = kMiddleC;  // base note; detune 0
        instrument[2] = 0;         // lowest note
        instrument[3] = 127;       // highest note
        instrument[4] = 1;         // lowest velocity
        instrument[5] = 127;       // highest velocity
        const std::int16_t gain = held.volume < kFullVolume ? GainOfVolume(held.volume) : 0;
        PutBE16(&instrument[6], static_cast<std::uint16_t>(gain));
        // The format has no backward loop; such a loop plays forward.
        const auto putLoop = [&](std::size_t at, const TSampleLoop& loop, std::uint16_t begin) {
            const bool pingPong = loop.kind == TLoopKind::kPingPong;
            PutBE16(&instrument[at], pingPong ? kPlayForwardBackward : kPlayForward);
            PutBE16(&instrument[at + 2], begin);
            PutBE16(&instrument[at + 4], static_cast<std::uint16_t>(begin + 1));
        };
        if (hasSustain) putLoop(8, sustain, kSustainBegin);
        if (hasRelease) putLoop(14, release, kReleaseBegin);
        PutChunk(chunks, "INST", instrument);
    }
    if (!held.name.empty())
        PutChunk(chunks, "NAME", std::vector<std::uint8_t>(held.name.begin(), held.name.end()));

    PutId(chunks, "SSND");
    Put32(chunks, 8 + dataSize);
    Put32(chunks, 0);  // offset
    Put32(chunks, 0);  // block size
    return chunks;
}

}  // namespace

std::uint64_t AiffFrames(TInputFile& file, const TAiffLayout& layout, const std::string& name) {
    if (layout.coding != TAiffCoding::kCodec) return layout.Frames();
    TSndfileReader reader(file, CodecView(file, layout, name), name);
    return std::min(reader.Frames(), file.Length() * kMostFramesPerByte);
}

std::string AiffCodingName(TInputFile& file, const TAiffLayout& layout, const std::string& name) {
    switch (layout.coding) {
        case TAiffCoding::kBigEndian: return "PCM";
        case TAiffCoding::kLittleEndian: return "PCM (little-endian)";
        case TAiffCoding::kUnsigned8: return "PCM (unsigned)";
        case TAiffCoding::kFloat: return "IEEE float";
        case TAiffCoding::kCodec: break;
    }
    return TSndfileReader(file, CodecView(file, layout, name), name).Coding();
}

std::unique_ptr<TBigBuffer> LoadAiffData(std::unique_ptr<TInputFile> file,
                                         const TAiffLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames) {
    if (layout.coding == TAiffCoding::kCodec) {
        auto reader = std::make_unique<TSndfileReader>(*file, CodecView(*file, layout, name), name);
        const std::uint64_t frames =
            std::min({reader->Frames(), file->Length() * kMostFramesPerByte, mostFrames});
        // (the same bound as AiffFrames')
        auto loaded =
            LoadDecoded(std::move(file), std::move(reader), frames, widest, name, description);
        description.rate = layout.wholeRate;
        return loaded;
    }
    const std::uint64_t frames = std::min(layout.Frames(), mostFrames);
    const TStoredForm form = StoredFormOf(layout);
    const bool held = !form.isFloat && form.bits <= widest.bits && form.bits <= 16 &&
                      form.channels <= widest.channels;
    if (!held) {
        auto decoder = std::make_unique<TStoredDecoder>(
            TStoredBytes(*file, name), layout.dataOffset, form, frames, layout.wholeRate);
        return LoadDecoded(std::move(file), std::move(decoder), frames, widest, name, description);
    }
    description.rate = layout.wholeRate;
    description.channels = layout.channels;
    description.bits = static_cast<std::uint16_t>(form.bits);
    return ViewOfFile(std::move(file), name, layout.dataOffset, form, frames);
}

TAIFFFile::TAIFFFile(const std::string& fileName, TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TAiffLayout layout = ReadAiffLayout(*file, name);
        outcome.notes = layout.notes;
        std::unique_ptr<TBigBuffer> loaded =
            LoadAiffData(std::move(file), layout, name, widest, description, mostFrames);
        const auto loops =
            layout.Loops(loaded->Size() / description.BytesPerFrame(), &outcome.notes);
        description.loop = loops.loop;
        description.sustainLoop = loops.sustainLoop;
        if (layout.gain) description.volume = VolumeOfGain(*layout.gain);
        description.name = layout.name;
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

std::optional<std::vector<std::uint8_t>> AiffFileHeader(const TSampleDescription& held,
                                                        std::uint32_t frames,
                                                        std::uint32_t dataSize) {
    const std::vector<std::uint8_t> chunks = HeaderChunks(held, frames, dataSize);
    const std::uint64_t formSize = 4 + chunks.size() + std::uint64_t{dataSize} + (dataSize & 1u);
    if (formSize > UINT32_MAX) return std::nullopt;
    std::vector<std::uint8_t> header;
    PutId(header, "FORM");
    Put32(header, static_cast<std::uint32_t>(formSize));
    PutId(header, "AIFF");
    header.insert(header.end(), chunks.begin(), chunks.end());
    return header;
}

void TAIFFFile::Save() {
    try {
        const std::uint32_t size = buffer != nullptr ? buffer->Size() : 0;
        TSampleDescription held = description;
        const std::uint32_t frameBytes = std::max(1u, held.BytesPerFrame());
        const std::uint32_t frames = size / frameBytes;
        held.loop = LoopWithin(held.loop, frames);
        held.sustainLoop = LoopWithin(held.sustainLoop, frames);
        const auto built = AiffFileHeader(held, frames, size);
        if (!built) throw TXFile(kErrWrite, name, "an AIFF file holds at most 4 GiB");
        const std::vector<std::uint8_t>& header = *built;
        // A chunk of odd size is followed by a zero pad byte.
        const std::vector<std::uint8_t> trailer(size & 1u, 0);
        TStoredForm form = TStoredForm::Pcm(held.bits, true, held.channels);
        form.order = TByteOrder::kBig;
        WriteSampleFile(name, header.data(), header.size(), buffer,
                        TStagedSegmentWrite<TStoreAs>{TStoreAs{TStoredWriter(form), frameBytes}},
                        trailer);
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
