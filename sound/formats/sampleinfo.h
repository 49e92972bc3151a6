// What a sample file holds, read from its headers: the description that
// `kestrelle-cli info` prints, each format's part of it through its row of
// the format table. It reads sample data only to tell the sign of a 16-bit
// .smp without the tag of it, and then at most a few MiB of them (for a
// compressed WAV the frame count comes from libsndfile's reading of the
// header), and it says what a conversion of the same file would load: the
// same frames, the same rate, loop, volume and name, and the same refusals.
//
// The one thing info hears rather than reads is the pitch, from the sound
// itself: ReadSampleStart loads the first few seconds of a sample for it
// (the frames that the pitch depends on, pitch.h), never the whole, so that
// info stays quick and small on a file of 2 GiB.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sound/formats/filetype.h"
#include "sound/formats/infolines.h"
#include "sound/formats/waveformat.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampledescription.h"

class TInputFile;

struct TSampleInfo {
    FileType kind = kTypeWav;
    // The coding of the samples by name: "PCM", "IEEE float", "MS ADPCM",
    // "IMA ADPCM", "A-law", "µ-law", "GSM 6.10"; for the extensible form
    // "extensible " and its subformat's name; "format tag 0x0055" for others.
    std::string codec;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;            // bits per sample as the header says
    std::uint64_t frames = 0;          // what a conversion makes one byte each
    std::uint32_t rate = 0;            // frames per second; 0 when nobody said
    double seconds = 0;                // frames / rate, 0 without a rate
    std::uint64_t dataOffset = 0;      // where the sample data begin
    std::uint64_t dataLength = 0;      // bytes of sample data the file holds
    std::uint64_t declaredLength = 0;  // bytes of sample data the header declares
    // True when a conversion takes the bytes as they stand (8-bit mono);
    // false when it narrows them to 8-bit mono.
    bool asItStands = false;
    // True when they are not taken as they stand but decoded to the very
    // same samples: the extensible form of 8-bit mono PCM.
    bool sameSamples = false;
    // The bits a load that keeps 16-bit stereo holds: the file's own for
    // 8- or 16-bit PCM taken as it stands, 16 for anything decoded.
    std::uint32_t keptBits = 16;

    // What a conversion takes of the instrument (a WAV's smpl, inst or xtra
    // and INAM chunks, a .smp's header): the loop cut to the sample, the
    // volume and the name.
    std::optional<TSampleLoop> instrumentLoop;
    std::optional<TSampleLoop> instrumentSustainLoop;
    std::uint8_t instrumentVolume = kFullVolume;
    std::string instrumentName;

    // What the header of one of the other formats says beyond these, label
    // and text, in the order info shows them ("compression", "octaves").
    std::vector<std::pair<std::string, std::string>> headerText;
    // A .smp file that is a SampleVision file.
    bool sampleVision = false;

    // WAV: the "fmt " chunk's record and the extensible form's subformat tag.
    TPCMWaveFormat format;
    std::uint16_t subformat = 0;

    // .smp: whether the "SCRS" header is there, and its fields.
    bool hasHeader = false;
    std::uint8_t flags = 0;
    bool stereo = false;
    bool sixteenBit = false;
    bool loop = false;
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint8_t volume = 0;
    std::uint8_t pack = 0;
    std::uint32_t c2Speed = 0;
    std::string sampleName;
    std::string dosName;
    // 16-bit data read as signed: as the header's tag says (signTagged),
    // else as the sign test of a few MiB of the data finds them, which may
    // find the two readings close (signUncertain).
    bool signedData = false;
    bool signTagged = false;
    bool signUncertain = false;
    bool signGiven = false;
};

// What info is told beside the file: `rate` is the rate of a .sam file and
// of a .smp file without header, which is described, never asked about;
// `signedData`, when given, is the sign of a .smp's 16-bit data as the user
// says it (signGiven), which nothing else is read for.
struct TInfoRequest {
    std::uint16_t rate = 0;
    std::optional<bool> signedData;
};

// Describes `path` as a file of `kind` (its row's describe, formattable.h).
// A failure comes in the outcome with the code a load would give (1: cannot
// be opened or read, 2: no RIFF WAVE file, 5: a kind of sample that cannot
// be read).
TSoundOutcome ReadSampleInfo(const std::string& path, FileType kind, std::uint16_t rate,
                             TSampleInfo& info, std::optional<bool> signedData = std::nullopt);

// The lines info shows of a file that ReadSampleInfo described: its row's.
void ShowSampleInfo(const TSampleInfo& info, TInfoLines& lines);

// The first frames of a sample, as playback holds them.
struct TSampleStart {
    std::unique_ptr<TBigBuffer> buffer;
    // Its rate, channels and bits, and the loop cut to the whole sample (the
    // loop points of frames beyond those loaded are kept as they stand).
    TSampleDescription description;
};

// The first `frames` frames of the sample that `info` describes (read by
// ReadSampleInfo from `path` with the same kind and rate), loaded by its
// row's reader as for the sound device: 8 or 16 bits, one or two channels,
// decoded where a load decodes, a 16-bit .smp read with the sign `info`
// found; a .smp without header as raw data at the rate, without asking. A
// failure comes in the outcome as the load gives it.
TSoundOutcome ReadSampleStart(const std::string& path, const TSampleInfo& info,
                              std::uint64_t frames, TSampleStart& start);

// The header descriptions of the three formats, for their rows.
void DescribeWavInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void DescribeSamInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void DescribeSmpInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void ShowWavInfo(const TSampleInfo& info, TInfoLines& lines);
void ShowSamInfo(const TSampleInfo& info, TInfoLines& lines);
void ShowSmpInfo(const TSampleInfo& info, TInfoLines& lines);

// What every kind with a header shows: the samples' coding and shape and
// how a conversion takes them; the loop, volume and name a conversion
// carries.
void ShowSamples(const TSampleInfo& info, TInfoLines& lines);
void ShowInstrument(const TSampleInfo& info, TInfoLines& lines);

// The name of a WAV format tag, as TSampleInfo::codec gives it.
std::string CodecName(std::uint16_t tag, std::uint16_t subformat = 0);
