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
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "operands.h"
#include "sound/analysis/pitch.h"
#include "sound/formats/filetype.h"
#include "sound/formats/sampleinfo.h"
#include "sound/modules/modulereaders.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::size_t kLabelWidth = 18;

// One line of a file's description. The text line shows `text`; JSON
// gets a string, a number, true or false, or null by the kind.
struct TInfoField {
    enum Kind { kText, kNumber, kYesNo, kUnknown };

    TInfoField(std::string label, Kind kind, double number, bool yes, std::string text)
        : label(std::move(label)), kind(kind), number(number), yes(yes), text(std::move(text)) {}

    std::string label;  // "sample rate"; the JSON key is "sample_rate"
    Kind kind = kText;
    double number = 0;  // kNumber
    bool yes = false;   // kYesNo
    std::string text;   // the value as the text output shows it
    std::string key;    // the JSON key, when it is not the label's
    bool jsonOnly = false;
};

struct TFileInfo {
    std::string path;
    std::vector<TInfoField> fields;
    // A module's samples, each its own fields: an array of objects
    // ("samples") in JSON, and in the text the line `summary`.
    std::vector<TFileInfo> samples;
    std::string summary;
    bool blankSlot = false;  // a module's slot with neither sound nor name

    void Text(const std::string& label, const std::string& value) {
        fields.push_back({label, TInfoField::kText, 0, false, value});
    }
    // `shown` and `note` make the text line; JSON gets `value`.
    void Number(const std::string& label, double value, const std::string& shown,
                const std::string& note = {}) {
        fields.push_back({label, TInfoField::kNumber, value, false, shown + note});
    }
    void YesNo(const std::string& label, bool value, const std::string& shown) {
        fields.push_back({label, TInfoField::kYesNo, 0, value, shown});
    }
    void Count(const std::string& label, std::uint64_t value, const std::string& note = {}) {
        Number(label, static_cast<double>(value), std::to_string(value), note);
    }
    // A number, or null shown as `none`.
    void CountOrNone(const std::string& label, const std::optional<std::uint64_t>& value,
                     const std::string& none) {
        if (value)
            Count(label, *value);
        else
            fields.push_back({label, TInfoField::kUnknown, 0, false, none});
    }
    // "loop begin" and "loop end" (the frame after it), `none` without a loop.
    void Loop(const std::optional<TSampleLoop>& loop, const std::string& none) {
        CountOrNone("loop begin", loop ? std::optional<std::uint64_t>(loop->begin) : std::nullopt,
                    none);
        CountOrNone("loop end", loop ? std::optional<std::uint64_t>(loop->end) : std::nullopt,
                    none);
    }
    void Rate(std::uint32_t rate, const std::string& note) {
        Number("sample rate", rate, std::to_string(rate) + " Hz", note);
    }
    void Duration(std::uint64_t frames, std::uint32_t rate, const std::string& note = {}) {
        if (rate == 0) {
            fields.push_back({"duration", TInfoField::kUnknown, 0, false, "unknown (no rate)"});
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
    // So does ModPlug's ADPCM4 of a .smp decode to 8-bit mono.
    const bool mono8 = sample.channels == 1 && sample.bits == 8 &&
                       (sample.codec.ends_with("PCM") || sample.codec == "ModPlug ADPCM4");
    if (TooLargeToConvert(sample.frames)) {
        info.Text("converts as", kCannotConvert);
        return;
    }
    if (sample.asItStands || mono8) {
        info.Text("converts as",
                  sample.asItStands ? "8-bit mono, byte for byte" : "8-bit mono, the same samples");
        return;
    }
    // A WAV and a .smp with --keep-format hold 8 or 16 bits and one or two
    // channels: a PCM file of those as it stands, anything else decoded to
    // 16 bits and mixed down to two channels.
    const bool asPcm = sample.codec == "PCM" && (sample.bits == 8 || sample.bits == 16);
    const std::string kept = std::to_string(asPcm ? sample.bits : 16) + "-bit " +
                             (sample.channels == 1 ? "mono" : "stereo");
    info.Text("converts as", sample.kind == kTypeSmp
                                 ? kept + " in a WAV; narrowed to 8-bit mono in a .sam"
                                 : "narrowed to 8-bit mono, one byte per frame; " + kept +
                                       " in a .smp with --keep-format");
}

// The loop (its end the frame after it), volume and name that a conversion
// carries, for every kind that holds them.
void DescribeInstrument(const TSampleInfo& sample, TFileInfo& info) {
    const auto& loop = sample.instrumentLoop;
    info.Loop(loop, "none (no loop)");
    if (loop && loop->kind != TLoopKind::kForward)
        info.Text("loop kind", loop->kind == TLoopKind::kPingPong
                                   ? "ping-pong (converts as a forward loop)"
                                   : "backward (converts as a forward loop)");
    info.Count("volume", sample.instrumentVolume);
    info.Text("name", sample.instrumentName);
}

void DescribeWav(const TSampleInfo& sample, TFileInfo& info) {
    const TPCMWaveFormat& format = sample.format;
    info.Text("type", TypeName(kTypeWav));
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
    DescribeInstrument(sample, info);
}

void DescribeSam(const TSampleInfo& sample, TFileInfo& info) {
    info.Text("type", TypeName(kTypeSam));
    info.Rate(sample.rate, " (not stored in the file; --rate)");
    info.Count("sample bytes", sample.dataLength);
    info.Duration(sample.frames, sample.rate);
    if (TooLargeToConvert(sample.dataLength)) info.Text("converts as", kCannotConvert);
}

void DescribeSmp(const TSampleInfo& sample, TFileInfo& info, std::uint16_t rate) {
    info.Text("type", TypeName(kTypeSmp));
    if (!sample.hasHeader) {
        // What a load with --headerless always would take: the whole file as
        // 8-bit mono data at --rate.
        info.YesNo("header", false,
                   "none: raw data, loaded only with --headerless always (or ask)");
        info.Rate(rate, " (no header; --rate)");
        info.Count("sample bytes", sample.dataLength);
        info.Duration(sample.dataLength, rate);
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
    DescribeSamples(sample, info);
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
    DescribeInstrument(sample, info);
    info.Count("C2 speed", sample.c2Speed);
    info.Text("DOS name", sample.dosName);
}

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
    const std::optional<TModuleListing> listing = ListModule(info.path);
    if (!listing) return false;
    info.Text("type", "module");
    info.Text("format", listing->format);
    info.Text("title", listing->title);
    info.Count("sample slots", listing->samples.size());
    std::vector<std::string> damage = listing->damage;
    for (const TModuleSample& sample : listing->samples) {
        info.samples.push_back(DescribeModuleSample(sample));
        damage.insert(damage.end(), sample.damage.begin(), sample.damage.end());
    }
    for (const std::string& text : damage) terminal.Complain(info.path + ": " + text);
    return damage.empty();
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

// The one place that reads a file for info: its header, and with `pitch` the
// first frames of its sound; false after a failure that the library
// reported.
bool DescribeFile(TFileInfo& info, FileType kind, std::uint16_t rate, bool pitch,
                  std::optional<bool> signedData) {
    TSampleInfo sample;
    if (!ReadSampleInfo(info.path, kind, rate, sample, signedData)) return false;
    switch (kind) {
        case kTypeWav: DescribeWav(sample, info); break;
        case kTypeSam: DescribeSam(sample, info); break;
        case kTypeSmp: DescribeSmp(sample, info, rate); break;
    }
    if (!pitch) {
        DescribeNoPitch(info, "");
        return true;
    }
    TSampleStart start;
    if (!ReadSampleStart(info.path, sample, PitchFrames(sample.rate), start)) return false;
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
std::optional<FileType> InfoTypeOf(const TCliOptions& options, const std::string& path) {
    if (options.sourceType) return options.sourceType;
    return TypeFromExtension(path);
}

}  // namespace

int RunInfoCommand(const TCliOptions& options, TTerminal& terminal) {
    // Every operand is searched and every type settled before the first file
    // is read, so that a usage error comes alone.
    std::vector<TInfoTarget> targets;
    bool anyMissing = false;
    for (const std::string& operand : options.files) {
        if (options.recursive) {
            // A tree's sample files by their extensions, and its modules by
            // their content.
            const auto type = [&](const TFoundFile& file) {
                return TreeFileType(operand, options.sourceType, file);
            };
            const auto takes = [&](const TFoundFile& file) {
                return type(file) || (!options.sourceType && IsModuleInTree(file));
            };
            for (const TFoundFile& file :
                 FindOperandTree(operand, options.followLinks, takes, "sample file or module",
                                 terminal, anyMissing))
                targets.push_back({file.path, type(file)});
            continue;
        }
        const std::vector<TFoundFile> found = FindFiles(operand, options.followLinks);
        if (found.empty()) targets.push_back({operand, std::nullopt, false});
        for (const TFoundFile& file : found)
            targets.push_back({file.path, InfoTypeOf(options, file.path)});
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
