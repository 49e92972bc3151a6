#include "sound/formats/wavelayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/endian.h"
#include "platform/readahead.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kRecordSize = TPCMWaveFormat::kRecordSize;

// The extensible form's subformat GUID begins 24 bytes into the chunk body;
// its first two bytes are the tag of the format it stands for.
constexpr std::size_t kSubformatAt = 24;
// After the 16-byte record and cbSize: wSamplesPerBlock of the block-coded
// kinds (and of the extensible form with such a subformat).
constexpr std::size_t kSamplesPerBlockAt = 18;

// The tag that says how the data are coded: the subformat's, for the
// extensible form.
std::uint16_t CodingTag(const TWaveLayout& layout) {
    return layout.format.wFormatTag == wave_tag::kExtensible ? layout.subformat
                                                             : layout.format.wFormatTag;
}

bool HasId(const std::uint8_t* bytes, const char (&id)[5]) {
    return std::memcmp(bytes, id, 4) == 0;
}

void PutId(std::uint8_t* bytes, const char (&id)[5]) { std::memcpy(bytes, id, 4); }

// None of the instrument chunks needs more than a few hundred bytes.
constexpr std::uint64_t kLongestInstrumentChunk = 4096;

// No format needs more than a few dozen bytes of "fmt " chunk.
constexpr std::uint32_t kLargestFormat = 1024;

void PutChunkHeader(std::vector<std::uint8_t>& bytes, const char (&id)[5], std::uint32_t size,
                    bool bigEndian) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kChunkHeaderSize);
    PutId(&bytes[at], id);
    (bigEndian ? PutBE32 : PutLE32)(&bytes[at + 4], size);
}

void Swap(std::uint8_t* bytes, std::size_t width) { std::reverse(bytes, bytes + width); }

// The fields of a RIFX instrument chunk in the byte order of RIFF, for the
// one reader of them: "smpl" is all 32-bit words; "xtra" a 32-bit word, then
// 16-bit ones; the texts of "LIST" keep their bytes, its subchunks' sizes are
// turned. "inst" is bytes alone.
void MakeLittleEndian(const char (&id)[5], std::uint8_t* body, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(id);
    if (HasId(bytes, "smpl")) {
        for (std::size_t at = 0; at + 4 <= size; at += 4) Swap(body + at, 4);
    } else if (HasId(bytes, "xtra")) {
        if (size >= 4) Swap(body, 4);
        for (std::size_t at = 4; at + 2 <= size && at < 12; at += 2) Swap(body + at, 2);
    } else if (HasId(bytes, "LIST")) {
        for (std::size_t at = 4; at + kChunkHeaderSize <= size;) {
            const std::uint32_t length = GetBE32(body + at + 4);
            Swap(body + at + 4, 4);
            at += kChunkHeaderSize + std::uint64_t{length} + (length & 1u);
        }
    }
}

}  // namespace

