// The command line of kestrelle-cli: its commands, options and operands, and
// the checks that turn a slip into a usage error (exit status 2) before any
// file is read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/conversion/sampleedits.h"
#include "sound/formats/formattable.h"

inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// What a shell gives a program ended by Ctrl-C (128 + SIGINT).
inline constexpr int kExitInterrupted = 130;

enum class TCommand { kHelp, kVersion, kConvert, kPlay, kExtract, kInfo };

// What to do with a .smp file that has no header.
enum class THeaderless { kAsk, kAlways, kNever };

struct TCliOptions {
    TCommand command = TCommand::kHelp;
    std::optional<FileType> sourceType;       // --from, or --type for play and info
    std::optional<FileType> destinationType;  // --to
    std::uint16_t rate = 11025;               // the window's default
    std::optional<THeaderless> headerless;    // unset: by whether a terminal is there
    std::optional<bool> signedData;           // --sign: 16-bit .smp data signed or not
    bool verbose = false;
    bool keepFormat = false;         // convert and extract --keep-format
    bool names = false;              // extract --names
    bool folders = false;            // extract --folders
    bool dither = false;             // convert and extract --dither
    bool normalize = false;          // convert and extract --normalize
    bool fitST3 = false;             // convert and extract --fit st3
    bool json = false;               // info --json
    bool pitch = false;              // info --pitch
    bool once = false;               // play --once
    bool unsignedRaw = false;        // --unsigned: .sam data are unsigned bytes
    bool recursive = false;          // convert, extract and info -r: walk folders
    bool followLinks = false;        // -L: and the links to folders in them
    TSampleEdits edits;              // convert and extract --loop, --volume, --name, ...
    std::vector<std::string> files;  // SOURCE... of convert, FILE of play, FILE... of info
    std::string destination;         // -o DEST; "-" is standard output
    // For kHelp: the command whose help was asked for, or kHelp for the
    // list of commands.
    TCommand helpTopic = TCommand::kHelp;
};

// A command line that cannot be carried out as written; what() says why.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses argv (argv[0] is the program). Throws TUsageError.
TCliOptions ParseCommandLine(int argc, char** argv);

// The given type, else the one of the path's extension when it is one of
// `allowed` (the types that are read; for a destination, those written);
// throws TUsageError naming `option` when neither tells.
FileType ResolveType(const std::optional<FileType>& given, const std::string& path,
                     const char* option, const std::vector<FileType>& allowed = ReadTypes());

// --fit st3 makes 8-bit mono .smp files: throws TUsageError for another
// destination type, or with --keep-format.
void CheckFit(const TCliOptions& options, FileType destination);

// A whole number from 1 to 65535; throws TUsageError otherwise.
std::uint16_t ParseRate(const std::string& text);

// The help of one command, or with kHelp (or kVersion) the list of them.
std::string UsageText(TCommand topic = TCommand::kHelp);
