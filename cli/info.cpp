// info: what each file holds, read from its header, as text or as JSON for
// scripts; and with --pitch its pitch, heard from the first seconds of its
// sound (the one thing that reads sample data).
//
// DescribeFile gathers the fields of one file; the two printers only format
// them, so the text and the JSON always carry the same fields (but for the
// nulls of what a sample without a pitch lacks, which the text leaves out).
// Each file's text goes out in one write.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "operands.h"
#include "sound/analysis/pitch.h"
#include "sound/formats/filetype.h"
#include "sound/formats/infolines.h"
#include "sound/formats/sampleinfo.h"
#include "sound/modules/modulereaders.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kLabelWidth = 18;

using TInfoField = TInfoLine;

struct TFileInfo : TInfoLines {
    std::string path;
    // A module's samples, each its own fields: an array of objects
    // ("samples") in JSON, and in the text the line `summary`.
    std::vector<TFileInfo> samples;
    std::string summary;
    bool blankSlot = false;  // a module's slot with neither sound nor name
};

// One slot of a module: its number, and what extract would write of it.
TFileInfo DescribeModuleSample(const TModuleSample& sample) {
    TFileInfo info;
    const TSampleDescription& description = sample.description;
    info.Count("number", sample.number);
    info.Text("name", description.name);
    info.Count("frames", sample.frames);
    info.summary = "\"" + description.name + "\", " + std::to_string(sample.frames) + " frames";
    if (sample.IsEmpty()) {
        info.summary += " (empty)";
        info.blankSlot = description.name.empty();
        return info;
    }
    info.Count("bits", description.bits);
    info.Count("channels", description.channels);
    info.Rate(description.rate, "");
    const auto& loop = description.loop;
    info.Loop(loop, "none");
    if (loop && loop->kind != TLoopKind::kForward)
        info.Text("loop kind", loop->kind == TLoopKind::kPingPong ? "ping-pong" : "backward");
    const auto& sustain = description.sustainLoop;
    if (sustain) {
        info.Count("sustain loop begin", sustain->begin);
        info.Count("sustain loop end", sustain->end);
        if (sustain->kind != TLoopKind::kForward) info.Text("sustain loop kind", "ping-pong");
    }
    info.Count("volume", description.volume);
    if (!sample.instrumentName.empty()) info.Text("instrument", sample.instrumentName);
    info.summary += ", " + std::to_string(description.bits) + "-bit " +
                    (description.channels == 1 ? "mono" : "stereo") + ", " +
                    std::to_string(description.rate) + " Hz, ";
    const auto loopText = [](const TSampleLoop& shown, const char* what) {
        return std::string(shown.kind == TLoopKind::kPingPong   ? "ping-pong "
                           : shown.kind == TLoopKind::kBackward ? "backward "
                                                                : "") +
               what + " " + std::to_string(shown.begin) + " to " + std::to_string(shown.end) + ", ";
    };
    if (loop) info.summary += loopText(*loop, "loop");
    if (sustain) info.summary += loopText(*sustain, "sustain loop");
    info.summary += "volume " + std::to_string(description.volume);
    return info;
}

// A module's listing: no sample data are read. What the file lacks is said
// on standard error and in the JSON, and makes the status 1.
bool DescribeModule(TFileInfo& info, TTerminal& terminal) {
    TSoundOutcome opened;
    const std::optional<TModuleListing> listing = ListModule(info.path, opened);
    if (!listing) {
        ReportOutcome(opened);
        return false;
    }
    info.Text("type", "module");
    info.Text("format", listing->format);
    info.Text("title", listing->title);
    info.Count("sample slots", listing->samples.size());
    for (const TModuleSample& sample : listing->samples)
        info.samples.push_back(DescribeModuleSample(sample));
    for (const std::string& text : opened.damage) terminal.Complain(info.path + ": " + text);
    return opened.damage.empty();
}

// A number as JSON gets it: to `decimals` places, and never -0.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0;
}

// The pitch fields as nulls: the text says `why` (nothing when empty: the
// pitch was not asked for), the JSON keeps its four keys.
void DescribeNoPitch(TFileInfo& info, const std::string& why) {
    info.fields.emplace_back("pitch", TInfoField::kUnknown, 0, false, why);
    info.fields.back().key = "pitch_hz";
    info.fields.back().jsonOnly = why.empty();
    for (const char* label : {"note", "cents", "tuned rate"}) {
        info.fields.emplace_back(label, TInfoField::kUnknown, 0, false, "");
        info.fields.back().jsonOnly = true;
    }
}

