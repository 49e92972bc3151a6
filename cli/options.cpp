/*
 * Turns the words of the command line into one TCliOptions, and puts together the help text of
 * each command. ParseCommandLine picks a row of the command table, runs getopt_long with that
 * row's options and then checks the number of operands; the Require helpers turn option values
 * into typed ones. A bad value, option or operand count ends the parse with TUsageError, which
 * main reports with the usage exit status. ResolveType and CheckFit come after parsing, when a
 * path or a destination type is at hand. The parse works through getopt's global variables
 * (optind, optarg, optopt, opterr), so two parses must not overlap.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <vector>

#include "sound/formats/formattable.h"

namespace {

// Codes for the options that have no letter. They start at 256, above any character code, because
// getopt_long returns letters and these through the same int and one switch tells them apart. An
// entry that gets a table row but no case in that switch ends in its default branch and is
// reported as unknown.
enum TLongOnly : int {
    kOptFrom = 256,
    kOptTo,
    kOptType,
    kOptRate,
    kOptHeaderless,
    kOptJson,
    kOptKeepFormat,
    kOptNames,
    kOptFolders,
    kOptOnce,
    kOptDither,
    kOptNormalize,
    kOptFit,
    kOptPitch,
    kOptSign,
    kOptLoop,
    kOptVolume,
    kOptName,
    kOptRetune,
    kOptResample,
    kOptChannel,
    kOptTrim,
    kOptUnsigned,
};

// The edits on the way, which convert and extract take besides their own.
const option kEditOptions[] = {
    {"loop", required_argument, nullptr, kOptLoop},
    {"volume", required_argument, nullptr, kOptVolume},
    {"name", required_argument, nullptr, kOptName},
    {"retune", required_argument, nullptr, kOptRetune},
    {"resample", required_argument, nullptr, kOptResample},
    {"channel", required_argument, nullptr, kOptChannel},
    {"trim", required_argument, nullptr, kOptTrim},
};

// Options each command accepts. getopt_long permutes, so options may also
// follow the operands ("convert a.sam -o a.wav --rate 8000").
const option kConvertOptions[] = {
    {"from", required_argument, nullptr, kOptFrom},
    {"to", required_argument, nullptr, kOptTo},
    {"rate", required_argument, nullptr, kOptRate},
    {"headerless", required_argument, nullptr, kOptHeaderless},
    {"sign", required_argument, nullptr, kOptSign},
    {"dither", no_argument, nullptr, kOptDither},
    {"normalize", no_argument, nullptr, kOptNormalize},
    {"fit", required_argument, nullptr, kOptFit},
    {"keep-format", no_argument, nullptr, kOptKeepFormat},
    {"unsigned", no_argument, nullptr, kOptUnsigned},
    {"recursive", no_argument, nullptr, 'r'},
    {"dereference", no_argument, nullptr, 'L'},
    {"verbose", no_argument, nullptr, 'v'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// An option that means the same in several commands keeps one code in all the tables, so the
// single switch in ParseCommandOptions serves every command. An option that is not listed here is
// refused for play, even if the switch has a case for it.
const option kPlayOptions[] = {
    {"type", required_argument, nullptr, kOptType},
    {"rate", required_argument, nullptr, kOptRate},
    {"unsigned", no_argument, nullptr, kOptUnsigned},
    {"headerless", required_argument, nullptr, kOptHeaderless},
    {"once", no_argument, nullptr, kOptOnce},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// With the edits added, extract knows both --names (no value) and --name (a value). getopt_long
// prefers an exact match, so --name is not taken for a shortened --names, while --na fits both and
// is refused. Since unique prefixes are accepted, a new long option can make a shortening
// ambiguous that worked before.
const option kExtractOptions[] = {
    {"to", required_argument, nullptr, kOptTo},
    {"dither", no_argument, nullptr, kOptDither},
    {"normalize", no_argument, nullptr, kOptNormalize},
    {"fit", required_argument, nullptr, kOptFit},
    {"keep-format", no_argument, nullptr, kOptKeepFormat},
    {"names", no_argument, nullptr, kOptNames},
    {"folders", no_argument, nullptr, kOptFolders},
    {"unsigned", no_argument, nullptr, kOptUnsigned},
    {"recursive", no_argument, nullptr, 'r'},
    {"dereference", no_argument, nullptr, 'L'},
    {"verbose", no_argument, nullptr, 'v'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// --type here and --from in convert both end up in sourceType; only the name quoted in messages
// differs. The edits are not among info's options, so --trim or --volume is refused as unknown.
const option kInfoOptions[] = {
    {"type", required_argument, nullptr, kOptType},
    {"rate", required_argument, nullptr, kOptRate},
    {"json", no_argument, nullptr, kOptJson},
    {"pitch", no_argument, nullptr, kOptPitch},
    {"sign", required_argument, nullptr, kOptSign},
    {"recursive", no_argument, nullptr, 'r'},
    {"dereference", no_argument, nullptr, 'L'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// One command's grammar. A letter has to stand both in shortOptions and, as the value of its long
// form, in longOptions: leave it out of the first and -r is unknown though --recursive works.
struct TCommandSyntax {
    const char* name;
    TCommand command;
    const char* shortOptions;  // leading ':' makes a missing value return ':'
    const option* longOptions;
    // False unless a row says otherwise, so the rows of play and info can leave it out.
    bool takesEdits = false;  // and kEditOptions
};

// The colon after a letter means it takes a value: in ":hvo:rL" only -o does, and -vrL can be
// written as one word. Help and version have no row here; ParseCommandLine answers them before it
// looks at this table.
const TCommandSyntax kCommands[] = {
    {"convert", TCommand::kConvert, ":hvo:rL", kConvertOptions, true},
    {"play", TCommand::kPlay, ":h", kPlayOptions},
    {"extract", TCommand::kExtract, ":hvo:rL", kExtractOptions, true},
    {"info", TCommand::kInfo, ":hrL", kInfoOptions},
};

// The long options of a command, as getopt_long takes them.
std::vector<option> LongOptions(const TCommandSyntax& syntax) {
    // Built anew for each parse. The rows are copied, but their names still point at string
    // literals, so the copies stay valid for as long as the vector does.
    std::vector<option> options;
    for (const option* each = syntax.longOptions; each->name != nullptr; ++each)
        options.push_back(*each);
    // The edits go in before the closing row. getopt_long stops at the first row without a name,
    // so anything placed after it would never be found; for the same reason the loop above leaves
    // the table's own closing row out of the copy.
    if (syntax.takesEdits)
        options.insert(options.end(), std::begin(kEditOptions), std::end(kEditOptions));
    // Without this row getopt_long would read past the end of the vector.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// Works on its own copy, so callers can compare without regard to case and still quote the value
// in a message as it was typed.
std::string Lowered(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for a negative value, which a
    // plain char holding a byte above 127 may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A type of `allowed` by its name: the rows that are read for --from and
// --type, those that are written for --to.
FileType RequireType(const std::string& value, const char* option,
                     const std::vector<FileType>& allowed) {
    // A name that means nothing and a type that is known but not in `allowed` get the same
    // refusal, which lists what would be accepted. --to therefore turns down a type that can only
    // be read, in the words used for a misspelled one.
    const std::optional<FileType> type = ParseTypeName(value);
    if (type && IndexOfType(allowed, *type) >= 0) return *type;
    throw TUsageError(std::string(option) + " takes " + TypeNamesText(allowed) + ", not '" + value +
                      "'");
}

// Ignores case, so "Always" is accepted. When the option is not given at all, the field stays
// empty and Run asks TTerminal for the default instead, except for info, which is always set to
// never.
THeaderless RequireHeaderless(const std::string& value) {
    const std::string mode = Lowered(value);
    if (mode == "ask") return THeaderless::kAsk;
    if (mode == "always") return THeaderless::kAlways;
    if (mode == "never") return THeaderless::kNever;
    throw TUsageError("--headerless takes ask, always or never, not '" + value + "'");
}

// True stands for signed. The option is left unset when --sign is absent, which is not the same as
// either answer.
bool RequireSign(const std::string& value) {
    const std::string sign = Lowered(value);
    if (sign == "signed") return true;
    if (sign == "unsigned") return false;
    throw TUsageError("--sign takes signed or unsigned, not '" + value + "'");
}

// A frame ("400") or seconds ("1.5s"); nothing for text that is neither.
std::optional<TSamplePoint> ParsePoint(const std::string& text) {
    // Only a final s or S marks seconds. It is cut off before the number is looked at, so an s
    // anywhere else fails the digit test below.
    const bool seconds = !text.empty() && (text.back() == 's' || text.back() == 'S');
    const std::string number = seconds ? text.substr(0, text.size() - 1) : text;
    const auto digits = [](const std::string& part) {
        // all_of is true for an empty part, which is what lets "2.s" and ".5s" through. The case
        // where both parts are empty ("s" or "." alone) therefore needs its own test below.
        return std::all_of(part.begin(), part.end(),
                           [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    // Splits at the first dot: "1.5s" gives whole "1" and fraction "5", while "400" has no dot and
    // gives whole "400" and an empty fraction. In "1.2.3s" the fraction is "2.3", whose dot is no
    // digit, so the text is refused.
    const std::size_t dot = number.find('.');
    const std::string whole = number.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
    // No sample lasts beyond what nine digits of seconds or ten of frames count.
    if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty()) ||
        whole.size() > (seconds ? 9u : 10u) || (!seconds && dot != std::string::npos))
        return std::nullopt;
    // The checks above leave only digits with at most one dot, so stod is not handed a sign, an
    // exponent, a blank or a word such as "inf", all of which it would accept by itself. "1.5s"
    // becomes 1.5 with seconds set, "400" becomes 400 without.
    return TSamplePoint{std::stod(number), seconds};
}

// BEGIN:END for --loop and --trim; an empty BEGIN is the first frame, an
// empty END the end of the sample.
TSampleRange RequireRange(const std::string& text, const char* option) {
    // Made before anything is checked because a missing colon, a bad BEGIN and a bad END all throw
    // this same text.
    const std::string usage = std::string(option) +
                              " takes BEGIN:END in frames, or seconds with s (100:5000, "
                              "0.5s:2s), not '" +
                              text + "'";
    // Only the first colon divides the text. In "1:2:3" END becomes "2:3", which ParsePoint
    // refuses, so a surplus colon needs no test of its own.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) throw TUsageError(usage);
    const std::string begin = text.substr(0, colon);
    const std::string end = text.substr(colon + 1);
    // A side that is left empty keeps the value TSampleRange starts with, so ":5000" changes only
    // the end and ":" changes neither.
    TSampleRange range;
    if (!begin.empty()) {
        const std::optional<TSamplePoint> point = ParsePoint(begin);
        if (!point) throw TUsageError(usage);
        range.begin = *point;
    }
    if (!end.empty()) {
        // ParsePoint's empty result is turned into an error at once. After this function an empty
        // range.end can only mean that END was left out, never that it was unreadable.
        range.end = ParsePoint(end);
        if (!range.end) throw TUsageError(usage);
        // The two ends can be compared only in the same unit: "1s:5000" depends on a sample rate
        // that is not known here, so it passes. In one unit, END is the frame after the last, so
        // "100:100" would hold nothing and is refused along with "200:100".
        if (range.end->seconds == range.begin.seconds && range.end->value <= range.begin.value)
            throw TUsageError(std::string(option) + " " + text + ": END must come after BEGIN");
    }
    return range;
}

// A whole number from `least` to `most`, `what` it stands for named in the
// refusal.
std::uint32_t RequireWhole(const std::string& text, const char* option, std::uint32_t least,
                           std::uint32_t most, const char* what) {
    // The length is limited before the conversion, so stoull cannot overflow: ten digits are at
    // most 9999999999, which fits 64 bits. Leading zeros count towards the ten. A sign or a blank,
    // which stoull would accept, fails the digit test.
    const bool digits =
        !text.empty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // The 0 only fills in for text that is no number. `digits` is still tested beside the range
    // because `least` may be 0, as it is for --volume, and "abc" would otherwise pass as volume 0.
    const unsigned long long value = digits ? std::stoull(text) : 0;
    if (!digits || value < least || value > most)
        throw TUsageError(std::string(option) + " takes " + what + " from " +
                          std::to_string(least) + " to " + std::to_string(most) + ", not '" + text +
                          "'");
    // Loses nothing, since `value` has just been found to be no greater than `most`, which is
    // itself 32 bits wide.
    return static_cast<std::uint32_t>(value);
}

// Like the other word options it ignores case but takes no shortened form: "l" is refused.
TChannelPick RequireChannel(const std::string& value) {
    const std::string pick = Lowered(value);
    if (pick == "left") return TChannelPick::kLeft;
    if (pick == "right") return TChannelPick::kRight;
    if (pick == "mix") return TChannelPick::kMix;
    throw TUsageError("--channel takes left, right or mix, not '" + value + "'");
}

// The rates the edits take: far beyond any sample's.
constexpr std::uint32_t kMostEditRate = 1000000;

// Fills `options` from argv, where argv[0] is the command word. options.command must be set before
// the call, since -h copies it into helpTopic. Options are handled in the order given and the
// first bad one throws, so "--rate x --help" reports the rate while "--help --rate x" shows the
// help. An option given twice keeps its last value.
void ParseCommandOptions(const TCommandSyntax& syntax, int argc, char** argv,
                         TCliOptions& options) {
    // Has to outlive the loop, because each getopt_long call below reads the table through data().
    const std::vector<option> longOptions = LongOptions(syntax);
    opterr = 0;  // our own messages, and exit status 2 rather than getopt's
    optind = 0;  // 0, not 1: glibc then starts afresh, permutation state included
    for (;;) {
        // The rows have a null flag pointer, so getopt_long returns the row's own code here
        // instead of storing it somewhere. The variable hides the struct `option` inside the loop.
        const int option =
            getopt_long(argc, argv, syntax.shortOptions, longOptions.data(), nullptr);
        // Returned when the options are used up or after a "--", which lets a file whose name
        // begins with a dash be given as an operand.
        if (option == -1) break;
        switch (option) {
            case kOptFrom: options.sourceType = RequireType(optarg, "--from", ReadTypes()); break;
            case kOptTo:
                options.destinationType = RequireType(optarg, "--to", WrittenTypes());
                break;
            case kOptType: options.sourceType = RequireType(optarg, "--type", ReadTypes()); break;
            // Goes through ParseRate rather than RequireWhole: this rate has to fit 16 bits, while
            // --retune and --resample go up to kMostEditRate.
            case kOptRate: options.rate = ParseRate(optarg); break;
            case kOptHeaderless: options.headerless = RequireHeaderless(optarg); break;
            case kOptSign: options.signedData = RequireSign(optarg); break;
            case 'v': options.verbose = true; break;
            case 'r': options.recursive = true; break;
            case 'L': options.followLinks = true; break;
            case kOptJson: options.json = true; break;
            case kOptPitch: options.pitch = true; break;
            case kOptKeepFormat: options.keepFormat = true; break;
            case kOptNames: options.names = true; break;
            case kOptFolders: options.folders = true; break;
            case kOptDither: options.dither = true; break;
            case kOptNormalize: options.normalize = true; break;
            case kOptFit:
                if (Lowered(optarg) != "st3")
                    throw TUsageError(std::string("--fit takes st3, not '") + optarg + "'");
                options.fitST3 = true;
                break;
            case kOptOnce: options.once = true; break;
            case kOptUnsigned: options.unsignedRaw = true; break;
            case kOptLoop:
                // The two fields are set together so that the last --loop wins whichever way round
                // they come. After "--loop 10:20 --loop none" the range is gone and removeLoop is
                // set; after "--loop none --loop 10:20" removeLoop is false again and the range
                // stands.
                options.edits.removeLoop = Lowered(optarg) == "none";
                options.edits.loop.reset();
                if (!options.edits.removeLoop) options.edits.loop = RequireRange(optarg, "--loop");
                break;
            case kOptVolume:
                // The cast to 8 bits keeps the value, as RequireWhole lets nothing above 64
                // through.
                options.edits.volume =
                    static_cast<std::uint8_t>(RequireWhole(optarg, "--volume", 0, 64, "a volume"));
                break;
            // Any text is accepted, the empty one included; no length or character set is checked
            // at this point.
            case kOptName: options.edits.name = optarg; break;
            case kOptRetune:
                options.edits.retune =
                    RequireWhole(optarg, "--retune", 1, kMostEditRate, "a rate in Hz");
                break;
            case kOptResample:
                options.edits.resample =
                    RequireWhole(optarg, "--resample", 1, kMostEditRate, "a rate in Hz");
                break;
            case kOptChannel: options.edits.channel = RequireChannel(optarg); break;
            case kOptTrim: options.edits.trim = RequireRange(optarg, "--trim"); break;
            // Kept as typed: "-", a pattern and a folder name are not told apart here. An empty
            // value is the same as no -o at all to CheckOperands.
            case 'o': options.destination = optarg; break;
            case 'h':
                // helpTopic has to be copied before command is overwritten, or the help would be
                // for the help command. The return leaves files empty, and since CheckOperands
                // then sees kHelp, "convert --help" is not refused for want of a SOURCE.
                options.helpTopic = options.command;
                options.command = TCommand::kHelp;
                return;
            case ':':
                // getopt has already moved optind past the option by the time it finds the value
                // missing, so the word before optind is the option itself, such as "-o" or
                // "--rate".
                throw TUsageError(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                // For an unknown letter getopt puts the letter into optopt. It is named alone
                // because it may sit in a group: of "-vx" only x is wrong. An unknown long option
                // leaves optopt 0, and a long-only option given a value it does not take
                // ("--once=1") leaves its own code of 256 or more; both go on to the message
                // below, which quotes the whole word.
                if (optopt != 0 && optopt < 256)
                    throw TUsageError(std::string("unknown option -") + static_cast<char>(optopt) +
                                      " for " + syntax.name);
                throw TUsageError(std::string("unknown option ") + argv[optind - 1] + " for " +
                                  syntax.name);
        }
    }
    // getopt_long has moved the operands behind the options by now, so they are what is left from
    // optind on. From "convert a.sam -o a.wav --rate 8000" only a.sam remains. Reading them any
    // earlier could pick up options or their values.
    options.files.assign(argv + optind, argv + argc);
}

// Looks only at the count and at whether -o was given; no file is touched. A pattern counts as one
// operand however many files it matches, so play's limit of one is a limit on words.
void CheckOperands(const TCliOptions& options) {
    const std::size_t count = options.files.size();
    switch (options.command) {
        case TCommand::kConvert:
            if (count == 0) throw TUsageError("convert needs a SOURCE");
            if (options.destination.empty()) throw TUsageError("convert needs -o DEST");
            break;
        case TCommand::kPlay:
            if (count != 1) throw TUsageError("play takes exactly one FILE");
            break;
        case TCommand::kExtract:
            if (count == 0) throw TUsageError("extract needs a MODULE");
            if (options.destination.empty()) throw TUsageError("extract needs -o FOLDER");
            break;
        case TCommand::kInfo:
            if (count == 0) throw TUsageError("info needs at least one FILE");
            break;
        default: break;
    }
}

}  // namespace

// Only argv[1] can be the command: options before it are not accepted, so "-v convert" fails as an
// unknown command.
TCliOptions ParseCommandLine(int argc, char** argv) {
    TCliOptions options;
    if (argc < 2) throw TUsageError("no command given");
    const std::string first = argv[1];
    // Returned untouched, so the request for help rests on the values TCliOptions starts with: its
    // default command has to be the help one and its default topic the general help. The same goes
    // for "help" with no topic, or with one that is no command, which is not treated as an error.
    if (first == "--help" || first == "-h") return options;
    if (first == "help") {
        // "help convert" is "convert --help".
        for (const TCommandSyntax& syntax : kCommands)
            if (argc > 2 && argv[2] == std::string(syntax.name)) options.helpTopic = syntax.command;
        return options;
    }
    // Anything after --version is ignored, as it is after --help.
    if (first == "--version") {
        options.command = TCommand::kVersion;
        return options;
    }
    for (const TCommandSyntax& syntax : kCommands) {
        if (first != syntax.name) continue;
        options.command = syntax.command;
        // The command word stands in for argv[0], as getopt expects.
        ParseCommandOptions(syntax, argc - 1, argv + 1, options);
        // Comes after the whole parse because options and operands may be mixed: neither the
        // operands nor -o are known until getopt_long is done.
        CheckOperands(options);
        return options;
    }
    throw TUsageError("unknown command '" + first + "'");
}

// Decides from the name alone; the file is not opened and need not exist. An extension counts only
// if its type is in `allowed`.
FileType ResolveType(const std::optional<FileType>& given, const std::string& path,
                     const char* option, const std::vector<FileType>& allowed) {
    // Not compared with `allowed`: a type from --from, --type or --to has been through RequireType
    // already. A caller that passes a type from elsewhere has to check it first.
    if (given) return *given;
    const std::optional<FileType> type = TypeFromExtension(path);
    if (type && IndexOfType(allowed, *type) >= 0) return *type;
    // The extension is known but its type is not in `allowed`. This gets its own message, since
    // saying that the type cannot be told would mislead. OperandType calls this function only
    // after the extension has told nothing, so it always ends in the last throw.
    if (type)
        throw TUsageError("'" + path + "' names a " + TypeName(*type) +
                          " file, which kestrelle-cli only reads; give " + option + " " +
                          TypeNamesText(allowed));
    throw TUsageError("cannot tell the type of '" + path + "' from its extension; give " + option +
                      " " + TypeNamesText(allowed));
}

// Run apart from the parse because the destination type may come from the extension of DEST
// instead of --to, and is then not known until the operands are resolved. Does nothing without
// --fit.
void CheckFit(const TCliOptions& options, FileType destination) {
    if (!options.fitST3) return;
    if (destination != kTypeSmp)
        throw TUsageError("--fit st3 makes ScreamTracker 3 samples: give --to smp");
    // Tested after the type, so that a wrong destination is reported first when both are wrong.
    if (options.keepFormat)
        throw TUsageError("--fit st3 makes 8-bit mono samples, which --keep-format would not");
}

// Five digits are at most 99999, so stoul cannot overflow, and the upper limit of 65535 makes the
// cast to 16 bits exact: "44100" passes, "70000" is refused by its value and "044100" by its
// length.
std::uint16_t ParseRate(const std::string& text) {
    const bool digits =
        !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // Here 0 can stand for text that is no number, because 0 is outside the range as well and the
    // one comparison below refuses both.
    const unsigned long value = digits ? std::stoul(text) : 0;
    if (value < 1 || value > 65535)
        throw TUsageError("--rate takes a whole number from 1 to 65535, not '" + text + "'");
    return static_cast<std::uint16_t>(value);
}

namespace {

// The narrowing options, which convert and extract share.
constexpr const char* kNarrowingHelp =
    R"(  --dither            shaped dither (TPDF noise with first-order error
                      feedback) wherever data are narrowed to 8 bits; the
                      noise comes from the sample itself, so every run gives
                      the same bytes
  --normalize         bring the peak to full scale before narrowing to 8 bits,
                      and give the level back in the volume (.smp, WAV)
  --fit st3           make each .smp one that ScreamTracker 3 loads whole:
                      8-bit mono, at most 64,000 bytes, a C2 speed of at most
                      65535; a longer or faster sample is resampled
                      (libsoxr), its C2 speed and loop scaled with it
)";

// The edits on the way, which convert and extract share.
constexpr const char* kEditHelp =
    R"(
Edits on the way, each kept in what the destination holds of the sample
(a .sam keeps no loop, volume, name or rate; -v says what was dropped), in
this order; BEGIN and END are frames of the sample as the edits before left
it, or seconds at its rate with s (1.5s), END the frame after the last:
  --trim BEGIN:END    keep only these frames (an empty BEGIN or END is the
                      sample's start or end); a loop is moved with them, cut
                      or dropped where it falls outside (-v says so)
  --channel WHICH     of a stereo sample: left, right, or mix (both averaged)
  --loop BEGIN:END    a forward loop (an empty END is the end); none removes it
  --volume N          the volume, 0 to 64
  --name TEXT         the sample's name
  --retune HZ         the rate the sample plays at, its samples untouched
                      (--rate stays the rate of raw data as it is read)
  --resample HZ       the samples made anew at this rate (libsoxr), the
                      pitch kept, the loop scaled; 16 bits where the
                      destination holds them

)";

// The first part of the convert help. It breaks off within the list of options, and UsageText
// joins the narrowing options, the edits and kConvertHelpAfterNarrowing to it. {read types} is
// filled in by WithTypes and has to stay spelled exactly so. The limits given here repeat those in
// ParseRate and have to change with them.
constexpr const char* kConvertHelp = R"(Usage: kestrelle-cli convert [OPTION]... SOURCE... -o DEST

Converts every file that the SOURCEs name into the destination type. Each
SOURCE is a file or a quoted wildcard pattern ('snd/*.sam', 'lib/*/*.wav'):
? stands for one character and * for any run, ignoring case, in any part of
the path; a name without wildcards names exactly that file, and a name that
is an existing file is that file, whatever it holds. - reads one sample from
standard input (give --from; not from a terminal; DEST then is a file name
or -). All SOURCEs are searched once, and the whole list of (source,
destination) pairs is checked before anything is written.

