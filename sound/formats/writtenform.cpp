#include "sound/formats/writtenform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/endian.h"
#include "platform/fileio.h"
#include "sound/formats/aiff.h"
#include "sound/formats/aifflayout.h"
#include "sound/formats/flaclayout.h"
#include "sound/formats/its.h"
#include "sound/formats/samplevision.h"
#include "sound/formats/smp.h"
#include "sound/formats/svx.h"
#include "sound/formats/svxlayout.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavelayout.h"
#include "sound/formats/wavinstrument.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kCanonicalWavHeader = 44;

// The `count` bytes at `offset` of `file` are `expected`.
bool BytesAre(TInputFile& file, std::uint64_t offset, const std::vector<std::uint8_t>& expected) {
    std::vector<std::uint8_t> bytes(expected.size());
    return file.ReadAt(offset, bytes.data(), bytes.size()) == bytes.size() && bytes == expected;
}

// The check of a format whose reader may refuse the file: a file it refuses
// is in no form at all, and a conversion says why.
template <typename Check>
bool Checked(const std::string& path, Check check) {
    TInputFile file;
    if (!file.Open(path)) return false;
    try {
        return check(file);
    } catch (const TXFile&) {
        return false;
    }
}

bool HeldWidths(unsigned bits, unsigned channels, bool keepFormat, bool wideByDefault) {
    if (!keepFormat && !wideByDefault) return bits == 8 && channels == 1;
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

}  // namespace

// The canonical 44-byte header (RIFF, "fmt " of 16 bytes, "data"), PCM of 8
// or 16 bits of one or two channels, the pad byte after odd data, then just
// the instrument chunks the writer gives the description the file holds.
bool WavInWrittenForm(const std::string& path, bool) {
    return Checked(path, [&](TInputFile& file) {
        const TWaveLayout layout = ReadWaveLayout(file, path);
        const TPCMWaveFormat& format = layout.format;
        if (layout.bigEndian || layout.formatOffset != 20 || layout.formatSize != 16 ||
            layout.dataOffset != kCanonicalWavHeader || layout.dataSize != layout.declaredSize)
            return false;
        if (!HeldWidths(format.wBitsPerSample, format.nChannels, true, true) ||
            format != TPCMWaveFormat::Pcm(format.nSamplesPerSec, format.nChannels,
                                          format.wBitsPerSample) ||
            format.nSamplesPerSec < kLowestWaveRate || format.nSamplesPerSec > kHighestWaveRate)
            return false;
        TSampleDescription held;
        held.rate = format.nSamplesPerSec;
        held.channels = format.nChannels;
        held.bits = format.wBitsPerSample;
        const std::uint64_t frames = layout.dataSize / held.BytesPerFrame();
        if (frames * held.BytesPerFrame() != layout.dataSize) return false;
        const TWaveInstrument& instrument = layout.instrument;
        held.loop = LoopWithin(instrument.loop, frames);
        held.sustainLoop = LoopWithin(instrument.sustainLoop, frames);
        held.volume = instrument.Volume();
        held.name = instrument.name;
        std::vector<std::uint8_t> trailer(layout.dataSize & 1u, 0);
        const std::vector<std::uint8_t> chunks = InstrumentChunks(held);
        trailer.insert(trailer.end(), chunks.begin(), chunks.end());
        const std::uint64_t end = kCanonicalWavHeader + std::uint64_t{layout.dataSize};
        std::array<std::uint8_t, 4> riffSize{};
        return file.Length() == end + trailer.size() && BytesAre(file, end, trailer) &&
               file.ReadAt(4, riffSize.data(), 4) == 4 &&
               GetLE32(riffSize.data()) == file.Length() - 8;
    });
}

// A ScreamTracker 3 record of plain data, 8-bit mono (or with --keep-format
// 16 bits and stereo, 16-bit data tagged unsigned as the writer holds them),
// the data at 80 and nothing after them; not a SampleVision file, nor one
// without header.
bool SmpInWrittenForm(const std::string& path, bool keepFormat) {
    return Checked(path, [&](TInputFile& file) {
        std::array<std::uint8_t, kSMPHeaderSize> bytes{};
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size() ||
            IsSampleVisionHead(bytes.data(), bytes.size()))
            return false;
        const TST3SampleRecord record = TST3SampleRecord::Read(bytes.data());
        if (!record.IsMarkedSample() || record.pack != 0 || record.dataParagraph != 5 ||
            !HeldWidths(8 * record.BytesPerSample(), record.Channels(), keepFormat, false))
            return false;
        if (file.Length() != kSMPHeaderSize + record.DeclaredBytes()) return false;
        const TSampleDescription held = record.Describe(record.length);
        TST3SampleRecord written = TST3SampleRecord::Of(held, record.length, path);
        written.dosName = record.dosName;  // the destination's name's, not the form's
        return written.Bytes() == bytes;
    });
}

