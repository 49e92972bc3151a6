/*
 * Lists the samples of a FastTracker 2 module by walking the file from front to back. ReadXM
 * carries one position, `at`, over the header, the patterns, and each instrument's header, sample
 * headers and data, adding up the sizes the file states, because each part is found only from the
 * end of the one before. ParseSampleHeader takes the raw fields of a sample, and Slot turns them
 * into a listing entry and the place of its data. Where a size is too small or the file ends, the
 * walk stops and returns what it has listed, with a note; an older version throws.
 */
#include "sound/modules/xm.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/endian.h"
#include "sound/codecs/modplugadpcm.h"
#include "sound/modules/storedmodule.h"
#include "sound/sample/errors.h"

namespace {

constexpr char kIdText[] = "Extended Module:";  // then a blank; any case
// sizeof counts the closing zero byte too, so without it this is 16.
constexpr std::size_t kIdLength = sizeof kIdText - 1;

// Within a pattern's header.
constexpr std::size_t kPatternHeaderRead = 9;
constexpr std::size_t kPackedSizeAt = 7;

// Within an instrument's header.
constexpr std::size_t kInstrumentNameAt = 4;
constexpr std::size_t kInstrumentNameWidth = 22;
constexpr std::size_t kSampleCountAt = 27;
constexpr std::size_t kInstrumentFixedSize = 29;  // the fields up to the sample count

// A sample header. FastTracker reads 40 bytes for each, whatever the
// instrument's sample header size says, and so does this reader.
constexpr std::size_t kSampleHeaderSize = 40;
constexpr std::size_t kLengthAt = 0;  // bytes
constexpr std::size_t kLoopStartAt = 4;
constexpr std::size_t kLoopLengthAt = 8;
constexpr std::size_t kVolumeAt = 12;
constexpr std::size_t kFinetuneAt = 13;
constexpr std::size_t kTypeAt = 14;
constexpr std::size_t kRelativeNoteAt = 16;
constexpr std::size_t kReservedAt = 17;
constexpr std::size_t kSampleNameAt = 18;
constexpr std::size_t kSampleNameWidth = 22;
constexpr std::uint8_t kLoopKindBits = 3;  // 1 forward, 2 ping-pong
constexpr std::uint8_t kType16Bit = 0x10;
constexpr std::uint8_t kTypeStereo = 0x20;  // OpenMPT's
constexpr std::uint8_t kReservedAdpcm = 0xAD;

// The shifts 12, 8, 4 and 0 pick the digits from the highest down, so 0x0103 keeps its leading
// zero.
std::string Hex4(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 15];
    return text;
}

// One sample header, and where its data lie.
struct TXMSampleHeader {
    std::uint32_t length = 0;  // bytes; for ADPCM, samples
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;
    std::int8_t relativeNote = 0;
    bool adpcm = false;
    std::string name;

    unsigned Bits() const { return (type & kType16Bit) != 0 ? 16 : 8; }
    unsigned Channels() const { return !adpcm && (type & kTypeStereo) != 0 ? 2 : 1; }
    // For ADPCM the length and loop fields are taken as samples, and dividing by 1 leaves them as
    // they are. For 16-bit stereo a frame is 2 × 2 = 4 bytes.
    unsigned FrameBytes() const { return adpcm ? 1 : Bits() / 8 * Channels(); }
    // The division drops an incomplete last frame: 4003 bytes of 16-bit stereo are 1000 frames.
    std::uint64_t DeclaredFrames() const { return length / FrameBytes(); }
    // The bytes of the file the data take.
    std::uint64_t StoredBytes() const { return adpcm ? Adpcm4StoredBytes(length) : length; }
};

// Needs kSampleHeaderSize bytes at `bytes`. The fields are taken as they stand; Slot caps the
// volume and fits the loop to the frames held.
TXMSampleHeader ParseSampleHeader(const std::uint8_t* bytes) {
    TXMSampleHeader header;
    header.length = GetLE32(bytes + kLengthAt);
    header.loopStart = GetLE32(bytes + kLoopStartAt);
    header.loopLength = GetLE32(bytes + kLoopLengthAt);
    header.volume = bytes[kVolumeAt];
    header.finetune = static_cast<std::int8_t>(bytes[kFinetuneAt]);
    header.type = bytes[kTypeAt];
    header.relativeNote = static_cast<std::int8_t>(bytes[kRelativeNoteAt]);
    // ModPlug's ADPCM, for 8-bit mono samples only.
    header.adpcm =
        bytes[kReservedAt] == kReservedAdpcm && (header.type & (kType16Bit | kTypeStereo)) == 0;
    header.name = FieldText(bytes + kSampleNameAt, kSampleNameWidth);
    return header;
}

