#include "sound/formats/sampleinfo.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/formatinfo.h"
#include "sound/formats/formattable.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavedecoder.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// The most of a .smp's 16-bit data the sign test reads for info: windows
// spread through the data, so that info stays quick on a file of 2 GiB.
constexpr std::uint64_t kMostSignTestBytes = 2u << 20;

}  // namespace

void DescribeWavInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                     TSampleInfo& info) {
    const TWaveLayout layout = ReadWaveLayout(file, path);
    info.format = layout.format;
    info.subformat = layout.subformat;
    info.codec = CodecName(layout.format.wFormatTag, layout.subformat);
    info.bits = layout.format.wBitsPerSample;
    info.dataOffset = layout.dataOffset;
    info.dataLength = layout.dataSize;
    info.declaredLength = layout.declaredSize;
    info.asItStands = HeldAsItStands(layout.format, kNarrowMono8);
    const std::uint16_t tag = layout.format.wFormatTag;
    const bool plainPcm = tag == wave_tag::kPCM ||
                          (tag == wave_tag::kExtensible && layout.subformat == wave_tag::kPCM);
    if (tag == wave_tag::kPCM && (info.bits == 8 || info.bits == 16)) info.keptBits = info.bits;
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
        // The extensible form's decoder gives 8-bit mono PCM back unchanged.
        info.sameSamples = plainPcm && info.channels == 1 && info.bits == 8;
    }
    const TWaveInstrument& instrument = layout.instrument;
    info.instrumentLoop = LoopWithin(instrument.loop, info.frames);
    info.instrumentVolume = instrument.Volume();
    info.instrumentName = instrument.name;
}

namespace {

// Raw 8-bit mono data, the whole file: a .sam, or a .smp without header.
void DescribeRaw(TInputFile& file, std::uint16_t rate, TSampleInfo& info) {
    info.codec = wave_tag::Name(wave_tag::kPCM);
    info.channels = 1;
    info.bits = 8;
    info.frames = info.dataLength = info.declaredLength = file.Length();
    info.rate = rate;
    info.keptBits = 8;
    info.asItStands = true;
}

}  // namespace

void DescribeSamInfo(TInputFile& file, const std::string&, const TInfoRequest& request,
                     TSampleInfo& info) {
    DescribeRaw(file, request.rate, info);
}

void DescribeSmpInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info) {
    const std::uint16_t rate = request.rate;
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
    info.keptBits = info.bits;
    if (record.IsAdpcm4()) {
        // ModPlug's ADPCM4 decodes to the very 8-bit mono samples it coded.
        info.codec = "ModPlug ADPCM4";
        info.sameSamples = info.channels == 1 && info.bits == 8;
    }
    const TSampleDescription described = record.Describe(info.frames);
    info.instrumentLoop = described.loop;
    info.instrumentVolume = described.volume;
    info.instrumentName = described.name;
    if (request.signedData) {
        info.signedData = *request.signedData;
        info.signGiven = true;
        return;
    }
    const TSignReading sign = ReadSMPSign(file, record, info.frames, path, kMostSignTestBytes);
    info.signedData = sign.isSigned;
    info.signTagged = sign.tagged;
    info.signUncertain = sign.uncertain;
}

std::string CodecName(std::uint16_t tag, std::uint16_t subformat) {
    if (tag == wave_tag::kExtensible)
        return subformat == 0 ? "extensible" : "extensible " + wave_tag::Name(subformat);
    return wave_tag::Name(tag);
}

TSoundOutcome ReadSampleStart(const std::string& path, const TSampleInfo& info,
                              std::uint64_t frames, TSampleStart& start) {
    start = TSampleStart{};
    // The load playback makes, through the same reader as every load, cut
    // to the first frames; what a load would ask has been answered by the
    // look at the header: a .smp without one is raw data at the rate given,
    // 16-bit data have the sign it found. The pitch finder reads the frames
    // at random, so they are read now and a failure is the load's.
    TLoadPurpose purpose = TLoadPurpose::Playback(static_cast<std::uint16_t>(info.rate));
    purpose.mostFrames = frames;
    purpose.signed16 = info.signedData;
    purpose.ask = [](const TXSound&) { return kAnswerYes; };
    const std::unique_ptr<TSampleFile> file = LoadSample(path, info.kind, purpose);
    if (file == nullptr) return TSoundOutcome::Failed(TXFile(kErrUnreadable, path));
    if (!file->valid) return file->outcome;
    start.buffer.reset(std::exchange(file->buffer, nullptr));
    start.description = file->description;
    // The loops as the whole sample has them, not cut to the frames loaded.
    start.description.loop = info.instrumentLoop;
    start.description.sustainLoop = info.instrumentSustainLoop;
    return {};
}

