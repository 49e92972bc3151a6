/*
 * Holds the table of sample formats and answers questions about a file's type from it. A row joins
 * the names, extensions and dialog filters with function pointers that recognise, load, create,
 * compare, describe and show a file. Small adapters above the table give the formats' own
 * functions and classes the one signature those pointers need. The functions below look a row up
 * by its type, list the types a row's pointers allow, or run the probes on a file's first bytes.
 * Lookup by type is plain indexing, so the order of the rows is checked when the program is
 * compiled.
 */
#include "sound/formats/formattable.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/fileio.h"
#include "sound/formats/aiff.h"
#include "sound/formats/aifflayout.h"
#include "sound/formats/compressedfile.h"
#include "sound/formats/flac.h"
#include "sound/formats/flaclayout.h"
#include "sound/formats/formatinfo.h"
#include "sound/formats/its.h"
#include "sound/formats/sam.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/samplevision.h"
#include "sound/formats/smp.h"
#include "sound/formats/svx.h"
#include "sound/formats/svxlayout.h"
#include "sound/formats/wav.h"
#include "sound/formats/writtenform.h"

namespace {

// Bytes 4 to 7 hold the RIFF size and are not compared, so a wrong size does not keep a WAV from
// being recognised. The length test comes first because the second comparison reads up to byte 11.
bool IsRiffWave(std::span<const std::uint8_t> head) {
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

// A head shorter than the full header is refused before HasSMPMarker, which is given no length,
// looks into it.
bool IsMarkedSmp(std::span<const std::uint8_t> head) {
    return head.size() >= kSMPHeaderSize && HasSMPMarker(head.data());
}

// A .smp is a ScreamTracker 3 sample or, by its first bytes, a SampleVision
// file: the one row reads both.
bool IsSmp(std::span<const std::uint8_t> head) {
    return IsMarkedSmp(head) || IsSampleVisionHead(head.data(), head.size());
}

// This and the next five turn the span of a probe into the pointer and size that the formats' own
// tests take. The size is the number of bytes really read, which may be less than kProbeBytes.
bool IsAiff(std::span<const std::uint8_t> head) { return IsAiffHead(head.data(), head.size()); }
bool IsFlac(std::span<const std::uint8_t> head) { return IsFlacHead(head.data(), head.size()); }
bool IsSvx(std::span<const std::uint8_t> head) { return IsSvxHead(head.data(), head.size()); }
bool IsIts(std::span<const std::uint8_t> head) { return IsITSHead(head.data(), head.size()); }
bool IsOgg(std::span<const std::uint8_t> head) { return IsOggHead(head.data(), head.size()); }
bool IsMp3(std::span<const std::uint8_t> head) { return IsMpegHead(head.data(), head.size()); }

// Opens the file for itself because a load is given a path, not an open file. When it does not
// open, got is 0 and the test is given an empty head.
bool IsSampleVisionFile(const std::string& path) {
    TInputFile file;
    std::array<std::uint8_t, kSampleVisionHeaderSize> head{};
    const std::size_t got = file.Open(path) ? file.Read(head.data(), head.size()) : 0;
    return IsSampleVisionHead(head.data(), got);
}

// One row serves two kinds of .smp, so the kind is decided here from the first bytes, with the
// same test the load uses. If the two tests differed, info could describe a file otherwise than it
// loads.
void DescribeSmpOrSampleVision(TInputFile& file, const std::string& path,
                               const TInfoRequest& request, TSampleInfo& info) {
    std::array<std::uint8_t, kSampleVisionHeaderSize> head{};
    // Reads at offset 0 by name, so it does not depend on where the open file's position stands.
    const std::size_t got = file.ReadAt(0, head.data(), head.size());
    if (IsSampleVisionHead(head.data(), got))
        DescribeSampleVisionInfo(file, path, request, info);
    else
        DescribeSmpInfo(file, path, request, info);
}

// Relies on the flag DescribeSampleVisionInfo left in the record, so the file need not be read a
// second time.
void ShowSmpOrSampleVision(const TSampleInfo& info, TInfoLines& lines) {
    if (info.sampleVision)
        ShowFormatInfo(info, lines);
    else
        ShowSmpInfo(info, lines);
}

// The rows keep spans into these arrays, so they must live as long as the table. The order within
// an array matters: Extension() gives the front one to a written file, so AIFF is written as
// "aiff" while "aif" and "aifc" are only accepted.
constexpr std::string_view kWavExtensions[] = {"wav"};
constexpr std::string_view kSamExtensions[] = {"sam"};
constexpr std::string_view kSmpExtensions[] = {"smp"};
constexpr std::string_view kAiffExtensions[] = {"aiff", "aif", "aifc"};
constexpr std::string_view kFlacExtensions[] = {"flac"};
// "iff" names a whole family of files, so the extension alone proves little; IsSvx looks at the
// content.
constexpr std::string_view kSvxExtensions[] = {"8svx", "16sv", "svx", "iff"};
constexpr std::string_view kItsExtensions[] = {"its"};
constexpr std::string_view kOggExtensions[] = {"ogg", "oga", "opus"};
constexpr std::string_view kMp3Extensions[] = {"mp3"};

// The loads of the file classes that take a path, the widest form a
// conversion keeps and a bound on the frames; and a new, empty file.
template <typename File>
std::unique_ptr<TSampleFile> LoadAs(const std::string& path, const TLoadPurpose& purpose,
                                    TNarrowTarget widest) {
    // For classes whose constructor takes the path, the widest form and the frame limit, in that
    // order. The purpose's rate, sign and question are not passed on, so a class that needs them
    // has its own lambda in the table.
    return std::make_unique<File>(path, widest, purpose.mostFrames);
}

// The container is a template argument because load is a plain function pointer, which cannot
// carry a captured value. Each container thus gets a function of its own.
template <TDecoderContainer container>
std::unique_ptr<TSampleFile> LoadCompressed(const std::string& path, const TLoadPurpose& purpose,
                                            TNarrowTarget widest) {
    return std::make_unique<TCompressedFile>(path, container, widest, purpose.mostFrames);
}

// Needs a default constructor, which makes the empty object that is later given a name and data.
// Rows that are only read put nullptr here instead.
template <typename File>
std::unique_ptr<TSampleFile> Create() {
    return std::make_unique<File>();
}

// What a conversion into the formats that keep 16-bit stereo, both loops
// with their kinds, the volume and the name holds (WAV, AIFF, FLAC, ITS).
constexpr TFormatHolds kHoldsAll = {.rate = true,
                                    .widest = kNarrowStereo16,
                                    .widestKept = kNarrowStereo16,
                                    .loop = true,
                                    .otherLoops = true,
                                    .sustainLoop = true,
                                    .volume = true,
                                    .name = true};

// A WAV keeps up to 16-bit stereo (and both loops with their kinds, the
// volume and the name in its instrument chunks); a .sam holds the bytes alone; a .smp holds what
// ScreamTracker 3 plays, 8-bit mono, unless --keep-format asks for the 16
// bits and two channels its header can also say.
constexpr TSampleFormat kFormats[] = {
    {
        .type = kTypeWav,
        .name = "wav",
        .called = "WAV",
        .extensions = kWavExtensions,
        .openFilter = "Wave Files (*.wav)",
        .saveFilter = "Wave Files (*.wav)",
        .probe = IsRiffWave,
        .holds = kHoldsAll,
        .load = LoadAs<TWAVFile>,
        .create = Create<TWAVFile>,
        .writtenForm = WavInWrittenForm,
        .describe = DescribeWavInfo,
        .show = ShowWavInfo,
    },
    {
        .type = kTypeSam,
        .name = "sam",
        .called = ".sam",
        .extensions = kSamExtensions,
        .openFilter = "Sample Files (*.sam)",
        .saveFilter = "Sample Files (*.sam)",
        .probe = nullptr,
        .holds = {},
        .load = [](const std::string& path, const TLoadPurpose& purpose,
                   TNarrowTarget) -> std::unique_ptr<TSampleFile> {
            // The widest form is left unnamed and unused. The rate and the sign come from the
            // purpose because raw bytes say neither.
            return std::make_unique<TSAMFile>(path, purpose.rate, purpose.unsignedRaw,
                                              purpose.mostFrames);
        },
        .create = Create<TSAMFile>,
        .describe = DescribeSamInfo,
        .show = ShowSamInfo,
    },
    {
        .type = kTypeSmp,
        .name = "smp",
        .called = ".smp",
        .extensions = kSmpExtensions,
        // The two dialogs' descriptions differ in one blank, as they always
        // have.
        .openFilter = "ScreamTracker 3 (*.smp)",
        .saveFilter = "ScreamTracker 3(*.smp)",
        .probe = IsSmp,
        .headerlessAsRaw = true,
        .holds = {.rate = true,
                  .widest = kNarrowMono8,
                  .widestKept = kNarrowStereo16,
                  .loop = true,
                  .volume = true,
                  .name = true,
                  .longestName = kSMPNameLength,
                  .nameFromSourceFile = true},
        .load = [](const std::string& path, const TLoadPurpose& purpose,
                   TNarrowTarget widest) -> std::unique_ptr<TSampleFile> {
            // A SampleVision file is no file without its header: it is read
            // as what it is, and written back as ScreamTracker 3.
            if (IsSampleVisionFile(path))
                return std::make_unique<TSampleVisionFile>(path, purpose.rate, widest,
                                                           purpose.mostFrames);
            // Reached when the head is not a SampleVision one. This is the load that is handed
            // purpose.ask, for a file that turns out to have no header and may be taken as raw
            // data.
            return std::make_unique<TSMPFile>(path, purpose.rate, widest, purpose.signed16,
                                              purpose.ask, purpose.mostFrames);
        },
        .create = Create<TSMPFile>,
        .writtenForm = SmpInWrittenForm,
        .describe = DescribeSmpOrSampleVision,
        .show = ShowSmpOrSampleVision,
    },
    {
        .type = kTypeAiff,
        .name = "aiff",
        .called = ".aiff",
        .extensions = kAiffExtensions,
        .openFilter = "AIFF Files (*.aiff *.aif *.aifc)",
        .saveFilter = "AIFF Files (*.aiff *.aif *.aifc)",
        .probe = IsAiff,
        .holds = kHoldsAll,
        .load = LoadAs<TAIFFFile>,
        .create = Create<TAIFFFile>,
        .writtenForm = AiffInWrittenForm,
        .describe = DescribeAiffInfo,
        .show = ShowFormatInfo,
    },
    {
        .type = kTypeFlac,
        .name = "flac",
        .called = ".flac",
        .extensions = kFlacExtensions,
        .openFilter = "FLAC Files (*.flac)",
        .saveFilter = "FLAC Files (*.flac)",
        .probe = IsFlac,
        .holds = kHoldsAll,
        .load = LoadAs<TFLACFile>,
        .create = Create<TFLACFile>,
        .writtenForm = FlacInWrittenForm,
        .describe = DescribeFlacInfo,
        .show = ShowFormatInfo,
    },
    {
        // What ProTracker plays, as a .smp keeps what ScreamTracker 3 plays:
        // 8-bit mono, unless --keep-format keeps 16 bits (16SV) and stereo.
        .type = kType8svx,
        .name = "8svx",
        .called = ".8svx",
        .extensions = kSvxExtensions,
        .openFilter = "IFF 8SVX Samples (*.8svx *.16sv *.svx *.iff)",
        .saveFilter = "IFF 8SVX Samples (*.8svx *.16sv *.svx *.iff)",
        .probe = IsSvx,
        .holds = {.rate = true,
                  .widest = kNarrowMono8,
                  .widestKept = kNarrowStereo16,
                  .loop = true,
                  .volume = true,
                  .name = true},
        .load = LoadAs<TSVXFile>,
        .create = Create<TSVXFile>,
        .writtenForm = SvxInWrittenForm,
        .describe = DescribeSvxInfo,
        .show = ShowFormatInfo,
    },
    {
        .type = kTypeIts,
        .name = "its",
        .called = ".its",
        .extensions = kItsExtensions,
        .openFilter = "Impulse Tracker Samples (*.its)",
        .saveFilter = "Impulse Tracker Samples (*.its)",
        .probe = IsIts,
        .holds = {.rate = true,
                  .widest = kNarrowStereo16,
                  .widestKept = kNarrowStereo16,
                  .loop = true,
                  .otherLoops = true,
                  .sustainLoop = true,
                  .volume = true,
                  .name = true,
                  .longestName = kITSNameLength,
                  .nameFromSourceFile = true},
        .load = LoadAs<TITSFile>,
        .create = Create<TITSFile>,
        .writtenForm = ItsInWrittenForm,
        .describe = DescribeItsInfo,
        .show = ShowFormatInfo,
    },
    {
        .type = kTypeOgg,
        .name = "ogg",
        .called = ".ogg",
        .extensions = kOggExtensions,
        .openFilter = "Ogg Vorbis and Opus (*.ogg *.oga *.opus)",
        .saveFilter = "Ogg Vorbis and Opus (*.ogg *.oga *.opus)",
        .probe = IsOgg,
        .holds = {.rate = true},
        .load = LoadCompressed<TDecoderContainer::kOgg>,
        .create = nullptr,
        .describe = DescribeOggInfo,
        .show = ShowFormatInfo,
    },
    {
        .type = kTypeMp3,
        .name = "mp3",
        .called = ".mp3",
        .extensions = kMp3Extensions,
        .openFilter = "MP3 Files (*.mp3)",
        .saveFilter = "MP3 Files (*.mp3)",
        .probe = IsMp3,
        .holds = {.rate = true},
        .load = LoadCompressed<TDecoderContainer::kMpeg>,
        .create = nullptr,
        .describe = DescribeMp3Info,
        .show = ShowFormatInfo,
    },
};

// The rows stand at their types' indexes.
constexpr bool RowsInTypeOrder() {
    // Compares the type of a row with its place. Were a new row put in at index 2 without a
    // matching FileType, the .smp row would move to 3 while its type stayed 2, and the result
    // would be false.
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].type != i) return false;
    return true;
}
// Stops the build when a row is out of place. Without it FormatOf would quietly hand out another
// format's row, and files would be read by the wrong loader.
static_assert(RowsInTypeOrder());

