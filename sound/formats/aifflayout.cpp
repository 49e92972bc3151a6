#include "sound/formats/aifflayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/endian.h"
#include "platform/readahead.h"
#include "sound/formats/extended80.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kFormHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

// "COMM": channels, frames, sample size, the 80-bit rate; AIFF-C adds the
// compression type (and a name, which nobody needs).
constexpr std::size_t kCommonSize = 18;
constexpr std::size_t kCommonSizeAifc = kCommonSize + 4;
constexpr std::size_t kRateAt = 8;
// "SSND": an offset to the first sample and a block size, then the sound.
constexpr std::size_t kSoundHeaderSize = 8;
// "INST": six bytes of notes and velocities, the gain, then two loops of
// three 16-bit fields.
constexpr std::size_t kInstrumentSize = 20;
constexpr std::size_t kGainAt = 6;
constexpr std::size_t kSustainLoopAt = 8;
constexpr std::size_t kReleaseLoopAt = 14;
// A name longer than this is cut: no tracker shows more.
constexpr std::size_t kLongestName = 256;

bool HasId(const std::uint8_t* bytes, const char (&id)[5]) {
    return std::memcmp(bytes, id, 4) == 0;
}

TAiffLoop LoopAt(const std::uint8_t* bytes) {
    return {GetBE16(bytes), GetBE16(bytes + 2), GetBE16(bytes + 4)};
}

TAiffCoding CodingOf(const std::array<std::uint8_t, 4>& type) {
    const auto is = [&](const char(&id)[5]) { return HasId(type.data(), id); };
    if (is("NONE") || is("twos") || is("in24") || is("in32")) return TAiffCoding::kBigEndian;
    if (is("sowt") || is("23ni")) return TAiffCoding::kLittleEndian;
    if (is("raw ")) return TAiffCoding::kUnsigned8;
    if (is("fl32") || is("FL32") || is("fl64") || is("FL64")) return TAiffCoding::kFloat;
    return TAiffCoding::kCodec;
}

// The markers of a "MARK" body: a count, then for each an id, a position
// and a Pascal string padded to an even length. Markers the body does not
// hold whole are not taken.
void ReadMarkers(const std::uint8_t* body, std::size_t size, TAiffLayout& layout) {
    if (size < 2) return;
    const unsigned count = GetBE16(body);
    std::size_t at = 2;
    for (unsigned i = 0; i < count && at + 7 <= size; ++i) {
        layout.markers.push_back({GetBE16(body + at), GetBE32(body + at + 2)});
        const std::size_t text = 1u + body[at + 6];
        at += 6 + text + (text & 1u);
    }
    if (layout.markers.size() < count)
        layout.notes.push_back("its 'MARK' chunk holds " + std::to_string(layout.markers.size()) +
                               " of the " + std::to_string(count) + " markers it counts");
}

std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
    return std::string(bytes, std::find(bytes, bytes + size, 0));
}

[[noreturn]] void NotAiff(const std::string& name, const std::string& reason) {
    throw TXFile(kErrNotFormat, name, reason);
}

