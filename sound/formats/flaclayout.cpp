#include "sound/formats/flaclayout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/endian.h"
#include "platform/readahead.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kMarkerSize = 4;
constexpr std::size_t kBlockHeaderSize = 4;
constexpr std::size_t kStreamInfoSize = 34;
constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kApplication = 2;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::size_t kId3HeaderSize = 10;
// A RIFF chunk's header inside a "riff" block.
constexpr std::size_t kChunkHeaderSize = 8;

bool HasMarker(const std::uint8_t* bytes) { return std::memcmp(bytes, "fLaC", 4) == 0; }

// A comment's value when its key (ASCII, any case) is `key`.
std::optional<std::string> CommentValue(const std::uint8_t* text, std::size_t size,
                                        const char* key) {
    const std::size_t length = std::strlen(key);
    if (size <= length || text[length] != '=') return std::nullopt;
    for (std::size_t i = 0; i < length; ++i)
        if (std::toupper(text[i]) != key[i]) return std::nullopt;
    return std::string(text + length + 1, text + size);
}

// A whole number of frames, or none for anything else.
std::optional<std::uint32_t> FramesOf(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The comments of a VORBIS_COMMENT body: a vendor string, a count, then
// that many strings, every length little-endian. A comment the body does
// not hold whole ends the reading.
void ReadComments(const std::uint8_t* body, std::size_t size, TFlacLayout& layout) {
    if (size < 4) return;
    std::uint64_t at = 4 + std::uint64_t{GetLE32(body)};
    if (at + 4 > size) return;
    layout.vendor.assign(body + 4, body + at);
    const std::uint32_t count = GetLE32(body + at);
    at += 4;
    for (std::uint32_t i = 0; i < count && at + 4 <= size; ++i) {
        const std::uint32_t length = GetLE32(body + at);
        at += 4;
        if (length > size - at) break;
        const std::uint8_t* text = body + at;
        if (auto value = CommentValue(text, length, "TITLE"))
            layout.title = value->substr(0, value->find('\0'));  // a name ends at a zero
        else if (auto start = CommentValue(text, length, "LOOPSTART"))
            layout.loopStart = FramesOf(*start);
        else if (auto loopLength = CommentValue(text, length, "LOOPLENGTH"))
            layout.loopLength = FramesOf(*loopLength);
        at += length;
    }
}

// Where the first frame begins at or after `from`: its sync code, 14 ones
// and a zero bit, then a reserved zero and the blocking bit (0xFFF8 or
// 0xFFF9); the end of the file when there is none.
std::uint64_t NextFrame(TReadAhead& reader, std::uint64_t from, std::uint64_t length) {
    constexpr std::size_t kStep = 4096;
    for (std::uint64_t at = from; at + 1 < length; at += kStep - 1) {
        const std::size_t span =
            static_cast<std::size_t>(std::min<std::uint64_t>(kStep, length - at));
        const std::uint8_t* bytes = reader.At(at, span);
        if (bytes == nullptr) break;
        for (std::size_t i = 0; i + 1 < span; ++i)
            if (bytes[i] == 0xFF && (bytes[i + 1] & 0xFE) == 0xF8) return at + i;
    }
    return length;
}

[[noreturn]] void NotFlac(const std::string& name, const std::string& reason) {
    throw TXFile(kErrNotFormat, name, reason);
}

}  // namespace

std::uint64_t Id3TagSize(const std::uint8_t* head, std::size_t size) {
    if (size < kId3HeaderSize || std::memcmp(head, "ID3", 3) != 0) return 0;
    // Four bytes of seven bits each, then a footer of ten more when flagged.
    std::uint64_t length = 0;
    for (int i = 6; i < 10; ++i) length = length << 7 | (head[i] & 0x7Fu);
    const bool footer = (head[5] & 0x10) != 0;
    return kId3HeaderSize + length + (footer ? kId3HeaderSize : 0);
}

bool IsFlacHead(const std::uint8_t* head, std::size_t size) {
    if (size >= kMarkerSize && HasMarker(head)) return true;
    // Behind an ID3v2 tag: only when the tag ends within what was given.
    const std::uint64_t tag = Id3TagSize(head, size);
    return tag > 0 && tag + kMarkerSize <= size && HasMarker(head + tag);
}

TDecoderView FlacDecoderView(const TFlacLayout& layout, std::uint64_t fileLength) {
    TDecoderView view;
    view.container = TDecoderContainer::kFlac;
    view.header.resize(kMarkerSize + kBlockHeaderSize + kStreamInfoSize);
    std::memcpy(view.header.data(), "fLaC", kMarkerSize);
    PutBE32(&view.header[kMarkerSize],
            std::uint32_t{kLastBlock | kStreamInfo} << 24 | kStreamInfoSize);
    std::copy(layout.streamInfo.begin(), layout.streamInfo.end(),
              view.header.begin() + kMarkerSize + kBlockHeaderSize);
    view.dataOffset = layout.framesOffset;
    view.dataSize = fileLength - layout.framesOffset;
    return view;
}