TSoundOutcome ReadSampleInfo(const std::string& path, FileType kind, std::uint16_t rate,
                             TSampleInfo& info, std::optional<bool> signedData) {
    info = TSampleInfo{};
    info.kind = kind;
    const TSampleFormat* format = FormatOf(kind);
    try {
        TInputFile file;
        if (!file.Open(path)) throw TXFile(kErrOpen, path, file.Reason());
        if (format != nullptr) format->describe(file, path, {rate, signedData}, info);
        if (info.rate != 0) info.seconds = static_cast<double>(info.frames) / info.rate;
        return {};
    } catch (const TXFile& failure) {
        return TSoundOutcome::Failed(failure);
    }
}

void ShowSampleInfo(const TSampleInfo& info, TInfoLines& lines) {
    if (const TSampleFormat* format = FormatOf(info.kind)) format->show(info, lines);
}

namespace {

// A sample beyond what a buffer counts is refused by every load.
bool TooLargeToConvert(std::uint64_t bytes) { return bytes > kMostSampleBytes; }
const std::string kCannotConvert = std::string("cannot be converted: ") + kReasonTooLarge;

// "a WAV or a .sam".
std::string CalledList(const std::vector<const TSampleFormat*>& formats) {
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == formats.size() ? " or "
                                                      : ", ") +
                "a " + formats[i]->called;
    return text;
}

bool KeepsWide(TNarrowTarget widest) {
    return widest.bits >= kNarrowStereo16.bits && widest.channels >= kNarrowStereo16.channels;
}

// What a conversion of a source of `info.kind` into each other written
// format holds of its samples: kept as they are (up to 16-bit stereo) in the
// destinations that keep them, narrowed to 8-bit mono in the others, and
// kept with --keep-format where that is what it does.
std::string ConvertsAs(const TSampleInfo& info) {
    std::vector<const TSampleFormat*> wide, narrow, wideWhenKept;
    for (const TSampleFormat& destination : SampleFormats()) {
        if (destination.type == info.kind || !destination.Written()) continue;
        if (KeepsWide(destination.holds.widest)) {
            wide.push_back(&destination);
            continue;
        }
        narrow.push_back(&destination);
        if (KeepsWide(destination.holds.widestKept)) wideWhenKept.push_back(&destination);
    }
    const std::string kept =
        std::to_string(info.keptBits) + "-bit " + (info.channels == 1 ? "mono" : "stereo");
    std::string text;
    if (wide.empty())
        text = "narrowed to 8-bit mono, one byte per frame";
    else
        text = kept + " in " + CalledList(wide) +
               (narrow.empty() ? "" : "; narrowed to 8-bit mono in " + CalledList(narrow));
    if (!wideWhenKept.empty())
        text += "; " + kept + " in " + CalledList(wideWhenKept) + " with --keep-format";
    return text;
}

}  // namespace

// What every kind with a header shares: the samples' coding and shape, and
// how a conversion takes them.
void ShowSamples(const TSampleInfo& sample, TInfoLines& info) {
    info.Text("codec", sample.codec);
    info.Count("channels", sample.channels);
    info.Count("bits per sample", sample.bits);
    info.Count("frames", sample.frames);
    if (TooLargeToConvert(sample.frames))
        info.Text("converts as", kCannotConvert);
    else if (sample.asItStands)
        info.Text("converts as", "8-bit mono, byte for byte");
    else if (sample.sameSamples)
        info.Text("converts as", "8-bit mono, the same samples");
    else
        info.Text("converts as", ConvertsAs(sample));
}