// One walk over the chunks behind the RIFF header: read an 8-byte header (a
// short read is the end of the file), act on "fmt " and "data", skip anything
// else by its size rounded up to even. Real files are messier than the
// format: 18- and 40-byte "fmt " chunks, "fact" and LIST/INFO chunks before or
// after "data", odd data sizes without their pad byte, and RIFF sizes that are
// simply wrong, so the RIFF size field is not consulted at all. The headers
// are read through a buffer: a file of millions of tiny chunks is refused in
// the time it takes to read it.
TWaveLayout ReadWaveLayout(TInputFile& file, const std::string& name) {
    TReadAhead reader(file);
    const std::uint8_t* riff = reader.At(0, kRiffHeaderSize);
    if (riff == nullptr || (!HasId(&riff[0], "RIFF") && !HasId(&riff[0], "RIFX")))
        throw TXFile(kErrNotWave, name, "no RIFF header");
    // Other RIFF forms (AVI, RMID, ACON, WEBP) share the header; the form
    // tells the user what the file is instead.
    if (!HasId(&riff[8], "WAVE"))
        throw TXFile(kErrNotWave, name,
                     "a RIFF file of form '" + std::string(riff + 8, riff + 12) + "', not WAVE");

    TWaveLayout layout;
    layout.bigEndian = HasId(&riff[0], "RIFX");
    const auto get16 = layout.bigEndian ? GetBE16 : GetLE16;
    const auto get32 = layout.bigEndian ? GetBE32 : GetLE32;
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t position = kRiffHeaderSize;
    // `header` stays valid only until the reader is asked for anything else.
    while (const std::uint8_t* header = reader.At(position, kChunkHeaderSize)) {
        const std::uint32_t size = get32(&header[4]);
        const std::uint64_t body = position + kChunkHeaderSize;
        // A header of zeros is a nameless chunk of size 0. A zero-filled
        // stretch of a file is a run of them, passed over in one step to the
        // first header that is not all zeros.
        if (size == 0 && GetLE32(header) == 0) {
            position += reader.ZerosAt(position) & ~std::uint64_t{kChunkHeaderSize - 1};
            continue;
        }
        if (IsInstrumentChunk(header)) {
            // Each is taken as it is met, so that however many there are
            // (LIST chunks of every kind before the one with a name), none
            // is passed over. A chunk cut short by the end of the file gives
            // what it holds; a longer one than any of these needs (a LIST of
            // many texts) is read as far as kLongestInstrumentChunk.
            const char id[5] = {static_cast<char>(header[0]), static_cast<char>(header[1]),
                                static_cast<char>(header[2]), static_cast<char>(header[3]), 0};
            const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(
                {size, kLongestInstrumentChunk, file.Length() > body ? file.Length() - body : 0}));
            if (const std::uint8_t* bytes = reader.At(body, held)) {
                if (layout.bigEndian) {
                    // A RIFX file's fields turned little-endian first.
                    std::array<std::uint8_t, kLongestInstrumentChunk> copy;
                    std::copy(bytes, bytes + held, copy.begin());
                    MakeLittleEndian(id, copy.data(), held);
                    layout.instrument.Take(id, copy.data(), held);
                } else {
                    layout.instrument.Take(id, bytes, held);
                }
            }
        } else if (haveFormat && !haveData && !layout.hasFact && size >= 4 &&
                   HasId(header, "fact")) {
            if (const std::uint8_t* frames = reader.At(body, 4)) {
                layout.hasFact = true;
                layout.factFrames = get32(frames);
            }
        } else if (!haveFormat && HasId(header, "fmt ")) {
            // Only the first "fmt " chunk counts: a second one is skipped like
            // any unknown chunk. Longer chunks (cbSize, the extensible form)
            // begin with the same 16 bytes; of the rest only the extensible
            // subformat and the frames per block are kept.
            constexpr std::size_t kWithSubformat = kSubformatAt + 2;
            const std::size_t wanted = std::min<std::size_t>(size, kWithSubformat);
            if (size < kRecordSize)
                throw TXFile(kErrNotWave, name, "'fmt ' chunk shorter than 16 bytes");
            const std::uint8_t* record = reader.At(body, wanted);
            if (record == nullptr)
                throw TXFile(kErrNotWave, name, "the file ends inside its 'fmt ' chunk");
            layout.format = TPCMWaveFormat::FromBytes(record, layout.bigEndian);
            layout.formatOffset = body;
            layout.formatSize = size;
            if (layout.format.wFormatTag == wave_tag::kExtensible && wanted == kWithSubformat)
                layout.subformat = get16(&record[kSubformatAt]);
            const std::uint16_t coding = CodingTag(layout);
            if (wanted >= kSamplesPerBlockAt + 2 &&
                (coding == wave_tag::kMSADPCM || coding == wave_tag::kIMAADPCM ||
                 coding == wave_tag::kGSM610))
                layout.framesPerBlock = get16(&record[kSamplesPerBlockAt]);
            haveFormat = true;
        } else if (haveFormat && !haveData && HasId(header, "data")) {
            // A declared size beyond the end of the file (a truncated copy,
            // or 0xFFFFFFFF from a streaming writer) is cut to the bytes that
            // are there, so the buffer never holds anything the file lacks.
            const std::uint64_t present = file.Length() > body ? file.Length() - body : 0;
            layout.dataOffset = body;
            layout.declaredSize = size;
            layout.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, present));
            haveData = true;
        }
        // A "data" chunk before "fmt " cannot be interpreted yet and is passed
        // over like any unknown chunk. The walk goes on after "data": loop
        // points and names are often written behind the sound.
        position = body + size + (size & 1u);
    }
    if (!haveData)
        throw TXFile(kErrNotWave, name,
                     haveFormat ? "no 'data' chunk after 'fmt '" : "no 'fmt ' chunk");
    return layout;
}