// The pitch of a loaded sample at its rate: the fundamental, the nearest
// note, the cents from it and the rate that tunes it to a C; without a clear
// pitch "no clear pitch" in the text and nulls in the JSON. For any sample
// with a buffer, a module's too.
void DescribePitch(TBigBuffer& buffer, const TSampleDescription& description, TFileInfo& info) {
    const std::optional<TPitch> pitch =
        description.rate != 0 ? FindPitch(buffer, description) : std::nullopt;
    if (!pitch) {
        DescribeNoPitch(info, description.rate != 0 ? "no clear pitch" : "unknown (no rate)");
        return;
    }
    char text[32];
    const double hz = Rounded(pitch->hz, 2);
    std::snprintf(text, sizeof text, "%.2f Hz", hz);
    info.fields.emplace_back("pitch", TInfoField::kNumber, hz, false, text);
    info.fields.back().key = "pitch_hz";
    info.Text("note", pitch->note);
    const double cents = Rounded(pitch->cents, 1);
    std::snprintf(text, sizeof text, "%+.1f", cents);
    info.Number("cents", cents, text);
    info.Number("tuned rate", pitch->tunedRate, std::to_string(pitch->tunedRate) + " Hz",
                " (plays it as a C)");
}

// The one place that reads a file for info: its header, shown as its
// format's row shows it, and with `pitch` the first frames of its sound;
// false after a failure, which is reported.
bool DescribeFile(TFileInfo& info, FileType kind, std::uint16_t rate, bool pitch,
                  std::optional<bool> signedData) {
    TSampleInfo sample;
    if (const TSoundOutcome described = ReadSampleInfo(info.path, kind, rate, sample, signedData);
        !described) {
        ReportOutcome(described);
        return false;
    }
    ShowSampleInfo(sample, info);
    if (!pitch) {
        DescribeNoPitch(info, "");
        return true;
    }
    TSampleStart start;
    const TSoundOutcome started =
        ReadSampleStart(info.path, sample, PitchFrames(sample.rate), start);
    if (!started) {
        ReportOutcome(started);
        return false;
    }
    DescribePitch(*start.buffer, start.description, info);
    return true;
}

// A file's description as text, its lines each through Printable, for one
// write.
std::string InfoText(const TFileInfo& info, bool first) {
    std::string text = first ? "" : "\n";
    const auto say = [&text](const std::string& line) { text += Printable(line) + '\n'; };
    say(info.path);
    for (const TInfoField& field : info.fields) {
        if (field.jsonOnly) continue;
        std::string line = "  " + field.label + ":";
        line.resize(std::max(line.size() + 1, kLabelWidth + 3), ' ');
        // An empty name or title would leave the line blank after its label.
        const bool blank = field.kind == TInfoField::kText && field.text.empty();
        say(line + (blank ? "none" : field.text));
    }
    // A sample of a module on one line: "sample 3: "Lead", 6000 frames, ...";
    // a run of blank slots, the common tail of a MOD's 31, on one line too.
    const auto& samples = info.samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::size_t last = i;
        while (samples[i].blankSlot && last + 1 < samples.size() && samples[last + 1].blankSlot)
            ++last;
        const bool run = last > i;
        std::string line = run ? "  samples " + samples[i].fields.front().text + " to " +
                                     samples[last].fields.front().text + ":"
                               : "  sample " + samples[i].fields.front().text + ":";
        line.resize(std::max(line.size() + 1, kLabelWidth + 3), ' ');
        say(line + (run ? std::string("empty") : samples[i].summary));
        i = last;
    }
    return text;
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

std::string JsonValue(const TInfoField& field) {
    switch (field.kind) {
        case TInfoField::kNumber: return JsonNumber(field.number);
        case TInfoField::kYesNo: return field.yes ? "true" : "false";
        case TInfoField::kUnknown: return "null";
        default: return JsonString(field.text);
    }
}

std::string JsonFields(const std::vector<TInfoField>& fields) {
    std::string text;
    for (const TInfoField& field : fields)
        text += (text.empty() ? "" : ", ") +
                (field.key.empty() ? JsonKey(field.label) : JsonString(field.key)) + ": " +
                JsonValue(field);
    return text;
}