// The loop (its end the frame after it), volume and name that a conversion
// carries, for every kind that holds them.
void ShowInstrument(const TSampleInfo& sample, TInfoLines& info) {
    const auto& loop = sample.instrumentLoop;
    info.Loop(loop, "none (no loop)");
    if (loop && loop->kind != TLoopKind::kForward)
        info.Text("loop kind", loop->kind == TLoopKind::kPingPong
                                   ? "ping-pong (converts as a forward loop)"
                                   : "backward (converts as a forward loop)");
    if (const auto& sustain = sample.instrumentSustainLoop) {
        info.Count("sustain loop begin", sustain->begin);
        info.Count("sustain loop end", sustain->end);
        if (sustain->kind != TLoopKind::kForward) info.Text("sustain loop kind", "ping-pong");
    }
    info.Count("volume", sample.instrumentVolume);
    info.Text("name", sample.instrumentName);
}

void ShowWavInfo(const TSampleInfo& sample, TInfoLines& info) {
    const TPCMWaveFormat& format = sample.format;
    info.Text("type", TypeName(sample.kind));
    info.Rate(sample.rate, "");
    info.Count("sample bytes", sample.dataLength);
    if (sample.declaredLength > sample.dataLength)
        info.Count("data length", sample.declaredLength, " (more than the file holds)");
    info.Duration(sample.frames, sample.rate);
    ShowSamples(sample, info);
    info.Count("format tag", format.wFormatTag, " (" + CodecName(format.wFormatTag) + ")");
    if (sample.subformat != 0) info.Count("subformat tag", sample.subformat);
    info.Count("bytes per sec", format.nAvgBytesPerSec);
    info.Count("block align", format.nBlockAlign);
    ShowInstrument(sample, info);
}

void ShowSamInfo(const TSampleInfo& sample, TInfoLines& info) {
    info.Text("type", TypeName(sample.kind));
    info.Rate(sample.rate, " (not stored in the file; --rate)");
    info.Count("sample bytes", sample.dataLength);
    info.Duration(sample.frames, sample.rate);
    if (TooLargeToConvert(sample.dataLength)) info.Text("converts as", kCannotConvert);
}

void ShowSmpInfo(const TSampleInfo& sample, TInfoLines& info) {
    info.Text("type", TypeName(sample.kind));
    if (!sample.hasHeader) {
        // What a load with --headerless always would take: the whole file as
        // 8-bit mono data at --rate.
        info.YesNo("header", false,
                   "none: raw data, loaded only with --headerless always (or ask)");
        info.Rate(sample.rate, " (no header; --rate)");
        info.Count("sample bytes", sample.dataLength);
        info.Duration(sample.dataLength, sample.rate);
        info.Count("channels", 1);
        info.Count("bits per sample", 8);
        info.Count("frames", sample.dataLength);
        info.Text("converts as", TooLargeToConvert(sample.dataLength)
                                     ? kCannotConvert
                                     : "8-bit mono, byte for byte");
        return;
    }
    info.YesNo("header", true, "SCRS");
    info.Rate(sample.c2Speed, " (C2 speed)");
    info.Count("sample bytes", sample.dataLength);
    if (sample.declaredLength > sample.dataLength)
        info.Count("header length", sample.declaredLength / sample.channels / (sample.bits / 8),
                   " (more than the file holds)");
    info.Duration(sample.frames, sample.c2Speed);
    ShowSamples(sample, info);
    std::string flags = sample.flags == 0 ? "none" : "";
    const auto add = [&flags](bool set, const char* name) {
        if (set) flags += (flags.empty() ? "" : ", ") + std::string(name);
    };
    add(sample.loop, "loop");
    add(sample.stereo, "stereo");
    add(sample.sixteenBit, "16-bit");
    info.Count("flags", sample.flags, " (" + flags + ")");
    if (sample.sixteenBit) {
        const std::string sign = sample.signedData ? "signed" : "unsigned";
        info.Text("sample sign", sample.signGiven    ? sign + " (as --sign says)"
                                 : sample.signTagged ? sign + " (as its header says)"
                                 : sample.signUncertain
                                     ? sign + " (as the data read best; sign uncertain)"
                                     : sign + " (as the data read best)");
    }
    ShowInstrument(sample, info);
    info.Count("C2 speed", sample.c2Speed);
    info.Text("DOS name", sample.dosName);
}
