#include "sound/formats/sampleinfo.h"

#include <algorithm>
#include <array>

#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavedecoder.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// The most of a .smp's 16-bit data the sign test reads for info: windows
// spread through the data, so that info stays quick on a file of 2 GiB.
constexpr std::uint64_t kMostSignTestBytes = 2u << 20;

void Describe(TInputFile& file, const std::string& path, TSampleInfo& info) {
    const TWaveLayout layout = ReadWaveLayout(file, path);
    info.format = layout.format;
    info.subformat = layout.subformat;
    info.codec = CodecName(layout.format.wFormatTag, layout.subformat);
    info.bits = layout.format.wBitsPerSample;
    info.dataOffset = layout.dataOffset;
    info.dataLength = layout.dataSize;
    info.declaredLength = layout.declaredSize;
    info.asItStands = HeldAsItStands(layout.format, kNarrowMono8);
    if (info.asItStands) {
        info.channels = 1;
        info.frames = layout.dataSize;
        info.rate = layout.format.nSamplesPerSec;
    } else {
        // The same reading of the header as a load's, bounded the same way,
        // so the two agree.
        const TWaveDecoder reader(file, layout, path);
        info.channels = reader.Channels();
        info.rate = reader.Rate();
        info.frames = DecodedFrames(reader.Frames(), layout, file.Length());
    }
    const TWaveInstrument& instrument = layout.instrument;
    info.instrumentLoop = LoopWithin(instrument.loop, info.frames);
    info.instrumentVolume = instrument.Volume();
    info.instrumentName = instrument.name;
}

// Raw 8-bit mono data, the whole file: a .sam, or a .smp without header.
void DescribeRaw(TInputFile& file, std::uint16_t rate, TSampleInfo& info) {
    info.codec = wave_tag::Name(wave_tag::kPCM);
    info.channels = 1;
    info.bits = 8;
    info.frames = info.dataLength = info.declaredLength = file.Length();
    info.rate = rate;
    info.asItStands = true;
}

void DescribeSmp(TInputFile& file, const std::string& path, std::uint16_t rate,
                 std::optional<bool> signedData, TSampleInfo& info) {
    std::array<std::uint8_t, kSMPHeaderSize> header{};
    info.hasHeader = file.Length() >= kSMPHeaderSize &&
                     file.Read(header.data(), header.size()) == header.size() &&
                     HasSMPMarker(header.data());
    if (!info.hasHeader) {
        DescribeRaw(file, rate, info);
        return;
    }
    const TST3SampleRecord record = TST3SampleRecord::Read(header.data());
    info.codec = wave_tag::Name(wave_tag::kPCM);
    using namespace smp_header;
    info.flags = record.flags;
    info.stereo = (info.flags & kFlagStereo) != 0;
    info.sixteenBit = (info.flags & kFlag16Bit) != 0;
    info.loop = (info.flags & kFlagLoop) != 0;
    info.loopBegin = record.loopBegin;
    info.loopEnd = record.loopEnd;
    info.volume = record.volume;
    info.pack = record.pack;
    info.c2Speed = record.c2Speed;
    info.sampleName = record.name;
    info.dosName = record.dosName;
    if (record.IsPacked()) throw TXFile(kErrUnreadable, path);

    const std::uint64_t available = file.Length() - kSMPHeaderSize;
    info.channels = record.Channels();
    info.bits = 8 * record.BytesPerSample();
    info.frames = record.FramesHeld(available);
    info.rate = info.c2Speed;
    info.dataOffset = kSMPHeaderSize;
    info.declaredLength = record.DeclaredBytes();
    info.dataLength = std::min(info.declaredLength, available);
    info.asItStands = info.channels == 1 && info.bits == 8 && !record.IsAdpcm4();
    if (record.IsAdpcm4()) info.codec = "ModPlug ADPCM4";
    const TSampleDescription described = record.Describe(info.frames);
    info.instrumentLoop = described.loop;
    info.instrumentVolume = described.volume;
    info.instrumentName = described.name;
    if (signedData) {
        info.signedData = *signedData;
        info.signGiven = true;
        return;
    }
    const TSignReading sign = ReadSMPSign(file, record, info.frames, path, kMostSignTestBytes);
    info.signedData = sign.isSigned;
    info.signTagged = sign.tagged;
    info.signUncertain = sign.uncertain;
}

}  // namespace

std::string CodecName(std::uint16_t tag, std::uint16_t subformat) {
    if (tag == wave_tag::kExtensible)
        return subformat == 0 ? "extensible" : "extensible " + wave_tag::Name(subformat);
    return wave_tag::Name(tag);
}

bool ReadSampleStart(const std::string& path, const TSampleInfo& info, std::uint64_t frames,
                     TSampleStart& start) {
    start = TSampleStart{};
    TSampleDescription& description = start.description;
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(path)) throw TXFile(kErrOpen, path, file->Reason());
        if (info.kind == kTypeWav) {
            const TWaveLayout layout = ReadWaveLayout(*file, path);
            start.buffer =
                LoadWaveData(std::move(file), layout, path, kNarrowStereo16, description, frames);
            description.loop = info.instrumentLoop;
        } else if (info.kind == kTypeSmp && info.hasHeader) {
            std::array<std::uint8_t, kSMPHeaderSize> header{};
            if (file->Read(header.data(), header.size()) != header.size())
                throw TXFile(kErrOpen, path, ShortReadReason(*file));
            start.buffer =
                LoadSMPSamples(std::move(file), TST3SampleRecord::Read(header.data()),
                               kNarrowStereo16, path, description, frames, info.signedData);
        } else {
            // Raw 8-bit mono data: a .sam holds them signed.
            description = TSampleDescription::Mono8(info.rate);
            start.buffer =
                ViewOfFile(std::move(file), path, 0, TStoredForm::Pcm(8, info.kind == kTypeSam),
                           std::min(info.dataLength, frames));
        }
        // The pitch finder reads the frames at random: they are read now, so
        // that a failure is the load's.
        start.buffer->Materialize();
        return true;
    } catch (const TXFile& failure) {
        start = TSampleStart{};
        ReportError(failure);
        return false;
    }
}

bool ReadSampleInfo(const std::string& path, FileType kind, std::uint16_t rate, TSampleInfo& info,
                    std::optional<bool> signedData) {
    info = TSampleInfo{};
    info.kind = kind;
    try {
        TInputFile file;
        if (!file.Open(path)) throw TXFile(kErrOpen, path, file.Reason());
        switch (kind) {
            case kTypeWav: Describe(file, path, info); break;
            case kTypeSmp: DescribeSmp(file, path, rate, signedData, info); break;
            case kTypeSam: DescribeRaw(file, rate, info); break;
        }
        if (info.rate != 0) info.seconds = static_cast<double>(info.frames) / info.rate;
        return true;
    } catch (const TXFile& failure) {
        ReportError(failure);
        return false;
    }
}
