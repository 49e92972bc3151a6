/*
 * Finds where the sound and its properties lie in an IFF 8SVX or 16SV file, and works out frames,
 * loop and volume from them. ReadSvxLayout walks the chunks once, takes the first of each kind it
 * knows and checks the result only after the walk, so the chunks may come in any order. The layout
 * keeps both the declared and the present size of BODY: the first places the channels, the second
 * limits the frames.
 */
#include "sound/formats/svxlayout.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "platform/readahead.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kFormHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
// "VHDR": one-shot and repeat samples, samples per cycle, the rate, the
// octaves, the compression and the volume.
constexpr std::size_t kVoiceHeaderSize = 20;
// "CHAN": 2 left, 4 right, 6 both.
constexpr std::uint32_t kStereo = 6;
// Texts longer than this are cut: no tracker shows more.
constexpr std::size_t kLongestText = 256;
// A compressed channel begins with a pad byte and the first value.
constexpr std::uint64_t kDeltaStart = 2;

bool HasId(const std::uint8_t* bytes, const char (&id)[5]) {
    return std::memcmp(bytes, id, 4) == 0;
}

// Ends the text at its first zero byte, or takes all `size` bytes when there is none.
std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
    return std::string(bytes, std::find(bytes, bytes + size, 0));
}

[[noreturn]] void NotSvx(const std::string& name, const std::string& reason) {
    throw TXFile(kErrNotFormat, name, reason);
}

}  // namespace

bool IsSvxHead(const std::uint8_t* head, std::size_t size) {
    // The size is tested first, so the form type at offset 8 is not read from a shorter head.
    return size >= kFormHeaderSize && HasId(head, "FORM") &&
           (HasId(head + 8, "8SVX") || HasId(head + 8, "16SV"));
}

std::uint64_t TSvxLayout::ChannelDistance() const {
    const std::uint64_t run = declaredBodySize / channels;
    // A 16-bit run is rounded down to whole samples: a stereo BODY of 10 bytes gives runs of 5, of
    // which 4 count, so the right channel starts at byte 4. A compressed run is counted in bytes
    // and stays as it is.
    return Compressed() ? run : run / BytesPerSample() * BytesPerSample();
}

std::uint64_t TSvxLayout::Frames() const {
    // The last channel's run is the one a cut file shortens.
    const std::uint64_t distance = ChannelDistance();
    const std::uint64_t lastStart = distance * (channels - 1);
    // For 8-bit stereo with 1000 bytes declared and 700 present, the right run starts at 500 and
    // has 200 bytes left, so 200 frames are held. If the file ends before that run starts, there
    // are none.
    const std::uint64_t lastRun =
        bodySize > lastStart ? std::min<std::uint64_t>(distance, bodySize - lastStart) : 0;
    // Each byte after the two at the start codes two samples: a run of 102 bytes gives 200 frames.
    const std::uint64_t held = Compressed()
                                   ? (lastRun > kDeltaStart ? 2 * (lastRun - kDeltaStart) : 0)
                                   : lastRun / BytesPerSample();
    // With one octave the counts in VHDR do not limit the frames, so sound after the loop is kept.
    // With more, they mark where the first octave ends: parts of 100 and 28 samples give 128
    // frames, however long BODY is.
    if (octaves <= 1) return held;
    return std::min<std::uint64_t>(held, std::uint64_t{oneShotSamples} + repeatSamples);
}

std::optional<TSampleLoop> TSvxLayout::Loop(std::uint64_t frames) const {
    if (repeatSamples == 0) return std::nullopt;
    // Added in 64 bits, since two 32-bit counts can pass the range of the loop's end; the sum is
    // then held to UINT32_MAX before the cast.
    const std::uint64_t end = std::uint64_t{oneShotSamples} + repeatSamples;
    return LoopWithin(
        TSampleLoop{oneShotSamples,
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX)),
                    TLoopKind::kForward},
        frames);
}

std::uint8_t TSvxLayout::Volume() const {
    // Adding 0x8000 rounds to the nearest step: 0x300 gives 1 where plain truncation would give 0.
    // A volume above 1.0 is held to full below.
    const std::uint64_t scaled = (std::uint64_t{volume} * kFullVolume + 0x8000) >> 16;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled, kFullVolume));
}

