// Raw sample files (.sam): signed 8-bit mono bytes without any header, or
// unsigned ones where the user says so (--unsigned), as some programs write
// raw data.
//
// In memory the data are unsigned (bit 7 inverted), the convention of 8-bit
// WAVE data. Load inverts bit 7 of every byte as it copies the file's bytes
// into the buffer; Save inverts them as it copies them out for the write, so
// the buffer, which a conversion shares with another file object, is only
// read. Failures are kept in the outcome and leave `valid` 0 (code 1 for
// Load, 4 for Save).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sound/formats/samplefile.h"

class TSAMFile : public TSampleFile {
public:
    // `unsignedData`: the file's bytes are unsigned, and are taken and
    // written as they stand.
    explicit TSAMFile(bool unsignedData = false) : unsignedData(unsignedData) {}
    // Load; the file does not say its rate, so the caller does (0: not known).
    explicit TSAMFile(const std::string& fileName, std::uint32_t rate = 0,
                      bool unsignedData = false, std::uint64_t mostFrames = UINT64_MAX);

    // A .sam file holds the bytes alone: the loop, the volume and the name
    // are not written.
    void Save() override;

    bool unsignedData = false;
    using TSampleFile::Play;
    // Plays the data as 8-bit mono at `rate`, or through `device`.
    void Play(TWaveOut* device, std::uint16_t rate);
};

// Whether the first bytes of the raw 8-bit data in `path` read as signed
// (true) or unsigned (false) bytes: read with the wrong sign, a waveform
// jumps by half the range at every zero crossing, so of the two readings
// the one whose neighbouring bytes differ less in total is the sound, where
// it differs by half as much or less. Nothing for a file that cannot be
// read, and for noise or silence, which read alike either way.
std::optional<bool> RawDataLookSigned(const std::string& path);
