// Loading a sample file by its type, for a given purpose, through the type's
// row of the format table (formattable.h).
//
// What a load is for decides whether and how its data are narrowed: a
// conversion keeps what its destination holds, playback what the sound
// device plays (8 or 16 bits, one or two channels). A header-only look at a
// file is ReadSampleInfo (sampleinfo.h). A load shows nothing: what happened
// is in the file object's outcome, for the caller to show or not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/formats/filetype.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/sample/errors.h"

struct TLoadPurpose {
    // Data wider than this are narrowed to it.
    TNarrowTarget widest = kNarrowMono8;
    // The rate of data whose file does not say it: a .sam file, a .smp
    // file without header.
    std::uint16_t rate = 0;
    // Dither and normalising, for the narrowing to `widest` (narrowpass.h).
    TNarrowOptions options{};
    // Who is asked whether a file without its header is loaded as raw data
    // (a TRememberedAnswer's Question(), errors.h); nobody when empty, and
    // such a file is then not loaded.
    TQuestionReporter ask;
    // The data are taken from the file in pieces by a save (a conversion
    // without options that need the whole): the buffer may stay a view of
    // the file (buffer.h). Otherwise they are read into memory by the load,
    // for whoever reads them at random.
    bool streamed = false;
    // The bytes of a .sam file are unsigned (--unsigned), not signed.
    bool unsignedRaw = false;
    // How 16-bit .smp data are read, when the user says: signed or not.
    std::optional<bool> signed16;
    // The most frames loaded, from the sample's start: a look at how a
    // sample begins (info's pitch) needs no more than a few seconds of it.
    std::uint64_t mostFrames = UINT64_MAX;

    // For a conversion into a file of `destination`'s type: what its row
    // holds (a WAV 16 bits and two channels, a .sam 8-bit mono, a .smp 8-bit
    // mono, which is all that ScreamTracker 3 plays, unless `keepFormat` asks
    // it to keep 16 bits and two channels too). Streamed.
    static TLoadPurpose ConversionTo(FileType destination, std::uint16_t rate,
                                     bool keepFormat = false);
    // For the sound device.
    static TLoadPurpose Playback(std::uint16_t rate);
};

// Loads `path` as a file of `type`. The result is never null; a failed load
// is not `valid` and holds its failure in its outcome. A value that is no
// type gives null. `change`, when given, is told what the purpose's options
// did.
std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose,
                                        TLevelChange* change = nullptr);
// An empty file object of `type`, to be given a name and data and saved;
// null for a value that is no type and for a type that is only read.
std::unique_ptr<TSampleFile> NewSampleFile(std::uint8_t type);
