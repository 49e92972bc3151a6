#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>

#include "app/filetype.h"

namespace {

enum TLongOnly : int { kOptFrom = 256, kOptTo, kOptType, kOptRate, kOptHeaderless };

// Options each command accepts. getopt_long permutes, so options may also
// follow the operands ("convert a.sam -o a.wav --rate 8000").
const option kConvertOptions[] = {
    {"from", required_argument, nullptr, kOptFrom},
    {"to", required_argument, nullptr, kOptTo},
    {"rate", required_argument, nullptr, kOptRate},
    {"headerless", required_argument, nullptr, kOptHeaderless},
    {"verbose", no_argument, nullptr, 'v'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const option kPlayOptions[] = {
    {"type", required_argument, nullptr, kOptType},
    {"rate", required_argument, nullptr, kOptRate},
    {"headerless", required_argument, nullptr, kOptHeaderless},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const option kInfoOptions[] = {
    {"type", required_argument, nullptr, kOptType},
    {"rate", required_argument, nullptr, kOptRate},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

struct TCommandSpec {
    const char* name;
    TCommand command;
    const char* shortOptions;  // leading ':' makes a missing value return ':'
    const option* longOptions;
};

const TCommandSpec kCommands[] = {
    {"convert", TCommand::kConvert, ":hvo:", kConvertOptions},
    {"play", TCommand::kPlay, ":h", kPlayOptions},
    {"info", TCommand::kInfo, ":h", kInfoOptions},
};

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string LastComponent(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::uint8_t RequireType(const std::string& value, const char* option) {
    if (auto type = ParseTypeName(value)) return *type;
    throw TUsageError(std::string(option) + " takes wav, sam or smp, not '" + value + "'");
}

THeaderless RequireHeaderless(const std::string& value) {
    const std::string mode = Lowered(value);
    if (mode == "ask") return THeaderless::kAsk;
    if (mode == "always") return THeaderless::kAlways;
    if (mode == "never") return THeaderless::kNever;
    throw TUsageError("--headerless takes ask, always or never, not '" + value + "'");
}

void ParseCommandOptions(const TCommandSpec& spec, int argc, char** argv, TCliOptions& options) {
    opterr = 0;  // our own messages, and exit status 2 rather than getopt's
    optind = 0;  // 0, not 1: glibc then starts afresh, permutation state included
    for (;;) {
        const int option = getopt_long(argc, argv, spec.shortOptions, spec.longOptions, nullptr);
        if (option == -1) break;
        switch (option) {
            case kOptFrom:
                options.sourceType = RequireType(optarg, "--from");
                break;
            case kOptTo:
                options.destinationType = RequireType(optarg, "--to");
                break;
            case kOptType:
                options.sourceType = RequireType(optarg, "--type");
                break;
            case kOptRate:
                options.rate = ParseRate(optarg);
                break;
            case kOptHeaderless:
                options.headerless = RequireHeaderless(optarg);
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'o':
                options.destination = optarg;
                break;
            case 'h':
                options.command = TCommand::kHelp;
                return;
            case ':':
                throw TUsageError(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                if (optopt != 0 && optopt < 256)
                    throw TUsageError(std::string("unknown option -") + static_cast<char>(optopt) +
                                      " for " + spec.name);
                throw TUsageError(std::string("unknown option ") + argv[optind - 1] + " for " +
                                  spec.name);
        }
    }
    options.files.assign(argv + optind, argv + argc);
}

void CheckOperands(const TCliOptions& options) {
    const std::size_t count = options.files.size();
    switch (options.command) {
        case TCommand::kConvert:
            if (count == 0) throw TUsageError("convert needs a SOURCE");
            if (count > 1)
                throw TUsageError(
                    "convert takes one SOURCE; quote a wildcard pattern ('*.sam') "
                    "so that the shell does not expand it");
            if (options.destination.empty()) throw TUsageError("convert needs -o DEST");
            break;
        case TCommand::kPlay:
            if (count != 1) throw TUsageError("play takes exactly one FILE");
            break;
        case TCommand::kInfo:
            if (count == 0) throw TUsageError("info needs at least one FILE");
            break;
        default:
            break;
    }
}

}  // namespace

TCliOptions ParseCommandLine(int argc, char** argv) {
    TCliOptions options;
    if (argc < 2) throw TUsageError("no command given");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") return options;
    if (first == "--version") {
        options.command = TCommand::kVersion;
        return options;
    }
    for (const TCommandSpec& spec : kCommands) {
        if (first != spec.name) continue;
        options.command = spec.command;
        // The command word stands in for argv[0], as getopt expects.
        ParseCommandOptions(spec, argc - 1, argv + 1, options);
        CheckOperands(options);
        return options;
    }
    throw TUsageError("unknown command '" + first + "'");
}

std::optional<std::uint8_t> ParseTypeName(const std::string& text) {
    const std::string name = Lowered(text);
    if (name == "wav") return kTypeWav;
    if (name == "sam") return kTypeSam;
    if (name == "smp") return kTypeSmp;
    return std::nullopt;
}

std::optional<std::uint8_t> TypeFromExtension(const std::string& path) {
    const std::string last = LastComponent(path);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return ParseTypeName(last.substr(dot + 1));
}

std::uint8_t ResolveType(const std::optional<std::uint8_t>& given, const std::string& path,
                         const char* option) {
    if (given) return *given;
    if (auto type = TypeFromExtension(path)) return *type;
    throw TUsageError("cannot tell the type of '" + path + "' from its extension; give " + option +
                      " wav, sam or smp");
}

const char* TypeName(std::uint8_t type) {
    switch (type) {
        case kTypeWav:
            return "wav";
        case kTypeSam:
            return "sam";
        case kTypeSmp:
            return "smp";
        default:
            return "?";
    }
}

std::uint16_t ParseRate(const std::string& text) {
    const bool digits =
        !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const unsigned long value = digits ? std::stoul(text) : 0;
    if (value < 1 || value > 65535)
        throw TUsageError("--rate takes a whole number from 1 to 65535, not '" + text + "'");
    return static_cast<std::uint16_t>(value);
}

std::string UsageText() {
    return R"(Usage: kestrelle-cli convert [--from TYPE] [--to TYPE] [--rate N]
                             [--headerless ask|always|never] [-v] SOURCE -o DEST
       kestrelle-cli play [--type TYPE] [--rate N] [--headerless MODE] FILE
       kestrelle-cli info [--type TYPE] [--rate N] FILE...
       kestrelle-cli --help | --version

Converts 8-bit mono samples between RIFF WAVE (.wav), raw signed (.sam) and
ScreamTracker 3 (.smp) files, plays one file, or shows what files hold.

  SOURCE              a file, or a quoted wildcard pattern such as 'snd/*.sam'
  -o, --output DEST   the destination; its ? and * take characters from the
                      name and extension of each source file
  --from TYPE         the source type: wav, sam or smp (default: from the
                      extension of SOURCE)
  --to TYPE           the destination type (default: from the extension of DEST)
  --type TYPE         the type of FILE (default: from its extension)
  --rate N            samples per second of .sam data and of a .smp without
                      header, 1 to 65535 (default 11025)
  --headerless MODE   a .smp without header: ask (the default on a terminal),
                      always load it as raw data, or never (the default otherwise)
  -v, --verbose       print one line for each converted file
  -h, --help          show this help
  --version           show the version

Exit status: 0 when every file was converted, 1 when any failed, 2 for a
usage error.
)";
}
