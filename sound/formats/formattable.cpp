#include "sound/formats/formattable.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/fileio.h"
#include "sound/formats/sam.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"

namespace {

bool IsRiffWave(std::span<const std::uint8_t> head) {
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

bool IsMarkedSmp(std::span<const std::uint8_t> head) {
    return head.size() >= kSMPHeaderSize && HasSMPMarker(head.data());
}

constexpr std::string_view kWavExtensions[] = {"wav"};
constexpr std::string_view kSamExtensions[] = {"sam"};
constexpr std::string_view kSmpExtensions[] = {"smp"};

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
        .holds = {.rate = true,
                  .widest = kNarrowStereo16,
                  .widestKept = kNarrowStereo16,
                  .loop = true,
                  .otherLoops = true,
                  .sustainLoop = true,
                  .volume = true,
                  .name = true},
        .load = [](const std::string& path, const TLoadPurpose&, TNarrowTarget widest)
            -> std::unique_ptr<TSampleFile> { return std::make_unique<TWAVFile>(path, widest); },
        .create = []() -> std::unique_ptr<TSampleFile> { return std::make_unique<TWAVFile>(); },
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
            return std::make_unique<TSAMFile>(path, purpose.rate, purpose.unsignedRaw);
        },
        .create = []() -> std::unique_ptr<TSampleFile> { return std::make_unique<TSAMFile>(); },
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
        .probe = IsMarkedSmp,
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
            return std::make_unique<TSMPFile>(path, purpose.rate, widest, purpose.signed16,
                                              purpose.ask);
        },
        .create = []() -> std::unique_ptr<TSampleFile> { return std::make_unique<TSMPFile>(); },
        .describe = DescribeSmpInfo,
        .show = ShowSmpInfo,
    },
};

// The rows stand at their types' indexes.
constexpr bool RowsInTypeOrder() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].type != i) return false;
    return true;
}
static_assert(RowsInTypeOrder());

std::vector<FileType> TypesWhere(bool (*test)(const TSampleFormat&)) {
    std::vector<FileType> types;
    for (const TSampleFormat& format : kFormats)
        if (test(format)) types.push_back(format.type);
    return types;
}

}  // namespace

std::span<const TSampleFormat> SampleFormats() { return kFormats; }

const TSampleFormat* FormatOf(std::uint8_t type) {
    return type < std::size(kFormats) ? &kFormats[type] : nullptr;
}

std::vector<FileType> ReadTypes() {
    return TypesWhere([](const TSampleFormat& format) { return format.load != nullptr; });
}

std::vector<FileType> WrittenTypes() {
    return TypesWhere([](const TSampleFormat& format) { return format.Written(); });
}

int IndexOfType(const std::vector<FileType>& types, std::uint8_t type) {
    const auto found = std::find(types.begin(), types.end(), type);
    return found != types.end() ? static_cast<int>(found - types.begin()) : -1;
}

std::string TypeNamesText(const std::vector<FileType>& types) {
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i)
        text += std::string(i == 0                  ? ""
                            : i + 1 == types.size() ? " or "
                                                    : ", ") +
                TypeName(types[i]);
    return text;
}

bool FileHasFormat(const TSampleFormat& format, const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return false;
    if (format.probe == nullptr) return true;
    std::array<std::uint8_t, kProbeBytes> head{};
    const std::size_t size = file.Read(head.data(), head.size());
    return format.probe(std::span(head.data(), size));
}

std::optional<FileType> TypeByContent(const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return std::nullopt;
    std::array<std::uint8_t, kProbeBytes> head{};
    const std::size_t size = file.Read(head.data(), head.size());
    for (const TSampleFormat& format : SampleFormats())
        if (format.probe != nullptr && format.probe(std::span(head.data(), size)))
            return format.type;
    return std::nullopt;
}