// One walk over the chunks behind the FORM header, in the shape of the
// AIFF walk; the FORM size is not consulted.
TSvxLayout ReadSvxLayout(TInputFile& file, const std::string& name) {
    TReadAhead reader(file);
    const std::uint8_t* form = reader.At(0, kFormHeaderSize);
    if (form == nullptr || !IsSvxHead(form, kFormHeaderSize))
        NotSvx(name, "no FORM header of type 8SVX or 16SV");

    TSvxLayout layout;
    layout.sixteenBit = HasId(form + 8, "16SV");
    const std::uint64_t length = file.Length();
    bool haveVoice = false, haveBody = false, haveChannels = false, haveName = false,
         haveAnnotation = false;
    std::uint64_t position = kFormHeaderSize;
    // The walk ends where no whole chunk header can be read. No pointer from At is used after a
    // further call of At.
    while (const std::uint8_t* header = reader.At(position, kChunkHeaderSize)) {
        const std::uint32_t size = GetBE32(&header[4]);
        const std::uint64_t body = position + kChunkHeaderSize;
        // Eight zero bytes would pass for an empty chunk. A run of them is skipped in one step of
        // whole headers, ending where single steps of 8 would: 20 zeros move the position by 16.
        if (size == 0 && GetBE32(header) == 0) {
            position += reader.ZerosAt(position) & ~std::uint64_t{kChunkHeaderSize - 1};
            continue;
        }
        const std::uint64_t there = length > body ? length - body : 0;
        // What can be read of a text: no more than the chunk declares, the file holds or the limit
        // allows.
        const std::size_t present =
            static_cast<std::size_t>(std::min<std::uint64_t>({size, there, kLongestText}));
        if (!haveVoice && HasId(header, "VHDR")) {
            // A longer chunk is accepted; its extra bytes are passed over with the rest of the
            // chunk.
            if (size < kVoiceHeaderSize) NotSvx(name, "its 'VHDR' chunk is shorter than 20 bytes");
            const std::uint8_t* voice = reader.At(body, kVoiceHeaderSize);
            if (voice == nullptr) NotSvx(name, "the file ends inside its 'VHDR' chunk");
            layout.oneShotSamples = GetBE32(voice);
            layout.repeatSamples = GetBE32(voice + 4);
            layout.rate = GetBE16(voice + 12);
            layout.octaves = voice[14];
            layout.compression = voice[15];
            layout.volume = GetBE32(voice + 16);
            haveVoice = true;
        } else if (!haveBody && HasId(header, "BODY")) {
            layout.bodyOffset = body;
            layout.declaredBodySize = size;
            // A declared size beyond the end of the file is cut to what is
            // there.
            layout.bodySize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, there));
            haveBody = true;
        } else if (!haveChannels && HasId(header, "CHAN") && present >= 4) {
            // Any value but 6 loads as mono, so `channels` is 1 or 2 and ChannelDistance can
            // divide by it.
            if (const std::uint8_t* channels = reader.At(body, 4))
                layout.channels = GetBE32(channels) == kStereo ? 2 : 1;
            haveChannels = true;
        } else if (!haveName && HasId(header, "NAME")) {
            if (const std::uint8_t* text = reader.At(body, present))
                layout.name = TextOf(text, present);
            haveName = true;
        } else if (!haveAnnotation && HasId(header, "ANNO")) {
            if (const std::uint8_t* text = reader.At(body, present))
                layout.annotation = TextOf(text, present);
            haveAnnotation = true;
        }
        // Goes by the declared size plus the pad byte: a chunk with its body at 48 and size 5 is
        // followed by one at 54. In 64 bits the sum does not wrap, and a size past the file's end
        // just ends the walk.
        position = body + size + (size & 1u);
    }

    if (!haveVoice) NotSvx(name, "no 'VHDR' chunk");
    if (!haveBody) NotSvx(name, "no 'BODY' chunk");
    if (layout.rate == 0) NotSvx(name, "its 'VHDR' chunk gives a rate of 0");
    // 16SV has no compressed form; 8SVX knows Fibonacci delta and an
    // exponential delta that no writer is known to use.
    if (layout.compression > 1 || (layout.compression == 1 && layout.sixteenBit))
        throw TXFile(kErrUnreadable, name);
    // The notes from here on do not fail the load; Frames makes the cuts they tell of.
    if (layout.octaves > 1)
        layout.notes.push_back("it holds " + std::to_string(layout.octaves) +
                               " octaves of the sound; the first was taken");
    if (layout.bodySize < layout.declaredBodySize)
        layout.notes.push_back("its 'BODY' chunk is cut short: " + std::to_string(layout.bodySize) +
                               " of " + std::to_string(layout.declaredBodySize) + " bytes");
    return layout;
}