// The slot of a sample whose data begin at `dataAt` of a file of
// `fileLength` bytes.
TModuleSample Slot(unsigned number, const TXMSampleHeader& header, const std::string& instrument,
                   bool onlySample, std::uint64_t dataAt, std::uint64_t fileLength,
                   TStoredData& where) {
    TModuleSample sample;
    sample.number = number;
    sample.instrumentName = instrument;
    TSampleDescription& description = sample.description;
    description.name = header.name;
    // An instrument of one sample often carries the name alone.
    if (description.name.empty() && onlySample) description.name = instrument;
    description.bits = static_cast<std::uint16_t>(header.Bits());
    description.channels = static_cast<std::uint16_t>(header.Channels());
    description.rate = XMRate(header.relativeNote, header.finetune);
    // The byte can hold more than full volume, so it is capped.
    description.volume = std::min(header.volume, kFullVolume);

    const std::uint64_t declared = header.DeclaredFrames();
    // Bytes from the start of the data to the end of the file, 0 when the data begin past it, as
    // the unsigned difference would wrap.
    const std::uint64_t present = fileLength > dataAt ? fileLength - dataAt : 0;
    const unsigned width = header.Bits() / 8;
    where.offset = dataAt;
    where.form = TStoredForm::Pcm(header.Bits(), true, header.Channels());
    if (header.adpcm) {
        sample.frames = std::min(declared, Adpcm4SamplesIn(present));
        where.form.encoding = TSampleEncoding::kModPlugADPCM4;
    } else {
        // Channel after channel, each run of the declared frames; the last
        // run decides how many whole frames the file holds.
        where.form.encoding = TSampleEncoding::kDelta;
        where.form.split = header.Channels() > 1;
        where.form.channelStride = declared * width;
        // The bytes taken by the channels before the last. For 4000 bytes of 16-bit stereo, 1000
        // frames are declared and each channel takes 2000 bytes; if the file holds 3000, the
        // second channel has (3000 - 2000) / 2 = 500 samples, so 500 frames count. With 2000 bytes
        // or fewer, none do. For mono this is 0.
        const std::uint64_t before = (header.Channels() - 1) * where.form.channelStride;
        sample.frames = std::min(declared, present > before ? (present - before) / width : 0);
    }
    NoteMissingFrames(sample, declared);

    const unsigned kind = header.type & kLoopKindBits;
    // A loop kind with a length of 0 is no loop.
    if (kind != 0 && header.loopLength != 0) {
        // Both in bytes; their sum may pass 32 bits, the frames it counts not.
        const auto begin = static_cast<std::uint32_t>(header.loopStart / header.FrameBytes());
        // The end is the first frame after the loop: a start of 100 and a length of 200 bytes in
        // 16-bit mono give frames 50 to 150.
        const auto end = static_cast<std::uint32_t>(
            (std::uint64_t{header.loopStart} + header.loopLength) / header.FrameBytes());
        // Testing bit 2 alone makes a kind of 3 ping-pong as well.
        description.loop = LoopWithin(
            TSampleLoop{begin, end, (kind & 2) != 0 ? TLoopKind::kPingPong : TLoopKind::kForward},
            sample.frames);
    }
    return sample;
}

}  // namespace

bool HasXMMarker(const std::uint8_t* head, std::size_t size) {
    // One byte more than the text must be there, for the blank, but its value is not compared.
    if (size < kIdLength + 1) return false;
    for (std::size_t i = 0; i < kIdLength; ++i)
        if (std::tolower(head[i]) != std::tolower(static_cast<unsigned char>(kIdText[i])))
            return false;
    return true;
}

std::uint32_t XMRate(int relativeNote, int finetune) {
    // An arithmetic shift, as the tracker's own: -1 is a step down.
    const int steps = 16 * relativeNote + (finetune >> 3);
    // 192 steps make an octave: a relative note of 12 doubles the rate to 16726, and a finetune of
    // -1 is one step down, 8333. For values from signed bytes the result runs from 5 to about 13.5
    // million, so it is never 0 and fits 32 bits.
    return static_cast<std::uint32_t>(std::lround(8363.0 * std::exp2(steps / (16.0 * 12.0))));
}

