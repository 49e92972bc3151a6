// info: what each file holds, as the library loads it, plus the header fields
// that a load does not keep (the .smp header's DOS file name).

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/filetype.h"
#include "commands.h"
#include "platform/endian.h"
#include "platform/fileio.h"
#include "sound/errors.h"
#include "sound/sam.h"
#include "sound/smp.h"
#include "sound/wav.h"

namespace {

constexpr std::size_t kLabelWidth = 18;

std::string Duration(std::uint64_t bytes, std::uint32_t bytesPerSecond) {
    if (bytesPerSecond == 0) return "unknown (no byte rate)";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s",
                  static_cast<double>(bytes) / static_cast<double>(bytesPerSecond));
    return text;
}

std::uint32_t SizeOf(const TBigBuffer* buffer) { return buffer ? buffer->Size() : 0; }

class TInfoPrinter {
public:
    explicit TInfoPrinter(TTerminal& terminal) : terminal(terminal) {}

    void Field(const std::string& label, const std::string& value) {
        std::string line = "  " + label + ":";
        line.resize(std::max(line.size() + 1, kLabelWidth + 3), ' ');
        terminal.Say(line + value);
    }
    void Field(const std::string& label, std::uint64_t value) {
        Field(label, std::to_string(value));
    }
    // Starts a file's entry; entries are parted by a blank line.
    void Heading(const std::string& path) {
        if (anyEntry) terminal.Say("");
        anyEntry = true;
        terminal.Say(path);
    }

private:
    TTerminal& terminal;
    bool anyEntry = false;
};

bool ShowWav(const std::string& path, TInfoPrinter& out) {
    const TWAVFile file(path);
    if (!file.valid) return false;
    const TPCMWaveFormat& format = file.format;
    const std::uint32_t bytes = SizeOf(file.buffer);
    out.Heading(path);
    out.Field("type", "wav");
    out.Field("sample rate", std::to_string(format.nSamplesPerSec) + " Hz");
    out.Field("sample bytes", bytes);
    out.Field("duration", Duration(bytes, format.nAvgBytesPerSec));
    out.Field("format tag", std::to_string(format.wFormatTag) +
                                (format.wFormatTag == TPCMWaveFormat::kTagPCM ? " (PCM)" : ""));
    out.Field("channels", format.nChannels);
    out.Field("samples per sec", format.nSamplesPerSec);
    out.Field("bytes per sec", format.nAvgBytesPerSec);
    out.Field("block align", format.nBlockAlign);
    out.Field("bits per sample", format.wBitsPerSample);
    return true;
}

bool ShowSam(const std::string& path, std::uint16_t rate, TInfoPrinter& out) {
    const TSAMFile file(path);
    if (!file.valid) return false;
    const std::uint32_t bytes = SizeOf(file.buffer);
    out.Heading(path);
    out.Field("type", "sam");
    out.Field("sample rate", std::to_string(rate) + " Hz (not stored in the file; --rate)");
    out.Field("sample bytes", bytes);
    out.Field("duration", Duration(bytes, rate));
    return true;
}

// The raw 80-byte header, read before the library sees the file so that a
// file without header is described instead of raising the load question.
struct TRawSMPHeader {
    bool opened = false;
    bool marked = false;
    std::uint64_t fileLength = 0;
    std::string reason;
    std::array<std::uint8_t, kSMPHeaderSize> bytes{};

    explicit TRawSMPHeader(const std::string& path) {
        TInputFile in;
        if (!in.Open(path)) {
            reason = in.Reason();
            return;
        }
        opened = true;
        fileLength = in.Length();
        marked = fileLength >= kSMPHeaderSize &&
                 in.Read(bytes.data(), bytes.size()) == bytes.size() &&
                 HasSMPMarker(bytes.data());
    }

    // The length field as written; a load cuts it to what the file holds.
    std::uint32_t DeclaredLength() const { return GetLE32(bytes.data() + smp_header::kLengthAt); }

    std::string DosName() const {
        const auto* first = reinterpret_cast<const char*>(bytes.data() + smp_header::kDosNameAt);
        std::size_t length = 0;
        while (length < smp_header::kDosNameWidth && first[length] != '\0') ++length;
        return std::string(first, length);
    }
};

bool ShowSmp(const std::string& path, std::uint16_t rate, TInfoPrinter& out) {
    const TRawSMPHeader header(path);
    if (!header.opened) {
        ReportError(TXFile(kErrOpen, path, header.reason));
        return false;
    }
    if (!header.marked) {
        out.Heading(path);
        out.Field("type", "smp");
        out.Field("header",
                  "none: the file is raw data, not loaded (convert or play it with "
                  "--headerless always)");
        out.Field("sample bytes", header.fileLength);
        out.Field("duration", Duration(header.fileLength, rate) + " at " + std::to_string(rate) +
                                  " Hz (--rate)");
        return true;
    }

    const TSMPFile file(path, rate);
    if (!file.valid) return false;
    const std::uint32_t bytes = SizeOf(file.buffer);
    const std::uint32_t declared = header.DeclaredLength();
    std::string byteText = std::to_string(bytes);
    if (declared > bytes)
        byteText = std::to_string(declared) + " (by the header; the file holds only " +
                   std::to_string(bytes) + ")";
    out.Heading(path);
    out.Field("type", "smp");
    out.Field("sample rate", std::to_string(file.c2Speed) + " Hz (C2 speed)");
    out.Field("sample bytes", byteText);
    out.Field("duration", Duration(bytes, file.c2Speed));
    out.Field("sample name", file.sampleName);
    out.Field("C2 speed", file.c2Speed);
    out.Field("DOS name", header.DosName());
    return true;
}

}  // namespace

int RunInfoCommand(const TCliOptions& options, TTerminal& terminal) {
    // Every type is settled before the first file is read, so that a usage
    // error comes alone.
    std::vector<std::uint8_t> types;
    for (const std::string& path : options.files)
        types.push_back(ResolveType(options.sourceType, path, "--type"));

    TInfoPrinter out(terminal);
    bool allShown = true;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        const std::string& path = options.files[i];
        bool shown = false;
        switch (types[i]) {
            case kTypeWav:
                shown = ShowWav(path, out);
                break;
            case kTypeSam:
                shown = ShowSam(path, options.rate, out);
                break;
            default:
                shown = ShowSmp(path, options.rate, out);
                break;
        }
        allShown = allShown && shown;
    }
    return allShown ? kExitConverted : kExitFailed;
}
