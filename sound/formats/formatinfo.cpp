/*
 * Turns the header of a sample file into a TSampleInfo and prints that record as lines. A Describe
 * function reads its format's layout, copies the sound's form and then sets the frame count, which
 * has to come before the loops because they are asked for with it. Ogg and MP3 go through one
 * shared path that asks a decoder instead of a layout. What fits no field of the record is put in
 * headerText as label and text, and ShowFormatInfo prints those pairs in the order they were
 * added.
 */
#include "sound/formats/formatinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sound/codecs/sndfilereader.h"
#include "sound/formats/aiff.h"
#include "sound/formats/aifflayout.h"
#include "sound/formats/compressedfile.h"
#include "sound/formats/flac.h"
#include "sound/formats/flaclayout.h"
#include "sound/formats/its.h"
#include "sound/formats/samplevision.h"
#include "sound/formats/svx.h"
#include "sound/formats/svxlayout.h"
#include "sound/formats/wavinstrument.h"

namespace {

// What a conversion that keeps 16-bit stereo holds of data of `bits`: 8-
// and 16-bit integer samples as they are, anything else as 16 bits.
std::uint32_t KeptBits(unsigned bits) { return bits <= 8 ? 8 : 16; }

// The callers pass nullopt for a loop their format does not hold and kFullVolume where it gives no
// volume, so the four fields are set together and none keeps an older value.
void TakeInstrument(TSampleInfo& info, const std::optional<TSampleLoop>& loop,
                    const std::optional<TSampleLoop>& sustain, std::uint8_t volume,
                    const std::string& name) {
    info.instrumentLoop = loop;
    info.instrumentSustainLoop = sustain;
    info.instrumentVolume = volume;
    info.instrumentName = name;
}

// Opens a decoder over the whole file, since the rate, the channels and the coding's name come
// from the reader here. A file the decoder refuses therefore fails in the first line, before info
// is touched.
void DescribeCompressed(TInputFile& file, const std::string& path, TDecoderContainer container,
                        TSampleInfo& info) {
    const TSndfileReader reader(file, CompressedView(file.Length(), container), path);
    info.codec = reader.Coding();
    info.channels = reader.Channels();
    // Lossy streams have no sample width of their own, so a fixed 16 is reported.
    info.bits = 16;
    info.rate = reader.Rate();
    info.frames = CompressedFrames(reader, file.Length());
    // The whole file counts as sample data. With both lengths equal, ShowFormatInfo does not print
    // its line about data the file lacks.
    info.dataLength = info.declaredLength = file.Length();
    info.headerText.emplace_back("instrument", "none: the format holds no loop, volume or name");
}

}  // namespace

void DescribeAiffInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                      TSampleInfo& info) {
    const TAiffLayout layout = ReadAiffLayout(file, path);
    info.codec = AiffCodingName(file, layout, path);
    info.channels = layout.channels;
    info.bits = layout.bits;
    // A record's rate is whole. A header rate with a fraction is shown in full by the extra line
    // at the end.
    info.rate = layout.wholeRate;
    info.frames = AiffFrames(file, layout, path);
    info.dataOffset = layout.dataOffset;
    info.dataLength = layout.dataSize;
    info.declaredLength = layout.declaredSize;
    // Only integer samples of one or two bytes keep their width: 1 byte gives 8 bits and 2 bytes
    // give 16, while 3 bytes, floats and codec data all become 16.
    const bool pcm = layout.coding != TAiffCoding::kCodec && layout.coding != TAiffCoding::kFloat;
    const unsigned width = layout.BytesPerSample();
    info.keptBits = pcm && width <= 2 ? 8 * width : 16;
    // 8-bit mono is taken byte for byte where it is unsigned, and its sign
    // bit turned where it is signed: the same samples.
    const bool mono8 = pcm && layout.channels == 1 && width == 1;
    // The two flags exclude each other: unsigned 8-bit mono sets asItStands, any other 8-bit mono
    // PCM sets sameSamples, and wider, stereo, float or codec data sets neither.
    info.asItStands = mono8 && layout.coding == TAiffCoding::kUnsigned8;
    info.sameSamples = mono8 && !info.asItStands;
    // Needs info.frames, so it has to stay below the line that sets it.
    const auto loops = layout.Loops(info.frames, nullptr);
    // The gain is optional in the layout; without one the sample plays at full volume.
    TakeInstrument(info, loops.loop, loops.sustainLoop,
                   layout.gain ? VolumeOfGain(*layout.gain) : kFullVolume, layout.name);
    info.headerText.emplace_back("form", layout.compressedForm ? "AIFF-C" : "AIFF");
    // The compression type is copied by its iterator range, so it needs no closing null character.
    if (layout.compressedForm)
        info.headerText.emplace_back(
            "compression", std::string(layout.compression.begin(), layout.compression.end()));
    // Only a rate with a fraction gets this line: 22254.5454 differs from its rounded 22255 and is
    // printed, 44100 is not.
    if (layout.rate != std::round(layout.rate)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f Hz", layout.rate);
        info.headerText.emplace_back("rate in the header", text);
    }
}

void DescribeFlacInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                      TSampleInfo& info) {
    const TFlacLayout layout = ReadFlacLayout(file, path);
    info.codec = "FLAC";
    info.channels = layout.channels;
    info.bits = layout.bits;
    info.rate = layout.rate;
    // STREAMINFO's own count may be 0 for unknown, so the count is asked of FlacFrames and not
    // copied from layout.totalFrames.
    info.frames = FlacFrames(file, layout, path);
    info.dataOffset = layout.framesOffset;
    // The compressed size: all bytes from the first frame to the end of the file. FLAC metadata in
    // front is left out.
    info.dataLength = info.declaredLength = file.Length() - layout.framesOffset;
    info.keptBits = KeptBits(layout.bits);
    TakeInstrument(info, layout.Loop(info.frames), layout.SustainLoop(info.frames), layout.Volume(),
                   layout.Name());
    // The tests follow the order in which Loop() prefers its sources: a riff block wins even when
    // comments are there too. A title alone is enough to name the comments, but a LOOPLENGTH
    // without a LOOPSTART or title gives "none".
    info.headerText.emplace_back("instrument from",
                                 layout.hasRiffChunks ? "riff blocks (smpl, xtra, LIST)"
                                 : layout.loopStart || !layout.title.empty()
                                     ? "Vorbis comments (LOOPSTART, LOOPLENGTH, TITLE)"
                                     : "none");
}

void DescribeSvxInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                     TSampleInfo& info) {
    const TSvxLayout layout = ReadSvxLayout(file, path);
    info.codec = layout.Compressed() ? "Fibonacci delta" : "PCM";
    info.channels = layout.channels;
    info.bits = 8 * layout.BytesPerSample();
    info.rate = layout.rate;
    info.frames = layout.Frames();
    info.dataOffset = layout.bodyOffset;
    info.dataLength = layout.bodySize;
    info.declaredLength = layout.declaredBodySize;
    // Unlike FLAC and AIFF, nothing is narrowed in this figure: the stored width is the kept
    // width.
    info.keptBits = info.bits;
    // Signed bytes, their sign bit turned.
    info.sameSamples = info.channels == 1 && info.bits == 8;
    // The format has no sustain loop to give. The annotation stands in as the name only when the
    // name is empty.
    TakeInstrument(info, layout.Loop(info.frames), std::nullopt, layout.Volume(),
                   !layout.name.empty() ? layout.name : layout.annotation);
    info.headerText.emplace_back("form", layout.sixteenBit ? "16SV" : "8SVX");
    info.headerText.emplace_back("one-shot part", std::to_string(layout.oneShotSamples));
    info.headerText.emplace_back("repeat part", std::to_string(layout.repeatSamples));
    if (layout.octaves > 1)
        info.headerText.emplace_back("octaves",
                                     std::to_string(layout.octaves) + " (the first converts)");
}

void DescribeItsInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                     TSampleInfo& info) {
    const TItsLayout layout = ReadItsLayout(file, path);
    const TStoredForm& form = layout.form;
    // Byte order is looked at only in the default case, so a big-endian delta-coded sample is
    // shown simply as delta-coded.
    switch (form.encoding) {
        case TSampleEncoding::kIT214: info.codec = "IT 2.14 compressed"; break;
        case TSampleEncoding::kIT215: info.codec = "IT 2.15 compressed"; break;
        case TSampleEncoding::kModPlugADPCM4: info.codec = "ModPlug ADPCM4"; break;
        case TSampleEncoding::kDelta: info.codec = "PCM, delta-coded"; break;
        default: info.codec = form.order == TByteOrder::kBig ? "PCM (big-endian)" : "PCM"; break;
    }
    info.channels = form.channels;
    info.bits = form.bits;
    info.rate = layout.header.c5Speed;
    info.frames = layout.frames;
    info.dataOffset = layout.header.dataAt;
    // The length counts frames. It is widened before the multiplication because 0x40000000 frames
    // of 4 bytes make 2^32, which 32 bits cannot hold.
    info.declaredLength = std::uint64_t{layout.header.length} * form.FrameBytes();
    // The smaller of what the header claims and what follows dataAt. With 2000 bytes declared,
    // data at 80 and a file of 1500 bytes, 1420 are reported. The comparison guards the unsigned
    // subtraction: data said to begin past the end gives 0, not a huge number.
    info.dataLength = std::min<std::uint64_t>(
        info.declaredLength, file.Length() > info.dataOffset ? file.Length() - info.dataOffset : 0);
    info.keptBits = form.bits;
    const bool mono8 = form.channels == 1 && form.bits == 8;
    info.asItStands = mono8 && form.IsBufferConvention();
    info.sameSamples = mono8 && !info.asItStands;
    // Loops, volume and name are taken from the description built of the header, not from raw
    // header fields, so the kinds of loop and the limits are worked out in one place.
    const TSampleDescription described = DescribeITSample(layout.header, form, layout.frames);
    TakeInstrument(info, described.loop, described.sustainLoop, described.volume, described.name);
    info.headerText.emplace_back("global volume", std::to_string(layout.header.globalVolume));
    info.headerText.emplace_back("dos name", layout.header.dosName);
}

void DescribeOggInfo(TInputFile& file, const std::string& path, const TInfoRequest&,
                     TSampleInfo& info) {
    DescribeCompressed(file, path, TDecoderContainer::kOgg, info);
}

void DescribeMp3Info(TInputFile& file, const std::string& path, const TInfoRequest&,
                     TSampleInfo& info) {
    DescribeCompressed(file, path, TDecoderContainer::kMpeg, info);
}

void DescribeSampleVisionInfo(TInputFile& file, const std::string& path,
                              const TInfoRequest& request, TSampleInfo& info) {
    const TSampleVisionLayout layout = ReadSampleVisionLayout(file, path, request.rate);
    // The file's kind is still .smp, so this flag is what lets ShowSmpOrSampleVision pick the
    // right lines later.
    info.sampleVision = true;
    info.hasHeader = true;
    info.codec = "PCM";
    info.channels = 1;
    info.bits = 16;
    info.rate = layout.rate;
    info.frames = layout.frames;
    info.dataOffset = kSampleVisionHeaderSize;
    // Both lengths are 2 bytes for a 16-bit mono frame, but the header's count feeds the declared
    // one and the layout's frames the held one. A count of 1000 with 800 frames gives 2000 against
    // 1600, and the difference is shown to the user.
    info.declaredLength = 2 * std::uint64_t{layout.count};
    info.dataLength = 2 * layout.frames;
    TakeInstrument(info, layout.loop, std::nullopt, kFullVolume, layout.name);
    info.headerText.emplace_back("form", "SampleVision (converts to a ScreamTracker 3 .smp)");
}

// Works from the record alone and does not touch the file, so a Describe function must have filled
// it first.
void ShowFormatInfo(const TSampleInfo& info, TInfoLines& lines) {
    lines.Text("type", TypeName(info.kind));
    lines.Rate(info.rate, info.kind == kTypeIts ? " (C5 speed)" : "");
    lines.Count("sample bytes", info.dataLength);
    if (info.declaredLength > info.dataLength)
        lines.Count("data length", info.declaredLength, " (more than the file holds)");
    lines.Duration(info.frames, info.rate);
    ShowSamples(info, lines);
    for (const auto& [label, text] : info.headerText) lines.Text(label, text);
    // DescribeCompressed sets no instrument fields and has already added its own "instrument"
    // line, so those two kinds stop here.
    if (info.kind != kTypeOgg && info.kind != kTypeMp3) ShowInstrument(info, lines);
}