std::unique_ptr<TModule> ReadXM(std::unique_ptr<TInputFile> file, const std::string& path) {
    using namespace xm_header;
    auto module = std::make_unique<TStoredModule>(std::move(file), path);
    TModuleListing& listing = module->Contents();
    listing.format = "XM (FastTracker 2)";
    const std::vector<std::uint8_t> header = module->ReadSpan(0, kFixedSize);
    if (header.size() > kTitleAt)
        listing.title =
            FieldText(&header[kTitleAt], std::min(header.size() - kTitleAt, kTitleWidth));
    // Checked after the title is taken, so a header cut behind byte 17 still gives the title's
    // beginning.
    if (header.size() < kFixedSize) {
        listing.damage.push_back("the header is cut: the file ends");
        return module;
    }
    const unsigned version = GetLE16(&header[kVersionAt]);
    // The walk below follows the order of version 0x0104, so an older file is refused before any
    // of its sizes is used. Higher versions are read in the same way as 0x0104.
    if (version < kFirstVersion)
        throw TXFile(kErrNotModule, path,
                     "it is an XM of version " + Hex4(version) +
                         ", whose patterns and instruments lie in an older order; only "
                         "version 0x0104 is read");
    const std::uint64_t headerSize = GetLE32(&header[kHeaderSizeAt]);
    const unsigned patterns = GetLE16(&header[kPatternCountAt]);
    const unsigned instruments = GetLE16(&header[kInstrumentCountAt]);
    // The size is counted from byte 60, so the 80 bytes of fields need at least 20.
    if (headerSize < kFixedSize - kHeaderSizeAt) {
        listing.damage.push_back("the header gives its own size as " + std::to_string(headerSize) +
                                 " bytes, too few for its fields: the patterns and samples "
                                 "cannot be found");
        return module;
    }

    const std::uint64_t fileLength = module->FileLength();
    // A header size of 276 puts the first pattern at 336. The position has 64 bits because 32-bit
    // sizes are added to it again and again.
    std::uint64_t at = kHeaderSizeAt + headerSize;
    for (unsigned p = 0; p < patterns; ++p) {
        const std::vector<std::uint8_t> bytes = module->ReadSpan(at, kPatternHeaderRead);
        if (bytes.size() < kPatternHeaderRead) {
            listing.damage.push_back("the file ends inside pattern " + std::to_string(p) +
                                     ": the samples cannot be found");
            return module;
        }
        // A pattern is passed over by the header size it states, not by the 9 bytes read: a header
        // of 9 with 500 bytes of packed data moves on by 509.
        at += GetLE32(&bytes[0]) + std::uint64_t{GetLE16(&bytes[kPackedSizeAt])};
    }

    // Runs on through the whole module: an instrument of 3 samples and then one of 2 give the
    // numbers 1 to 5.
    unsigned number = 0;
    for (unsigned i = 0; i < instruments; ++i) {
        const std::string which = "instrument " + std::to_string(i + 1);
        const std::vector<std::uint8_t> bytes = module->ReadSpan(at, kInstrumentFixedSize);
        if (bytes.size() < kInstrumentFixedSize) {
            listing.damage.push_back("the file ends before " + which +
                                     (i == 0 ? "" : " and the ones after it"));
            return module;
        }
        const std::uint64_t size = GetLE32(&bytes[0]);
        const std::string name = FieldText(&bytes[kInstrumentNameAt], kInstrumentNameWidth);
        const unsigned count = GetLE16(&bytes[kSampleCountAt]);
        // The next part is found only through this size, so a wrong one ends the walk; the slots
        // of earlier instruments stay.
        if (size < kInstrumentFixedSize) {
            listing.damage.push_back(which + " gives its header's size as " + std::to_string(size) +
                                     " bytes, too few for its fields: it and the instruments "
                                     "after it cannot be read");
            return module;
        }
        // The sample headers begin where the stated size ends, however many fields lie behind
        // those read here.
        at += size;
        if (count == 0) continue;

        std::vector<TXMSampleHeader> headers;
        // Fewer bytes come back where the file ends, and the loop takes whole headers only: 100 of
        // the 120 bytes for 3 samples give 2.
        const std::vector<std::uint8_t> table = module->ReadSpan(at, count * kSampleHeaderSize);
        for (std::size_t k = 0; k + kSampleHeaderSize <= table.size(); k += kSampleHeaderSize)
            headers.push_back(ParseSampleHeader(&table[k]));
        // The sample headers all precede the first sample's data, so they are parsed as a group
        // before any slot is made. If the table was cut, this position is the end of the file, and
        // the slots below hold no frames.
        at += table.size();
        for (const TXMSampleHeader& sample : headers) {
            TStoredData where;
            ++number;
            TModuleSample slot = Slot(number, sample, name, count == 1, at, fileLength, where);
            module->Add(std::move(slot), where);
            // Moves on by the bytes declared even when the sample is cut or empty, since the next
            // sample's place depends on it. An ADPCM sample counts with its packed size, not its
            // length field.
            at += sample.StoredBytes();
        }
        // Checked only now, so that the samples whose headers were whole already have their slots.
        if (headers.size() < count) {
            listing.damage.push_back("the file ends inside " + which + "'s sample headers: " +
                                     std::to_string(count - headers.size()) + " of " +
                                     std::to_string(count) + " samples are missing");
            return module;
        }
    }
    return module;
}
