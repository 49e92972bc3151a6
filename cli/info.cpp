// info: what each file holds, read from its header alone, as text or as JSON
// for scripts.
//
// DescribeFile gathers the fields of one file; the two printers only format
// them, so the text and the JSON always carry the same fields.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "operands.h"
#include "sound/buffer.h"
#include "sound/errors.h"
#include "sound/filetype.h"
#include "sound/sampleinfo.h"

namespace {

constexpr std::size_t kLabelWidth = 18;

// One line of a file's description. A number is printed as one in JSON;
// the text line shows it with its unit and note.
struct TInfoField {
    std::string label;             // "sample rate"; the JSON key is "sample_rate"
    std::optional<double> number;  // empty: a text field
    std::string text;              // the value as the text output shows it
};

struct TFileInfo {
    std::string path;
    std::vector<TInfoField> fields;

    void Text(const std::string& label, const std::string& value) {
        fields.push_back({label, std::nullopt, value});
    }
    // `shown` and `note` make the text line; JSON gets `value`.
    void Number(const std::string& label, double value, const std::string& shown,
                const std::string& note = {}) {
        fields.push_back({label, value, shown + note});
    }
    void Count(const std::string& label, std::uint64_t value, const std::string& note = {}) {
        Number(label, static_cast<double>(value), std::to_string(value), note);
    }
    void Rate(std::uint32_t rate, const std::string& note) {
        Number("sample rate", rate, std::to_string(rate) + " Hz", note);
    }
    void Duration(std::uint64_t frames, std::uint32_t rate, const std::string& note = {}) {
        if (rate == 0) {
            Text("duration", "unknown (no rate)");
            return;
        }
        const double seconds = static_cast<double>(frames) / static_cast<double>(rate);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.3f s", seconds);
        Number("duration", seconds, shown, note);
    }
};

// A sample beyond what a buffer counts is refused by every load.
bool TooLargeToConvert(std::uint64_t bytes) { return bytes > kMostSampleBytes; }
const std::string kCannotConvert = std::string("cannot be converted: ") + kReasonTooLarge;

// What every kind shares: the samples' coding and shape, and how a
// conversion takes them.
void DescribeSamples(const TSampleInfo& sample, TFileInfo& info) {
    info.Text("codec", sample.codec);
    info.Count("channels", sample.channels);
    info.Count("bits per sample", sample.bits);
    info.Count("frames", sample.frames);
    // The extensible form of 8-bit mono PCM goes through the decoder, which
    // gives back the very samples.
    const bool mono8 = sample.channels == 1 && sample.bits == 8 && sample.codec.ends_with("PCM");
    info.Text("converts as", TooLargeToConvert(sample.frames) ? kCannotConvert
                             : sample.asItStands              ? "8-bit mono, byte for byte"
                             : mono8                          ? "8-bit mono, the same samples"
                                     : "narrowed to 8-bit mono, one byte per frame");
}

void DescribeWav(const TSampleInfo& sample, TFileInfo& info) {
    const TPCMWaveFormat& format = sample.format;
    info.Text("type", "wav");
    info.Rate(sample.rate, "");
    info.Count("sample bytes", sample.dataLength);
    if (sample.declaredLength > sample.dataLength)
        info.Count("data length", sample.declaredLength, " (more than the file holds)");
    info.Duration(sample.frames, sample.rate);
    DescribeSamples(sample, info);
    info.Count("format tag", format.wFormatTag, " (" + CodecName(format.wFormatTag) + ")");
    if (sample.subformat != 0) info.Count("subformat tag", sample.subformat);
    info.Count("bytes per sec", format.nAvgBytesPerSec);
    info.Count("block align", format.nBlockAlign);
}

void DescribeSam(const TSampleInfo& sample, TFileInfo& info) {
    info.Text("type", "sam");
    info.Rate(sample.rate, " (not stored in the file; --rate)");
    info.Count("sample bytes", sample.dataLength);
    info.Duration(sample.frames, sample.rate);
    if (TooLargeToConvert(sample.dataLength)) info.Text("converts as", kCannotConvert);
}

void DescribeSmp(const TSampleInfo& sample, TFileInfo& info, std::uint16_t rate) {
    info.Text("type", "smp");
    if (!sample.hasHeader) {
        info.Text("header",
                  "none: the file is raw data, not loaded (convert or play it with "
                  "--headerless always)");
        info.Count("sample bytes", sample.dataLength);
        info.Duration(sample.dataLength, rate, " at " + std::to_string(rate) + " Hz (--rate)");
        if (TooLargeToConvert(sample.dataLength)) info.Text("converts as", kCannotConvert);
        return;
    }
    info.Rate(sample.c2Speed, " (C2 speed)");
    info.Count("sample bytes", sample.dataLength);
    if (sample.declaredLength > sample.dataLength)
        info.Count("header length", sample.declaredLength / sample.channels / (sample.bits / 8),
                   " (more than the file holds)");
    info.Duration(sample.frames, sample.c2Speed);
    DescribeSamples(sample, info);
    std::string flags = sample.flags == 0 ? "none" : "";
    const auto add = [&flags](bool set, const char* name) {
        if (set) flags += (flags.empty() ? "" : ", ") + std::string(name);
    };
    add(sample.loop, "loop");
    add(sample.stereo, "stereo");
    add(sample.sixteenBit, "16-bit");
    info.Count("flags", sample.flags, " (" + flags + ")");
    if (sample.loop) {
        info.Count("loop begin", sample.loopBegin);
        info.Count("loop end", sample.loopEnd);
    }
    info.Count("volume", sample.volume);
    info.Text("sample name", sample.sampleName);
    info.Count("C2 speed", sample.c2Speed);
    info.Text("DOS name", sample.dosName);
}

// The one place that reads a file for info, from its header alone; false
// after a failure that the library reported.
bool DescribeFile(TFileInfo& info, std::uint8_t type, std::uint16_t rate) {
    const TSampleKind kind = type == kTypeWav   ? TSampleKind::kWav
                             : type == kTypeSam ? TSampleKind::kSam
                                                : TSampleKind::kSmp;
    TSampleInfo sample;
    if (!ReadSampleInfo(info.path, kind, rate, sample)) return false;
    switch (kind) {
        case TSampleKind::kWav: DescribeWav(sample, info); break;
        case TSampleKind::kSam: DescribeSam(sample, info); break;
        case TSampleKind::kSmp: DescribeSmp(sample, info, rate); break;
    }
    return true;
}

void PrintText(const TFileInfo& info, bool first, TTerminal& terminal) {
    if (!first) terminal.Say("");
    terminal.Say(info.path);
    for (const TInfoField& field : info.fields) {
        std::string line = "  " + field.label + ":";
        line.resize(std::max(line.size() + 1, kLabelWidth + 3), ' ');
        terminal.Say(line + field.text);
    }
}

// A JSON string: quotes, backslashes and every control character escaped,
// C1 controls too so that no terminal acts on them, and bytes that are no
// UTF-8 shown as U+FFFD, so that any parser reads the result.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            quoted += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, each follower
        // 10xxxxxx, no overlong or surrogate forms, nothing past U+10FFFF.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        std::uint32_t code = length == 4 ? byte & 0x07u : length == 3 ? byte & 0x0Fu : byte & 0x1Fu;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto follower = static_cast<unsigned char>(text[i + k]);
            valid = (follower & 0xC0) == 0x80;
            code = code << 6 | (follower & 0x3Fu);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            quoted += "\\ufffd";
            ++i;
        } else if (code < 0xA0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
            quoted += escaped;
            i += length;
        } else {
            quoted.append(text, i, length);
            i += length;
        }
    }
    return quoted + "\"";
}