std::optional<TSampleLoop> TFlacLayout::Loop(std::uint64_t frames) const {
    if (hasRiffChunks) return LoopWithin(instrument.loop, frames);
    if (!loopStart || !loopLength || *loopLength == 0) return std::nullopt;
    const std::uint64_t end = std::uint64_t{*loopStart} + *loopLength;
    return LoopWithin(
        TSampleLoop{*loopStart,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX)),
                    TLoopKind::kForward},
        frames);
}

// One walk over the metadata blocks: a 4-byte header (the last-block flag
// and type, a 24-bit big-endian length), then the body. A block that claims
// more bytes than the file holds ends the walk with a note; so does a walk
// that never meets the last-block flag before the file ends.
TFlacLayout ReadFlacLayout(TInputFile& file, const std::string& name) {
    TReadAhead reader(file);
    TFlacLayout layout;
    if (const std::uint8_t* id3 = reader.At(0, kId3HeaderSize))
        layout.streamOffset = Id3TagSize(id3, kId3HeaderSize);
    const std::uint8_t* marker = reader.At(layout.streamOffset, kMarkerSize);
    if (marker == nullptr || !HasMarker(marker)) NotFlac(name, "no 'fLaC' marker");

    const std::uint64_t length = file.Length();
    bool haveInfo = false, haveComments = false;
    std::uint64_t position = layout.streamOffset + kMarkerSize;
    for (bool last = false; !last;) {
        const std::uint8_t* header = reader.At(position, kBlockHeaderSize);
        if (header == nullptr) {
            layout.notes.push_back("its metadata end before their last block");
            position = length;
            break;
        }
        last = (header[0] & kLastBlock) != 0;
        const std::uint8_t type = header[0] & 0x7F;
        const std::uint32_t size = GetBE32(header) & 0xFFFFFF;
        const std::uint64_t body = position + kBlockHeaderSize;
        if (body + size > length) {
            // The frames are found by their sync code instead.
            layout.notes.push_back("a metadata block claims more bytes than the file holds");
            position = NextFrame(reader, body, length);
            break;
        }
        const std::size_t readable = std::min<std::size_t>(size, TReadAhead::kCapacity);
        if (type == kStreamInfo && !haveInfo) {
            if (size < kStreamInfoSize) NotFlac(name, "its STREAMINFO block is too short");
            const std::uint8_t* info = reader.At(body, kStreamInfoSize);
            if (info == nullptr) NotFlac(name, "the file ends inside its STREAMINFO block");
            // 20 bits of rate, 3 of channels less one, 5 of bits less one,
            // 36 of frames.
            const std::uint64_t packed =
                (std::uint64_t{GetBE32(info + 10)} << 32) | GetBE32(info + 14);
            layout.rate = static_cast<std::uint32_t>(packed >> 44);
            layout.channels = static_cast<unsigned>((packed >> 41) & 0x7) + 1;
            layout.bits = static_cast<unsigned>((packed >> 36) & 0x1F) + 1;
            layout.totalFrames = packed & 0xFFFFFFFFFull;
            std::copy(info, info + kStreamInfoSize, layout.streamInfo.begin());
            haveInfo = true;
        } else if (type == kApplication && size >= 4 + kChunkHeaderSize) {
            const std::uint8_t* application = reader.At(body, readable);
            if (application != nullptr && std::memcmp(application, "riff", 4) == 0) {
                const std::uint8_t* chunk = application + 4;
                const std::uint32_t chunkSize = GetLE32(chunk + 4);
                const std::size_t held =
                    std::min<std::size_t>(chunkSize, readable - 4 - kChunkHeaderSize);
                const char id[5] = {static_cast<char>(chunk[0]), static_cast<char>(chunk[1]),
                                    static_cast<char>(chunk[2]), static_cast<char>(chunk[3]), 0};
                if (IsInstrumentChunk(chunk)) {
                    layout.instrument.Take(id, chunk + kChunkHeaderSize, held);
                    layout.hasRiffChunks = true;
                }
            }
        } else if (type == kVorbisComment && !haveComments) {
            if (const std::uint8_t* comments = reader.At(body, readable))
                ReadComments(comments, readable, layout);
            haveComments = true;
        } else if (type == 0x7F) {
            NotFlac(name, "a metadata block of the reserved type 127");
        }
        position = body + size;
    }
    layout.framesOffset = std::min(position, length);
    if (!haveInfo) NotFlac(name, "no STREAMINFO block");
    if (layout.rate == 0) NotFlac(name, "its STREAMINFO block gives a rate of 0");
    return layout;
}
