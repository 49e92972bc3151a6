// Files packed whole, as modules often come: the common packers and archives
// (gzip, bzip2, xz, compress, zip, LHA, 7-Zip, RAR) are unpacked here with
// libarchive, which is opened the first time such a file is met, never at
// start-up. What they hold goes into a nameless temporary file
// (namelessfile.h), so that nothing stays behind however the program ends,
// and no more of it than the caller allows, so that a small file that
// unpacks to gigabytes (or for ever) costs no more than that bound. No
// program is run and nothing is written under a name.
//
// The packers that only trackers' own tools know (PowerPacker, XPK, MMCMP
// and the like) are recognised, so that their files can be refused by name,
// but not unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileio.h"

struct TPacker {
    const char* name;  // "gzip", "PowerPacker" ...
    bool unpacked;     // whether UnpackFile unpacks it
};

// The packer whose mark the first `size` bytes of a file, `head`, begin
// with; null when there is none of the known ones.
const TPacker* PackerOf(const std::uint8_t* head, std::size_t size);

enum class TUnpackOutcome { kUnpacked, kTooLarge, kFailed };

// What UnpackFile does at `mostBytes`.
enum class TUnpackBound {
    kRefuseMore,  // a file that unpacks to more is kTooLarge
    kCutThere,    // its first `mostBytes` bytes are the file: for a look at its start
};

// Unpacks what `packed` (open, any position) holds into a nameless temporary
// file, opened for reading in `unpacked`: the stream of a gzip, bzip2, xz or
// compress file, or the first file of an archive that is not a text (README,
// *.txt, *.nfo ...). Unpacking stops at `mostBytes`, `bound` says what then.
// kFailed with the reason when libarchive is missing, the file is damaged,
// or the temporary file cannot be made or written. `unpacked` is closed but
// on kUnpacked.
TUnpackOutcome UnpackFile(TInputFile& packed, std::uint64_t mostBytes, TInputFile& unpacked,
                          std::string& reason, TUnpackBound bound = TUnpackBound::kRefuseMore);

// Which shared library UnpackFile opens; for tests that show what happens
// when it is missing. Takes effect only before the first file is unpacked.
void UseArchiveLibrary(const std::string& soname);