// A plain AIFF of big-endian 8- or 16-bit PCM of one or two channels, its
// chunks just those the writer writes for what it holds, the sound to the
// end.
bool AiffInWrittenForm(const std::string& path, bool) {
    return Checked(path, [&](TInputFile& file) {
        const TAiffLayout layout = ReadAiffLayout(file, path);
        if (layout.compressedForm || layout.coding != TAiffCoding::kBigEndian ||
            (layout.bits != 8 && layout.bits != 16) || layout.rate != std::round(layout.rate) ||
            !HeldWidths(layout.bits, layout.channels, true, true))
            return false;
        const std::uint64_t frames = layout.Frames();
        TSampleDescription held;
        held.rate = layout.wholeRate;
        held.channels = layout.channels;
        held.bits = layout.bits;
        if (frames != layout.declaredFrames || frames * held.BytesPerFrame() != layout.dataSize ||
            layout.dataSize != layout.declaredSize)
            return false;
        const auto loops = layout.Loops(frames, nullptr);
        held.loop = loops.loop;
        held.sustainLoop = loops.sustainLoop;
        if (layout.gain) held.volume = VolumeOfGain(*layout.gain);
        held.name = layout.name;
        const auto header =
            AiffFileHeader(held, static_cast<std::uint32_t>(frames), layout.dataSize);
        return header && layout.dataOffset == header->size() &&
               file.Length() == header->size() + layout.dataSize + (layout.dataSize & 1u) &&
               BytesAre(file, 0, *header);
    });
}

// A FLAC of 8 or 16 bits of one or two channels whose comments are the
// writer's (its vendor string Kestrelle): what it wrote itself. Frames
// coded by another encoder are the same sound, and are left as they are
// only where the metadata are ours.
bool FlacInWrittenForm(const std::string& path, bool) {
    return Checked(path, [&](TInputFile& file) {
        const TFlacLayout layout = ReadFlacLayout(file, path);
        if ((layout.bits != 8 && layout.bits != 16) || layout.channels > 2 ||
            layout.streamOffset != 0)
            return false;
        return layout.vendor == "Kestrelle";
    });
}

// An 8SVX of one octave of uncompressed 8-bit mono (or with --keep-format
// 16SV and stereo), its chunks those the writer writes, the sound to the end.
bool SvxInWrittenForm(const std::string& path, bool keepFormat) {
    return Checked(path, [&](TInputFile& file) {
        const TSvxLayout layout = ReadSvxLayout(file, path);
        const unsigned bits = 8 * layout.BytesPerSample();
        if (layout.Compressed() || layout.octaves != 1 ||
            !HeldWidths(bits, layout.channels, keepFormat, false))
            return false;
        TSampleDescription held;
        held.rate = layout.rate;
        held.channels = static_cast<std::uint16_t>(layout.channels);
        held.bits = static_cast<std::uint16_t>(bits);
        const std::uint64_t frames = layout.Frames();
        if (frames * held.BytesPerFrame() != layout.bodySize ||
            layout.bodySize != layout.declaredBodySize)
            return false;
        held.loop = layout.Loop(frames);
        held.volume = layout.Volume();
        held.name = layout.name;
        const auto header = SvxFileHeader(held, static_cast<std::uint32_t>(frames));
        return header && layout.bodyOffset == header->size() &&
               file.Length() == header->size() + layout.bodySize + (layout.bodySize & 1u) &&
               BytesAre(file, 0, *header);
    });
}

// An .its of signed, uncompressed little-endian data at 80, the header the
// writer writes (but for the DOS name), nothing after the data.
bool ItsInWrittenForm(const std::string& path, bool) {
    return Checked(path, [&](TInputFile& file) {
        const TItsLayout layout = ReadItsLayout(file, path);
        const TStoredForm& form = layout.form;
        if (form.encoding != TSampleEncoding::kPcm || !form.isSigned ||
            form.order != TByteOrder::kLittle || layout.header.dataAt != kITSampleHeaderSize ||
            layout.frames != layout.header.length)
            return false;
        const TSampleDescription held = DescribeITSample(layout.header, form, layout.frames);
        auto header = ItsFileHeader(path, held, static_cast<std::uint32_t>(layout.frames));
        std::array<std::uint8_t, kITSampleHeaderSize> bytes{};
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return false;
        // The DOS name is the destination's.
        using namespace it_sample;
        std::copy_n(bytes.begin() + kDosNameAt, kDosNameWidth, header.begin() + kDosNameAt);
        return header == bytes &&
               file.Length() == kITSampleHeaderSize + layout.frames * form.FrameBytes();
    });
}
