// Raw sample files (.sam): signed 8-bit mono bytes without any header.
//
// In memory the data are unsigned (bit 7 inverted), the convention of 8-bit
// WAVE data. Load inverts bit 7 of every byte as it copies the file's bytes
// into the buffer; Save inverts them as it copies them out for the write, so
// the buffer, which a conversion shares with another file object, is only
// read. Failures are kept in the outcome and leave `valid` 0 (code 1 for
// Load, 4 for Save).
#pragma once

#include <cstdint>
#include <string>

#include "sound/formats/samplefile.h"

class TSAMFile : public TSampleFile {
public:
    TSAMFile() = default;
    // Load; the file does not say its rate, so the caller does (0: not known).
    explicit TSAMFile(const std::string& fileName, std::uint32_t rate = 0);

    // A .sam file holds the bytes alone: the loop, the volume and the name
    // are not written.
    void Save() override;
    using TSampleFile::Play;
    // Plays the data as 8-bit mono at `rate`, or through `device`.
    void Play(TWaveOut* device, std::uint16_t rate);
};
