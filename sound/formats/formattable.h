// The sample-file formats as rows of one table. Whatever depends on a file's
// type looks it up here: the names the programs show and take, the
// extensions, how a file is recognised by its content, what it holds of a
// sample, how it is read, written and described for info. A new format is a
// new row and the files of its reader and writer; a format that is only read
// has no writer, and the destination lists leave it out.
//
// The rows stand in FileType order (filetype.h): a row's index is its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/formats/filetype.h"
#include "sound/narrowing/narrow.h"
#include "sound/sample/errors.h"

class TInputFile;
class TInfoLines;
class TSampleFile;
struct TInfoRequest;
struct TLoadPurpose;
struct TSampleInfo;

// What a format's files hold of a sample. A conversion into the format keeps
// this much and drops the rest, and -v says what was dropped.
struct TFormatHolds {
    // The file says its rate; for one that does not, the user gives it
    // (--rate, the rate box).
    bool rate = false;
    // The widest data a conversion into the format keeps, and the same with
    // --keep-format; anything wider is narrowed to it.
    TNarrowTarget widest = kNarrowMono8;
    TNarrowTarget widestKept = kNarrowMono8;
    bool loop = false;         // a forward loop
    bool otherLoops = false;   // ping-pong and backward loops as such
    bool sustainLoop = false;  // a loop played while the note is held
    bool volume = false;
    bool name = false;
    std::size_t longestName = 0;  // with a name: the characters it holds, 0 for any
    // A converted sample without a name of its own is named after its
    // source file (the name a tracker shows).
    bool nameFromSourceFile = false;

    TNarrowTarget Widest(bool keepFormat) const { return keepFormat ? widestKept : widest; }
};

// How many of a file's first bytes a probe is given (fewer when the file is
// shorter).
inline constexpr std::size_t kProbeBytes = 128;

struct TSampleFormat {
    FileType type;
    // The name in the type lists, in --from, --to and --type, and in info.
    const char* name;
    // How sentences name it: "a WAV", "a .sam file".
    const char* called;
    // Lower case, without the dot; the first is the one written.
    std::span<const std::string_view> extensions;
    // Browse's description of the format in the open dialog and in the save
    // dialog, each with its pattern.
    const char* openFilter;
    const char* saveFilter;

    // True when a file's first bytes are a file of this format; null for
    // raw data, which any bytes are.
    bool (*probe)(std::span<const std::uint8_t> head);
    // A file that the probe refuses may still be loaded as raw 8-bit mono
    // data at the given rate, once the user agrees (code 101).
    bool headerlessAsRaw = false;
    TFormatHolds holds;

    // The reader: a load of `path` for `purpose` (sampleload.h: the rate
    // that stands for one the file does not say, who is asked about a file
    // without its header, the sign of 16-bit data), its data narrowed to at
    // most `widest`. Never null: a failed load holds its outcome.
    std::unique_ptr<TSampleFile> (*load)(const std::string& path, const TLoadPurpose& purpose,
                                         TNarrowTarget widest);
    // The writer: an empty file object to be given a name and data and
    // saved; null for a format that is only read.
    std::unique_ptr<TSampleFile> (*create)();
    // True when the file `path` is what the writer makes of its sample
    // already (writtenform.h), so that a conversion to this same type, with
    // --keep-format or not, has nothing to change; null: every file of the
    // format is (raw data).
    bool (*writtenForm)(const std::string& path, bool keepFormat) = nullptr;

    // Info's look at a file: its header into `info`, without loading the
    // data (throws TXFile as a load would refuse the file) ...
    void (*describe)(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
    // ... and the lines that show what `info` says, in the order info prints
    // them.
    void (*show)(const TSampleInfo& info, TInfoLines& lines);

    bool Written() const { return create != nullptr; }
    // A conversion of the file `path` of this format into this format
    // changes it: the file is not in the written form.
    bool Rewrites(const std::string& path, bool keepFormat) const {
        return Written() && writtenForm != nullptr && !writtenForm(path, keepFormat);
    }
    // The extension a written file gets.
    std::string_view Extension() const { return extensions.front(); }
};

// Every row, in FileType order.
std::span<const TSampleFormat> SampleFormats();
// The row of `type`; null for a value that is no type.
const TSampleFormat* FormatOf(std::uint8_t type);

// The types a source may be, and those a destination may be, in row order:
// the entries of the window's two type lists.
std::vector<FileType> ReadTypes();
std::vector<FileType> WrittenTypes();

// The place of `type` among `types` (the entries of a type list); -1 when it
// is not there.
int IndexOfType(const std::vector<FileType>& types, std::uint8_t type);

// "wav, sam or smp": the names of `types`, for the texts that list them.
std::string TypeNamesText(const std::vector<FileType>& types);

// True when the file `path` opens and its first bytes pass `format`'s probe;
// a format without a probe takes any file that opens.
bool FileHasFormat(const TSampleFormat& format, const std::string& path);

// The type of the file `path` by what it holds, beside `named` (the type its
// extension names, or none): `named` where its row's probe takes the file's
// first bytes; else the first row, in table order, whose probe takes them;
// else `named`. A file that cannot be read is what it is named. Raw data
// (a .sam, a .smp without header) are any bytes, so only a clear mark of
// another format makes them that format: the bare sync word of an MPEG
// frame, which raw sound may well begin with, counts only for a file named
// as nothing else. An ID3v2 tag in front (MP3, and FLAC at times) is looked
// behind.
std::optional<FileType> TypeByContent(const std::string& path, std::optional<FileType> named);
// The same for a file named as nothing: the first row whose probe takes it;
// nothing when none does or it cannot be opened.
std::optional<FileType> TypeByContent(const std::string& path);