// Walks the table from its start, so the result keeps row order, on which the type lists and their
// indexes rest. The test is a plain function pointer, so the lambdas passed to it must capture
// nothing.
std::vector<FileType> TypesWhere(bool (*test)(const TSampleFormat&)) {
    std::vector<FileType> types;
    for (const TSampleFormat& format : kFormats)
        if (test(format)) types.push_back(format.type);
    return types;
}

}  // namespace

// The span looks at a constant table that lasts as long as the program, so callers may keep it and
// pointers to its rows.
std::span<const TSampleFormat> SampleFormats() { return kFormats; }

// The type is unsigned, so one upper bound is enough. With the nine rows of the table, 8 gives the
// MP3 row and 9 gives null; callers have to check for that.
const TSampleFormat* FormatOf(std::uint8_t type) {
    return type < std::size(kFormats) ? &kFormats[type] : nullptr;
}

std::vector<FileType> ReadTypes() {
    return TypesWhere([](const TSampleFormat& format) { return format.load != nullptr; });
}

// Ogg and MP3 have no create function and drop out here, so an index in this list is not a
// FileType. IndexOfType translates between the two.
std::vector<FileType> WrittenTypes() {
    return TypesWhere([](const TSampleFormat& format) { return format.Written(); });
}

// The place depends on the list given: a type can have one index among the read types and another,
// or -1, among the written ones.
int IndexOfType(const std::vector<FileType>& types, std::uint8_t type) {
    const auto found = std::find(types.begin(), types.end(), type);
    return found != types.end() ? static_cast<int>(found - types.begin()) : -1;
}