// The rate as a whole number of frames a second; the reason it is none.
std::uint32_t WholeRate(double rate, const std::string& name) {
    if (std::isnan(rate)) NotAiff(name, "the rate in its 'COMM' chunk is not a number");
    if (std::isinf(rate)) NotAiff(name, "the rate in its 'COMM' chunk is infinite");
    const double rounded = std::round(rate);
    if (rounded < 1) NotAiff(name, "the rate in its 'COMM' chunk is 0 or less");
    if (rounded > UINT32_MAX) NotAiff(name, "the rate in its 'COMM' chunk is beyond 4 GHz");
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace

bool IsAiffHead(const std::uint8_t* head, std::size_t size) {
    return size >= kFormHeaderSize && HasId(head, "FORM") &&
           (HasId(head + 8, "AIFF") || HasId(head + 8, "AIFC"));
}

unsigned TAiffLayout::BytesPerSample() const {
    if (coding == TAiffCoding::kFloat)
        return HasId(compression.data(), "fl64") || HasId(compression.data(), "FL64") ? 8 : 4;
    // Sizes that are no whole number of bytes stand left-justified in the
    // next whole one.
    return (bits + 7u) / 8u;
}

std::uint64_t TAiffLayout::Frames() const {
    const std::uint64_t frameBytes = std::uint64_t{BytesPerSample()} * channels;
    if (frameBytes == 0) return 0;
    return std::min<std::uint64_t>(declaredFrames, dataSize / frameBytes);
}

std::optional<std::uint32_t> TAiffLayout::MarkerPosition(std::uint16_t id) const {
    for (const TMarker& marker : markers)
        if (marker.id == id) return marker.position;
    return std::nullopt;
}

TAiffLayout::TLoops TAiffLayout::Loops(std::uint64_t frames,
                                       std::vector<std::string>* loopNotes) const {
    // A marker stands before its frame, so the end marker's position is the
    // frame after the loop, as ours is. Play modes beyond the two known ones
    // are taken for forward.
    const auto loopOf = [&](const TAiffLoop& loop) -> std::optional<TSampleLoop> {
        if (loop.playMode == 0) return std::nullopt;
        const auto begin = MarkerPosition(loop.beginMarker);
        const auto end = MarkerPosition(loop.endMarker);
        if (!begin || !end) {
            if (loopNotes != nullptr)
                loopNotes->push_back("its loop names a marker that its 'MARK' chunk does not hold");
            return std::nullopt;
        }
        const TLoopKind kind = loop.playMode == 2 ? TLoopKind::kPingPong : TLoopKind::kForward;
        return LoopWithin(TSampleLoop{*begin, *end, kind}, frames);
    };
    TLoops loops{loopOf(releaseLoop), loopOf(sustainLoop)};
    if (!loops.loop) std::swap(loops.loop, loops.sustainLoop);
    return loops;
}

// One walk over the chunks behind the FORM header, in the shape of the WAV
// walk: read an 8-byte header (a short read is the end of the file), note
// the chunks it knows, skip the rest by their size rounded up to even. The
// FORM size is not consulted: like RIFF sizes it is often wrong, and a chunk
// appended after the FORM (an ID3 tag) is passed over like any other.
TAiffLayout ReadAiffLayout(TInputFile& file, const std::string& name) {
    TReadAhead reader(file);
    const std::uint8_t* form = reader.At(0, kFormHeaderSize);
    if (form == nullptr || !IsAiffHead(form, kFormHeaderSize))
        NotAiff(name, "no FORM header of type AIFF or AIFC");

    TAiffLayout layout;
    layout.compressedForm = HasId(form + 8, "AIFC");
    std::memcpy(layout.compression.data(), "NONE", 4);
    const std::uint64_t length = file.Length();
    bool haveCommon = false, haveSound = false, haveMarkers = false, haveInstrument = false,
         haveName = false;
    std::uint64_t position = kFormHeaderSize;
    while (const std::uint8_t* header = reader.At(position, kChunkHeaderSize)) {
        const std::uint32_t size = GetBE32(&header[4]);
        const std::uint64_t body = position + kChunkHeaderSize;
        // A stretch of zeros is a run of nameless empty chunks, passed over
        // in one step.
        if (size == 0 && GetBE32(header) == 0) {
            position += reader.ZerosAt(position) & ~std::uint64_t{kChunkHeaderSize - 1};
            continue;
        }
        // What the file holds of the body, which may be less than its size.
        const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(
            {size, length > body ? length - body : 0, TReadAhead::kCapacity}));
        if (!haveCommon && HasId(header, "COMM")) {
            const std::size_t needed = layout.compressedForm ? kCommonSizeAifc : kCommonSize;
            if (size < needed)
                NotAiff(name,
                        "its 'COMM' chunk is shorter than " + std::to_string(needed) + " bytes");
            const std::uint8_t* common = reader.At(body, needed);
            if (common == nullptr) NotAiff(name, "the file ends inside its 'COMM' chunk");
            layout.channels = GetBE16(common);
            layout.declaredFrames = GetBE32(common + 2);
            layout.bits = GetBE16(common + 6);
            layout.rate = ReadExtended80(common + kRateAt);
            if (layout.compressedForm)
                std::memcpy(layout.compression.data(), common + kCommonSize, 4);
            layout.commOffset = body;
            layout.commSize = size;
            haveCommon = true;
        } else if (!haveSound && HasId(header, "SSND")) {
            const std::uint8_t* sound = reader.At(body, kSoundHeaderSize);
            // A cut header is a chunk without sound.
            const std::uint32_t offset = sound != nullptr ? GetBE32(sound) : 0;
            const std::uint64_t skipped = kSoundHeaderSize + std::uint64_t{offset};
            layout.dataOffset = body + skipped;
            layout.declaredSize = size > skipped ? static_cast<std::uint32_t>(size - skipped) : 0;
            // A declared size beyond the end of the file (a cut copy, or
            // 0xFFFFFFFF from a streaming writer) is cut to what is there.
            const std::uint64_t there = length > layout.dataOffset ? length - layout.dataOffset : 0;
            layout.dataSize =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.declaredSize, there));
            haveSound = true;
        } else if (!haveMarkers && HasId(header, "MARK")) {
            if (const std::uint8_t* markers = reader.At(body, present))
                ReadMarkers(markers, present, layout);
            haveMarkers = true;
        } else if (!haveInstrument && HasId(header, "INST") && present >= kInstrumentSize) {
            if (const std::uint8_t* instrument = reader.At(body, kInstrumentSize)) {
                layout.gain = static_cast<std::int16_t>(GetBE16(instrument + kGainAt));
                layout.sustainLoop = LoopAt(instrument + kSustainLoopAt);
                layout.releaseLoop = LoopAt(instrument + kReleaseLoopAt);
                haveInstrument = true;
            }
        } else if (!haveName && HasId(header, "NAME")) {
            const std::size_t wanted = std::min(present, kLongestName);
            if (const std::uint8_t* text = reader.At(body, wanted))
                layout.name = TextOf(text, wanted);
            haveName = true;
        }
        position = body + size + (size & 1u);
    }

    if (!haveCommon) NotAiff(name, "no 'COMM' chunk");
    if (layout.channels == 0) NotAiff(name, "its 'COMM' chunk gives no channels");
    layout.wholeRate = WholeRate(layout.rate, name);
    layout.coding = CodingOf(layout.compression);
    if (layout.coding != TAiffCoding::kCodec && layout.coding != TAiffCoding::kFloat &&
        (layout.bits == 0 || layout.bits > 32))
        throw TXFile(kErrUnreadable, name);
    if (layout.coding == TAiffCoding::kUnsigned8 && layout.bits > 8)
        throw TXFile(kErrUnreadable, name);
    if (!haveSound && layout.declaredFrames > 0) NotAiff(name, "no 'SSND' chunk");
    if (layout.coding != TAiffCoding::kCodec && layout.Frames() < layout.declaredFrames)
        layout.notes.push_back("it holds " + std::to_string(layout.Frames()) + " of the " +
                               std::to_string(layout.declaredFrames) +
                               " frames its 'COMM' chunk declares");
    return layout;
}