TDecoderView DecoderView(TInputFile& file, const TWaveLayout& layout, const std::string& name) {
    if (layout.formatSize > kLargestFormat) throw TXFile(kErrUnreadable, name);
    TDecoderView view;
    std::vector<std::uint8_t>& bytes = view.header;
    const std::uint32_t formatPad = layout.formatSize & 1u;
    const std::uint32_t factSize = layout.hasFact ? kChunkHeaderSize + 4 : 0;
    const bool big = layout.bigEndian;
    bytes.resize(kRiffHeaderSize);
    PutId(&bytes[0], big ? "RIFX" : "RIFF");
    (big ? PutBE32 : PutLE32)(&bytes[4], 4 + kChunkHeaderSize + layout.formatSize + formatPad +
                                             factSize + kChunkHeaderSize + layout.dataSize);
    PutId(&bytes[8], "WAVE");
    PutChunkHeader(bytes, "fmt ", layout.formatSize, big);
    const std::size_t body = bytes.size();
    bytes.resize(body + layout.formatSize + formatPad, 0);
    if (!file.Seek(layout.formatOffset) ||
        file.Read(&bytes[body], layout.formatSize) != layout.formatSize)
        throw TXFile(kErrOpen, name, ShortReadReason(file));
    if (layout.hasFact) {
        PutChunkHeader(bytes, "fact", 4, big);
        bytes.resize(bytes.size() + 4);
        (big ? PutBE32 : PutLE32)(&bytes[bytes.size() - 4], layout.factFrames);
    }
    PutChunkHeader(bytes, "data", layout.dataSize, big);
    view.dataOffset = layout.dataOffset;
    view.dataSize = layout.dataSize;
    return view;
}

std::uint64_t DecodedFrames(std::uint64_t decoderFrames, const TWaveLayout& layout,
                            std::uint64_t fileLength) {
    std::uint64_t frames = std::min(decoderFrames, fileLength * kMostFramesPerByte);
    // Kinds of one sample per unit (PCM, float, A-law, µ-law) have no padding:
    // a "fact" chunk adds nothing there, and writers are known to leave it
    // wrong. A count of 0 is taken for one that was never filled in.
    if (wave_tag::IsBlockCoded(CodingTag(layout)) && layout.hasFact && layout.factFrames > 0)
        frames = std::min<std::uint64_t>(frames, layout.factFrames);
    // A block the file holds only part of is decoded from whatever the
    // decoder's buffer held before: the sound ends with the last whole block.
    // (sox also keeps what a cut IMA ADPCM block holds whole, the sample in
    // its header and each group of eight after that: a frame or a few more.)
    if (layout.framesPerBlock > 0 && layout.format.nBlockAlign > 0) {
        const std::uint64_t blocks = layout.dataSize / layout.format.nBlockAlign;
        frames = std::min<std::uint64_t>(frames, blocks * layout.framesPerBlock);
    }
    return frames;
}