With -r each SOURCE may be a folder: every sample file under it (of a type
above by its extension, or of --from's type), at any depth; a
pattern's name part chooses the files in every folder below its folder
('lib/*.wav'). Hidden files and folders are passed over, and links to
folders unless -L. Files of the destination's type are left out (one line
says how many). The folders that -r or a pattern's wildcards went through
are kept under the destination: convert -r lib -o out --to smp writes
lib/drums/kick.wav to out/drums/kick.smp, making the folders it needs.

DEST is one of:
  a pattern   whose ? and * take characters from the name and extension of
              each source file ('out/*.wav', 'kit_??.smp')
  a directory an existing one, or a name ending in '/' (made when its parent
              exists; with -r any name without wildcards): DIR/*.EXT,
              with the extension of the destination type (give --to)
  -           standard output, for exactly one file and not a terminal
              (give --to)
Standard output is written where it points, from its position (>> adds to
the file), and so is a DEST that is the file standard output is open on.
Other pipes and devices are written in place; any other file is written
beside its destination and moved into place when it is complete.

An 8-bit mono WAV, a .sam and an 8-bit mono .smp convert byte for byte.
A WAV, an AIFF, a FLAC and an .its keep 8 or 16 bits and one or two
channels as the source holds them; a .sam, a .smp and an 8SVX are 8-bit
mono (a .smp and an 8SVX keep 16 bits and stereo with --keep-format). Where
the destination holds less, the data become what it holds at the same
rate: channels averaged, each sample rounded, clipped. Any WAV (RIFF or
RIFX) is read (8 to 64 bits, float, A-law, u-law, ADPCM, GSM 6.10, any
channels), and so are AIFF and AIFF-C, FLAC, 8SVX and 16SV (Fibonacci delta
too), .its (both IT compressions), SampleVision .smp, Ogg and MP3; a kind
that cannot be decoded fails with "holds a kind of sample that cannot be
read". A file whose content is of another type than its extension says is
read as what it holds, with a note. The loop (and a sustain loop where the
format has one), the volume and the name travel between the formats that
hold them (a .sam holds none of them, Ogg and MP3 none either; -v says what
was dropped).

Refused before anything is written (exit status 2): two sources that would
be written to one file, a destination that is one of the sources (compared
as files: through links, and ignoring case where the file system does), a
destination directory that does not exist and is not made, sources of
different types without --from. One file named twice is converted once.
A file of the destination's own type is converted where it is not in the
form a conversion writes (a 24-bit or float WAV becomes 16-bit PCM), and
with an edit below; one that is has nothing to convert and is passed over.

  -o, --output DEST   the destination, as above
  --from TYPE         the source type (default: from the extension of the
                      SOURCEs, which must agree; a file whose content is
                      another type's, or that has no extension of a type, is
                      read by its content, with a note):
                      {read types}
  --to TYPE           the destination type (default: from the extension of DEST)
  --rate N            samples per second of .sam data and of a .smp without
                      header, 1 to 65535 (default 11025)
  --headerless MODE   a .smp without header: ask (the default on a terminal),
                      always load it as raw data, or never (the default otherwise)
  --sign SIGN         the 16-bit data of a .smp source are signed or unsigned
                      (default: as its header says, else as they read smoother)
  --keep-format       a .smp keeps 16 bits and stereo where the source has them
                      (any width above 8 becomes 16) instead of 8-bit mono
  --unsigned          .sam data are unsigned bytes, read and written as they
                      stand (a headerless .smp is unsigned always); a .sam
                      given as signed that reads clearly better as unsigned
                      gets a note saying so
  -r, --recursive     take every sample file of the folders the SOURCEs name,
                      at any depth, and keep their layout under DEST
  -L, --dereference   enter links to folders too (each folder once)
)";

// Begins with an option line and no blank line before it, because the edits' text, which comes
// just before, already ends in one.
constexpr const char* kConvertHelpAfterNarrowing =
    R"(  -v, --verbose       print one line for each converted file, with what the
                      destination lost, dropped or changed: bits and channels
                      narrowed, the rate a .sam cannot hold, a .smp that
                      ScreamTracker 3 would not load whole (on standard error
                      when the sample goes to standard output)
  -h, --help          show this help

Exit status: 0 when every file was converted, 1 when any failed (or an
output could not be written), 2 for a usage error.
)";

// Complete in itself, unlike the convert and extract texts; only {read types} is filled in.
constexpr const char* kPlayHelp = R"(Usage: kestrelle-cli play [OPTION]... FILE

Plays one sample file through the sound output device. FILE is taken as it
stands, without wildcards.

With standard input a terminal, the sound plays over and over (its loop
after the start, or the whole sample) until ended, and the keys move its
rate while it sounds, to find the rate of raw data by ear:
  Up, Down            a semitone up or down
  PgUp, PgDn          an octave up or down
  Right, Left         a tenth of a semitone up or down
  Space               pause, resume
  q, Enter            end
  Ctrl-C              end, with exit status 130
The rate is a whole number from 1 to 65535 (188 at the lowest on the
device). At the end the rate it ended at stands alone on standard output,
everything else on standard error: rate=$(kestrelle-cli play x.sam) keeps it.
On a terminal a progress line shows the time played and the rate.

Without a terminal on standard input (or without libsamplerate) the file
plays once at its own rate and the rate is printed; Ctrl-C stops the sound
at once and ends the program by SIGINT.

  --type TYPE         the type of FILE (default: from its extension, or what
                      it holds):
                      {read types}
  --rate N            samples per second of .sam data and of a .smp without
                      header, 1 to 65535 (default 11025); where playing starts
  --headerless MODE   a .smp without header: ask (the default on a terminal),
                      always play it as raw data, or never
  --once              play the sound once to its end, not over and over (the
                      keys still work)
  --unsigned          .sam data are unsigned bytes
  -h, --help          show this help

Exit status: 0 when the file was played (ended by q or Enter too), 1 when it
could not be, 2 for a usage error, 130 when Ctrl-C ended it.
)";

// Continued by the same narrowing and edit texts as convert, so a change to those shows in both
// commands. {extract types} becomes the list of written types with the default one put first.
constexpr const char* kExtractHelp =
    R"(Usage: kestrelle-cli extract [OPTION]... MODULE... -o FOLDER

Writes every sample of every MODULE into FOLDER, one sample file each, named
MODULENAME-NN.EXT: NN is the sample's number in the module (two digits, three
when it has more than 99 samples); empty samples are skipped and keep their
number unused. Each MODULE is a file or a quoted wildcard pattern, as for
convert; with -r also a folder, in which every file that a module reader
takes by its content is a MODULE, at any depth (hidden files and folders
passed over, links to folders unless -L), each module's files in its own
folder's place under FOLDER: extract -r songs -o out puts the samples of
songs/jazz/tune.it in out/jazz/. With --folders each module's files go into
a folder of its own, MODULENAME/, inside that: out/jazz/tune/tune-01.smp.
Modules of one MODULENAME that would meet in one folder (song.it, song.xm)
are named by their whole file names, dots made '-' (song-it-01.smp,
song-xm-01.smp). S3M, MOD, XM and IT modules are read by Kestrelle itself;
MTM, 669 and the other formats libxmp reads go through libxmp, which is
loaded the first time such a module is met.

Each file keeps what its type holds of the sample: the data as the module
stores them (8 or 16 bits, mono or stereo; 8-bit mono in a .smp unless
--keep-format, and in a .sam), the loops (a WAV keeps an IT sample's
sustain loop too; a .smp unrolls a ping-pong loop), the volume, the name,
and the rate at which the sample plays as the tracker's middle C (the C2
speed of an S3M, the finetune's rate of a MOD, the relative note and
finetune of an XM, the C5 speed of an IT). A .smp's DOS name field is its
file name in 8.3 form, ending in the sample's number.

FOLDER is an existing directory, or one that is made when its parent exists
(with or without a trailing '/'). The whole list of files is checked before anything is
written: no two samples onto one file, never a module replaced. A damaged
module gives what it holds: samples cut to the bytes there, a message for
each sample cut or skipped, and exit status 1.

  -o, --output FOLDER  where the files go
  --to TYPE           {extract types}
  --keep-format       a .smp keeps 16 bits and stereo where the sample has them
  --folders           each module's files in a folder of its own, MODULENAME/
  --unsigned          a .sam gets unsigned bytes
  -r, --recursive     walk the folders the MODULEs name for modules, keeping
                      their layout under FOLDER
  -L, --dereference   enter links to folders too (each folder once)
)";

// Follows the shared texts and ends the extract help. --names is described here and --name among
// the edits; they are separate options.
constexpr const char* kExtractHelpAfterNarrowing =
    R"(  --names             add the sample's name: MODULENAME-NN-NAME.EXT (characters
                      other than letters, digits, blank, '.', '_' and '-' made
                      '_'); the name of the instrument that plays it where
                      the sample's is empty or reads as text (three words or
                      more), as IT and XM modules often have credits there
  -v, --verbose       print one line for each file written, with what its
                      type lost, dropped or changed
  -h, --help          show this help

Exit status: 0 when every sample was written whole, 1 when any module or
sample could not be read, was damaged or could not be written, 2 for a usage
error.
)";

// The braces in the JSON example are left alone, since WithTypes looks for its whole tokens and
// not for braces as such.
constexpr const char* kInfoHelp = R"(Usage: kestrelle-cli info [OPTION]... FILE...

Shows what each file holds, from its headers: type, rate, length and
duration, codec, channels, bits and frames, how a conversion takes it, the
loop, volume and name it carries, and the fields of its header (for a .smp
its flags and the sign of 16-bit data). Of a module (S3M, MOD, XM, IT and
the rest libxmp reads): its format, title, and a line for each sample slot
with the sample's name, frames, bits, channels, rate, loop and volume. Each
FILE is a file or a quoted wildcard pattern, as for convert (with -r also a
folder: every sample file by its extension and every module by its content
under it). A .smp without
header is described with the numbers a load at --rate would use ("header":
false), not loaded.

With --pitch, also the pitch, heard from the first two seconds of the
sound: its frequency at the file's rate (--rate for raw data), the nearest
note (A4 = 440 Hz) and the cents from it, and the tuned rate at which it is
exactly a C (the C2 speed that puts it in tune); "no clear pitch" for noise,
a drum or silence.

  --type TYPE         the type of the FILEs (default: from the content of
                      each file found where it tells a type, with a note
                      where the name tells another, else from its extension;
                      a file with any other extension is read as a module):
                      {read types}
  --rate N            the rate assumed for .sam data and a .smp without
                      header, 1 to 65535 (default 11025)
  --pitch             hear the pitch too (reads the first seconds of sound)
  --sign SIGN         show a .smp's 16-bit data as signed or unsigned
  --json              one JSON array with one object per file, the same
                      fields as the text, numbers as numbers (null for a
                      duration without a rate), the pitch as pitch_hz, note,
                      cents and tuned_rate (all null without --pitch or
                      without a clear pitch); a file that cannot be shown is
                      {"file": ..., "error": MESSAGE}
  -r, --recursive     show every sample file and module under the folders the
                      FILEs name, at any depth
  -L, --dereference   enter links to folders too (each folder once)
  -h, --help          show this help

Exit status: 0 when every file was shown, 1 when any could not be, 2 for a
usage error.
)";

// KESTRELLE_SUMMARY is joined to the text by the compiler, so it has to be a string literal.
// UsageText returns this text without WithTypes, so a type token put in here would be printed as
// it stands.
constexpr const char* kGeneralHelp = R"(Usage: kestrelle-cli COMMAND [OPTION]... [FILE]...
       kestrelle-cli --help | --version

kestrelle-cli: )" KESTRELLE_SUMMARY R"(.
Converts between RIFF WAVE (.wav), raw signed (.sam), ScreamTracker 3
(.smp), AIFF, FLAC, IFF 8SVX and Impulse Tracker (.its) sample files (and
reads SampleVision .smp, Ogg and MP3 files), plays one file, takes the
samples out of tracker modules, or shows what files hold.

Commands:
  convert SOURCE... -o DEST   convert files, or wildcard groups of files
  play FILE                   play one file
  extract MODULE... -o DIR    take every sample out of modules
  info FILE...                show what files hold (--json for scripts)

'kestrelle-cli COMMAND --help' shows the options of one command.

  -h, --help          show this help
  --version           show the version
)";

// The help with the lists of types that the format table gives.
std::string WithTypes(std::string text) {
    // The format table supplies the names, so a type added there appears in the help without a
    // change to the texts above.
    std::vector<FileType> others = WrittenTypes();
    // Taken out so that it is not listed twice, as it is named first as the default. kTypeSmp has
    // to be among the written types: a negative index here would point before the start of the
    // vector.
    others.erase(others.begin() + IndexOfType(others, kTypeSmp));
    const std::pair<std::string, std::string> fills[] = {
        {"{read types}", TypeNamesText(ReadTypes())},
        {"{extract types}",
         std::string(TypeName(kTypeSmp)) + " (the default), " + TypeNamesText(others)},
    };
    // Each search starts again from the beginning and ends when the token is gone, so a token may
    // occur several times or not at all. It relies on the list of types not containing the token
    // itself, which would make the loop endless.
    for (const auto& [token, types] : fills)
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token))
            text.replace(at, token.size(), types);
    return text;
}

}  // namespace

// The topic is a command, not a text: any value without a help of its own, such as the help or
// version command, gets the general help.
std::string UsageText(TCommand topic) {
    switch (topic) {
        case TCommand::kConvert:
            // The first part is made a std::string because two plain character pointers cannot be
            // added; the rest then join from left to right. The order matters, as the pieces
            // continue one another's list of options.
            return WithTypes(std::string(kConvertHelp) + kNarrowingHelp + kEditHelp +
                             kConvertHelpAfterNarrowing);
        case TCommand::kPlay: return WithTypes(kPlayHelp);
        case TCommand::kExtract:
            return WithTypes(std::string(kExtractHelp) + kNarrowingHelp + kEditHelp +
                             kExtractHelpAfterNarrowing);
        case TCommand::kInfo: return WithTypes(kInfoHelp);
        default: return kGeneralHelp;
    }
}
