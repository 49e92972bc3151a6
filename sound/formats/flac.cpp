#include "sound/formats/flac.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/endian.h"
#include "platform/fileio.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/codecs/sndfilewriter.h"
#include "sound/formats/decodedload.h"
#include "sound/formats/flaclayout.h"
#include "sound/formats/wavinstrument.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/framesofbuffer.h"
#include "sound/sample/sampleio.h"

namespace {

// A FLAC frame of constant subframes holds up to 65535 frames in a few
// bytes: a header that promises more than this many frames a byte is not
// believed, so a small damaged file never makes a large buffer.
constexpr std::uint64_t kMostFramesPerByte = 8192;

constexpr std::size_t kBlockHeaderSize = 4;
constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::uint8_t kApplication = 2;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::uint8_t kPadding = 1;
constexpr std::size_t kChunkHeaderSize = 8;
// The frames encoded per call.
constexpr std::size_t kEncodeFrames = 16384;
// The bytes of the encoded stream copied to the destination per step.
constexpr std::size_t kCopyBytes = 1 << 20;

void PutBlock(std::vector<std::uint8_t>& bytes, std::uint8_t type,
              const std::vector<std::uint8_t>& body) {
    bytes.push_back(type);
    const auto size = static_cast<std::uint32_t>(body.size());
    bytes.push_back(static_cast<std::uint8_t>(size >> 16));
    bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    bytes.push_back(static_cast<std::uint8_t>(size));
    bytes.insert(bytes.end(), body.begin(), body.end());
}

void PutComment(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.resize(bytes.size() + 4);
    PutLE32(&bytes[bytes.size() - 4], static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Our metadata blocks: one "riff" APPLICATION block for each instrument
// chunk a WAV would get, then the Vorbis comments.
std::vector<std::uint8_t> InstrumentBlocks(const TSampleDescription& held) {
    std::vector<std::uint8_t> blocks;
    const std::vector<std::uint8_t> chunks = InstrumentChunks(held);
    for (std::size_t at = 0; at + kChunkHeaderSize <= chunks.size();) {
        const std::uint32_t size = GetLE32(&chunks[at + 4]);
        std::vector<std::uint8_t> application = {'r', 'i', 'f', 'f'};
        application.insert(
            application.end(), chunks.begin() + static_cast<std::ptrdiff_t>(at),
            chunks.begin() + static_cast<std::ptrdiff_t>(at + kChunkHeaderSize + size));
        PutBlock(blocks, kApplication, application);
        at += kChunkHeaderSize + size + (size & 1u);
    }
    std::vector<std::string> comments;
    if (!held.name.empty()) comments.push_back("TITLE=" + held.name);
    if (held.loop) {
        comments.push_back("LOOPSTART=" + std::to_string(held.loop->begin));
        comments.push_back("LOOPLENGTH=" + std::to_string(held.loop->end - held.loop->begin));
    }
    std::vector<std::uint8_t> body;
    PutComment(body, "Kestrelle");
    body.resize(body.size() + 4);
    PutLE32(&body[body.size() - 4], static_cast<std::uint32_t>(comments.size()));
    for (const std::string& comment : comments) PutComment(body, comment);
    PutBlock(blocks, kVorbisComment, body);
    return blocks;
}

// Encodes the buffer's frames: 16-bit ones as they are, 8-bit ones as
// 16-bit values; a buffer that is a view of its file a piece at a time. A
// view whose file was cut short meanwhile fails the save (code 4), as the
// other writers' do (sampleio.h).
void Encode(TSndfileWriter& writer, TBigBuffer* buffer, const TSampleDescription& held,
            const std::string& name) {
    if (buffer == nullptr) return;
    std::vector<std::int16_t> values(kEncodeFrames * held.channels);
    THeldSamples samples(std::make_unique<TFramesOfBuffer>(*buffer, held.BytesPerFrame()),
                         held.bits, held.channels);
    try {
        while (const std::size_t got = samples.Read(values.data(), kEncodeFrames))
            writer.Write(values.data(), got);
    } catch (const TXFile& failure) {
        if (failure.code != kErrOpen) throw;
        throw TXFile(kErrWrite, name, kReasonSourceCut);
    }
}

// "fLaC" and the STREAMINFO block of a stream without frames: blocks of
// 4096 frames, frame sizes and signature unknown (0).
std::vector<std::uint8_t> EmptyStreamInfo(const TSampleDescription& held) {
    std::vector<std::uint8_t> bytes = {'f', 'L', 'a', 'C', 0, 0, 0, 34};
    bytes.resize(bytes.size() + 34, 0);
    std::uint8_t* info = &bytes[8];
    PutBE16(info, 4096);
    PutBE16(info + 2, 4096);
    // 20 bits of rate, 3 of channels less one, 5 of bits less one, and the
    // 36 bits of the frame count, all 0.
    const std::uint32_t packed =
        (held.rate & 0xFFFFFu) << 12 | (held.channels - 1u) << 9 | (held.bits - 1u) << 4;
    PutBE32(info + 10, packed);
    return bytes;
}

// The encoded stream's metadata, but for its comments and padding, with no
// block marked last; `frames` gets where its frames begin.
std::vector<std::uint8_t> EncodedMetadata(TSndfileWriter& writer, std::uint64_t& frames,
                                          const std::string& name) {
    std::vector<std::uint8_t> kept = {'f', 'L', 'a', 'C'};
    std::uint64_t at = 4;
    for (bool last = false; !last;) {
        std::array<std::uint8_t, kBlockHeaderSize> header{};
        writer.Read(at, header.data(), header.size());
        last = (header[0] & kLastBlock) != 0;
        const std::uint8_t type = header[0] & 0x7F;
        const std::uint32_t size = GetBE32(header.data()) & 0xFFFFFF;
        if (at + kBlockHeaderSize + size > writer.Size())
            throw TXFile(kErrWrite, name,
                         "libsndfile wrote a FLAC stream that cannot be read back");
        if (type != kVorbisComment && type != kPadding) {
            const std::size_t start = kept.size();
            kept.resize(start + kBlockHeaderSize + size);
            writer.Read(at, &kept[start], kBlockHeaderSize + size);
            kept[start] &= 0x7F;
        }
        at += kBlockHeaderSize + size;
    }
    frames = at;
    return kept;
}

}  // namespace

std::uint64_t FlacFrames(TInputFile& file, const TFlacLayout& layout, const std::string& name) {
    const TSndfileReader reader(file, FlacDecoderView(layout, file.Length()), name);
    return std::min(reader.Frames(), file.Length() * kMostFramesPerByte);
}

std::unique_ptr<TBigBuffer> LoadFlacData(std::unique_ptr<TInputFile> file,
                                         const TFlacLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames) {
    auto reader =
        std::make_unique<TSndfileReader>(*file, FlacDecoderView(layout, file->Length()), name);
    const std::uint64_t frames =
        std::min({reader->Frames(), file->Length() * kMostFramesPerByte, mostFrames});
    // 8-bit sound stays 8 bits where the load holds more.
    TNarrowTarget target = widest;
    if (layout.bits <= 8) target.bits = 8;
    return LoadDecoded(std::move(file), std::move(reader), frames, target, name, description);
}

TFLACFile::TFLACFile(const std::string& fileName, TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TFlacLayout layout = ReadFlacLayout(*file, name);
        outcome.notes = layout.notes;
        std::unique_ptr<TBigBuffer> loaded =
            LoadFlacData(std::move(file), layout, name, widest, description, mostFrames);
        const std::uint64_t got = loaded->Size() / description.BytesPerFrame();
        if (got < std::min(layout.totalFrames, mostFrames))
            outcome.notes.push_back("it holds " + std::to_string(got) + " of the " +
                                    std::to_string(layout.totalFrames) +
                                    " frames its STREAMINFO block declares");
        description.loop = layout.Loop(got);
        description.sustainLoop = layout.SustainLoop(got);
        description.volume = layout.Volume();
        description.name = layout.Name();
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TFLACFile::Save() {
    try {
        TSampleDescription held = description;
        const std::uint32_t frameBytes = std::max(1u, held.BytesPerFrame());
        const std::uint64_t frames = buffer != nullptr ? buffer->Size() / frameBytes : 0;
        held.loop = LoopWithin(held.loop, frames);
        held.sustainLoop = LoopWithin(held.sustainLoop, frames);
        TSndfileWriter writer(TDecoderContainer::kFlac, held.bits, held.channels, held.rate, name);
        Encode(writer, buffer, held, name);
        writer.Finish();

        // The encoder writes nothing at all for no frames: such a stream is
        // its STREAMINFO alone.
        std::uint64_t framesAt = writer.Size();
        std::vector<std::uint8_t> header =
            frames > 0 ? EncodedMetadata(writer, framesAt, name) : EmptyStreamInfo(held);
        const std::vector<std::uint8_t> ours = InstrumentBlocks(held);
        header.insert(header.end(), ours.begin(), ours.end());
        // The comments block is the last of ours, and of all.
        std::size_t lastBlock = header.size() - ours.size();
        for (std::size_t at = lastBlock; at < header.size();) {
            lastBlock = at;
            at += kBlockHeaderSize + (GetBE32(&header[at]) & 0xFFFFFF);
        }
        header[lastBlock] |= kLastBlock;

        const std::uint64_t length = header.size() + (writer.Size() - framesAt);
        TOutputFile out;
        if (!out.Create(name, length)) throw TXFile(kErrWrite, name, out.Reason());
        if (!out.Write(header.data(), header.size())) throw TXFile(kErrWrite, name, out.Reason());
        std::vector<std::uint8_t> piece(kCopyBytes);
        for (std::uint64_t at = framesAt; at < writer.Size();) {
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBytes, writer.Size() - at));
            writer.Read(at, piece.data(), step);
            if (!out.Write(piece.data(), step)) throw TXFile(kErrWrite, name, out.Reason());
            at += step;
        }
        if (!out.Commit()) throw TXFile(kErrWrite, name, out.Reason());
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