// An empty list gives an empty text, one type its bare name, and two types "wav or sam" without a
// comma.
std::string TypeNamesText(const std::vector<FileType>& types) {
    std::string text;
    // The test for the first place must come before the one for the last: a single type is both,
    // and would otherwise begin with " or ".
    for (std::size_t i = 0; i < types.size(); ++i)
        text += std::string(i == 0                  ? ""
                            : i + 1 == types.size() ? " or "
                                                    : ", ") +
                TypeName(types[i]);
    return text;
}

// Answers for one given format and tests the bytes at the very start of the file. Unlike
// TypeByContent it does not step over an ID3v2 tag itself; that is left to the probe.
bool FileHasFormat(const TSampleFormat& format, const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return false;
    // Stands after the opening, so raw data too must at least be a file that opens.
    if (format.probe == nullptr) return true;
    std::array<std::uint8_t, kProbeBytes> head{};
    const std::size_t size = file.Read(head.data(), head.size());
    // The span is cut to the bytes read, so the zeros that fill the rest of the array are not
    // taken for file content.
    return format.probe(std::span(head.data(), size));
}

// Reads the head once, steps behind a tag, then tries the row of the named type before the whole
// table. Trying it first lets the extension decide where more than one probe would accept the same
// bytes.
std::optional<FileType> TypeByContent(const std::string& path, std::optional<FileType> named) {
    TInputFile file;
    if (!file.Open(path)) return named;
    std::array<std::uint8_t, kProbeBytes> bytes{};
    std::size_t size = file.Read(bytes.data(), bytes.size());
    // Behind an ID3v2 tag: the stream it is the tag of.
    const std::uint64_t tag = Id3TagSize(bytes.data(), size);
    // The buffer is filled anew from behind the tag: after a tag of 2048 bytes it holds the file
    // from byte 2048 on. The size must be replaced with it, as fewer bytes may be left there. The
    // tag's size is kept, since the MP3 rule below still asks for it.
    if (tag > 0) size = file.ReadAt(tag, bytes.data(), bytes.size());
    const std::span<const std::uint8_t> head(bytes.data(), size);
    const auto takes = [&](const TSampleFormat& format) {
        // Raw data has no mark to find, so the .sam row is not chosen by content. A file named
        // .sam comes out as one through the last return, when no other row takes it.
        if (format.probe == nullptr) return false;
        // An MP3 is known by its tag, or by a frame's sync word where
        // nothing else names the file.
        if (format.type == kTypeMp3 && tag > 0 && !IsFlac(head)) return true;
        // Sound in a .sam may begin with the bytes FF FB, which look like an MPEG frame; it stays
        // a .sam. The order of the two MP3 rules matters: a tagged file has been accepted above,
        // whatever its name, unless FLAC follows the tag.
        if (format.type == kTypeMp3 && named && *named != kTypeMp3) return false;
        return format.probe(head);
    };
    // A value without a row gives null from FormatOf and is passed over. If the named row refuses
    // the bytes, the search goes on as for a file with no name, but the MP3 rule above still sees
    // the name.
    if (named) {
        const TSampleFormat* own = FormatOf(*named);
        if (own != nullptr && takes(*own)) return named;
    }
    // The first row that accepts wins, so a format whose probe is loose should not stand before
    // one with a stricter mark.
    for (const TSampleFormat& format : kFormats)
        if (takes(format)) return format.type;
    // No probe knew the content, so the extension is believed. This is how a .smp without a header
    // stays a .smp; with no name the result is empty.
    return named;
}

std::optional<FileType> TypeByContent(const std::string& path) {
    // Passing no name also lets a bare MPEG sync word count, since the rule that refuses it
    // applies only to files named as something else.
    return TypeByContent(path, std::nullopt);
}