std::string JsonObject(const TFileInfo& info) {
    std::string object = "  {\"file\": " + JsonString(info.path);
    if (!info.fields.empty()) object += ", " + JsonFields(info.fields);
    if (!info.samples.empty()) {
        object += ", \"samples\": [";
        for (std::size_t i = 0; i < info.samples.size(); ++i)
            object += (i == 0 ? "{" : ", {") + JsonFields(info.samples[i].fields) + "}";
        object += "]";
    }
    return object + "}";
}

// A file that could not be shown: its path and the message that said why.
std::string JsonFailure(const std::string& path, const std::string& message) {
    return "  {\"file\": " + JsonString(path) + ", \"error\": " + JsonString(message) + "}";
}

// One file to show, or an operand that names none.
struct TInfoTarget {
    std::string path;              // the file, or the operand
    std::optional<FileType> type;  // a sample file's type
    bool found = true;             // false for an operand that names no file
};

// A file's type as --type or its extension tells it; nothing (a module) for
// any other extension.
// A file's type as --type, its content or its extension tells it, in that
// order; nothing (a module) when none does. Content that tells another type
// than the name is said.
std::optional<FileType> InfoTypeOf(const TCliOptions& options, const TFoundFile& file,
                                   TTerminal& terminal) {
    if (options.sourceType) return options.sourceType;
    if (const std::optional<FileType> content = ContentTypeNotItsName(file)) {
        terminal.Complain(ReadByContentText(file.path, *content));
        return content;
    }
    return TypeFromExtension(file.name);
}

}  // namespace

int RunInfoCommand(const TCliOptions& options, TTerminal& terminal) {
    // Every operand is searched and every type settled before the first file
    // is read, so that a usage error comes alone.
    std::vector<TInfoTarget> targets;
    bool anyMissing = false;
    for (const std::string& operand : options.files) {
        if (options.recursive) {
            // A tree's sample files by their extensions or their content,
            // and its modules by their content; each type settled once.
            std::map<std::string, std::optional<FileType>> types;
            const auto takes = [&](const TFoundFile& file) {
                const std::optional<FileType> type =
                    TreeFileType(operand, options.sourceType, file);
                if (!type && (options.sourceType || !IsModuleInTree(file))) return false;
                types.emplace(file.path, type);
                return true;
            };
            for (const TFoundFile& file :
                 FindOperandTree(operand, options.followLinks, takes, "sample file or module",
                                 terminal, anyMissing)) {
                const std::optional<FileType> type = types.at(file.path);
                if (type && !options.sourceType && TypeFromExtension(file.name) != type)
                    terminal.Complain(ReadByContentText(file.path, *type));
                targets.push_back({file.path, type});
            }
            continue;
        }
        const std::vector<TFoundFile> found = FindFiles(operand, options.followLinks);
        if (found.empty()) targets.push_back({operand, std::nullopt, false});
        for (const TFoundFile& file : found)
            targets.push_back({file.path, InfoTypeOf(options, file, terminal)});
    }

    // Files in the operands' order; one that cannot be shown is an object
    // with its message in the JSON, as on standard error.
    bool allShown = !anyMissing;
    std::size_t shown = 0;
    std::string json = "[";
    const auto addJson = [&json](const std::string& object) {
        json += (json.size() == 1 ? "\n" : ",\n") + object;
    };
    for (const TInfoTarget& target : targets) {
        if (terminal.OutputBroken()) break;  // nobody reads the rest
        if (!target.found) {
            allShown = false;
            const std::string message = ReportMissing(target.path, terminal);
            if (options.json) addJson(JsonFailure(target.path, message));
            continue;
        }
        TFileInfo info;
        info.path = target.path;
        const unsigned failuresBefore = terminal.Failures();
        const bool whole = target.type ? DescribeFile(info, *target.type, options.rate,
                                                      options.pitch, options.signedData)
                                       : DescribeModule(info, terminal);
        if (terminal.Failures() != failuresBefore && info.fields.empty()) {
            allShown = false;
            if (options.json) addJson(JsonFailure(target.path, terminal.LastFailure()));
            continue;
        }
        if (!whole) allShown = false;
        if (options.json)
            addJson(JsonObject(info));
        else
            terminal.Print(InfoText(info, shown == 0));
        ++shown;
    }
    // The array comes whole, also when it is empty, so that a script can
    // always parse what it got.
    if (options.json) terminal.Print(json + (json.size() == 1 ? "]\n" : "\n]\n"));
    return terminal.Finish(allShown ? kExitConverted : kExitFailed);
}
