// Loading a sample file by its type, for a given purpose: the one place that
// turns a FileType into one of the three file classes.
//
// What a load is for decides whether and how its data are narrowed: a
// conversion keeps what its destination holds, playback what the sound
// device plays (8 or 16 bits, one or two channels). A header-only look at a file is ReadSampleInfo
// (sampleinfo.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/formats/filetype.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/narrowpass.h"

struct TLoadPurpose {
    // Data wider than this are narrowed to it.
    TNarrowTarget widest = kNarrowMono8;
    // The rate of data whose file does not say it: a .sam file, a .smp
    // file without header.
    std::uint16_t rate = 0;
    // Dither and normalising, for the narrowing to `widest` (narrowpass.h).
    TNarrowOptions options{};
    // The data are taken from the file in pieces by a save (a conversion
    // without options that need the whole): the buffer may stay a view of
    // the file (buffer.h). Otherwise they are read into memory by the load,
    // for whoever reads them at random.
    bool streamed = false;
    // The bytes of a .sam file are unsigned (--unsigned), not signed.
    bool unsignedRaw = false;
    // How 16-bit .smp data are read, when the user says: signed or not.
    std::optional<bool> signed16;

    // For a conversion into a file of `destination`'s type: a WAV keeps 16
    // bits and two channels, a .sam 8-bit mono, and a .smp 8-bit mono, which
    // is all that ScreamTracker 3 plays, unless `keepFormat` asks it to keep
    // 16 bits and two channels too. Streamed.
    static TLoadPurpose ConversionTo(FileType destination, std::uint16_t rate,
                                     bool keepFormat = false);
    // For the sound device.
    static TLoadPurpose Playback(std::uint16_t rate);
};

// Loads `path` as a file of `type`. The result is never null; a failed load
// has reported itself and is not `valid`. A type outside the three gives
// null. `change`, when given, is told what the purpose's options did.
std::unique_ptr<TSampleFile> LoadSample(const std::string& path, std::uint8_t type,
                                        const TLoadPurpose& purpose,
                                        TLevelChange* change = nullptr);
// An empty file object of `type`, to be given a name and data and saved;
// null for a type outside the three.
std::unique_ptr<TSampleFile> NewSampleFile(std::uint8_t type);