std::string JsonKey(std::string label) {
    std::replace(label.begin(), label.end(), ' ', '_');
    return JsonString(label);
}

std::string JsonNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string JsonObject(const TFileInfo& info) {
    std::string object = "  {\"file\": " + JsonString(info.path);
    for (const TInfoField& field : info.fields)
        object += ", " + JsonKey(field.label) + ": " +
                  (field.number ? JsonNumber(*field.number) : JsonString(field.text));
    return object + "}";
}

struct TInfoTarget {
    TFoundFile file;
    std::uint8_t type;
};

}  // namespace

int RunInfoCommand(const TCliOptions& options, TTerminal& terminal) {
    // Every operand is searched and every type settled before the first file
    // is read, so that a usage error comes alone.
    std::vector<TInfoTarget> targets;
    std::vector<std::string> missing;
    for (const std::string& operand : options.files) {
        const std::vector<TFoundFile> found = FindOperandFiles(operand);
        if (found.empty()) missing.push_back(operand);
        for (const TFoundFile& file : found)
            targets.push_back({file, ResolveType(options.sourceType, file.path, "--type")});
    }
    for (const std::string& operand : missing) ReportMissing(operand, terminal);

    bool allShown = missing.empty();
    std::size_t shown = 0;
    std::string json = "[";
    for (const TInfoTarget& target : targets) {
        if (terminal.OutputBroken()) break;  // nobody reads the rest
        TFileInfo info;
        info.path = target.file.path;
        if (!DescribeFile(info, target.type, options.rate)) {
            allShown = false;
            continue;
        }
        if (options.json)
            json += (shown == 0 ? "\n" : ",\n") + JsonObject(info);
        else
            PrintText(info, shown == 0, terminal);
        ++shown;
    }
    // The array comes whole, also when it is empty, so that a script can
    // always parse what it got.
    if (options.json) terminal.Print(json + (shown == 0 ? "]\n" : "\n]\n"));
    return terminal.Finish(allShown ? kExitConverted : kExitFailed);
}
