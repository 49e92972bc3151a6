// Raw sample files (.sam): signed 8-bit mono bytes without any header.
//
// In memory the data are unsigned (bit 7 inverted), the convention of 8-bit
// WAVE data; Load inverts bit 7 of every byte and Save inverts it on the way
// out, restoring the shared buffer after each segment. Failures are reported
// through the installed error reporter and leave `valid` 0 (code 1 for Load,
// 4 for Save).
#pragma once

#include <cstdint>
#include <string>

#include "buffer.h"

class TWaveOut;

class TSAMFile {
public:
    TSAMFile() = default;
    explicit TSAMFile(const std::string& fileName);  // Load
    ~TSAMFile();
    TSAMFile(const TSAMFile&) = delete;
    TSAMFile& operator=(const TSAMFile&) = delete;

    void SetName(const std::string& newName);
    void Save();
    // Plays the data as 8-bit mono at `rate`, or through `device`.
    void Play(TWaveOut* device, std::uint16_t rate);

    std::string name;
    TBigBuffer* buffer = nullptr;
    std::uint16_t valid = 1;
};

// Inverts bit 7 of every byte: signed .sam bytes to unsigned and back.
void InvertSignBits(std::uint8_t* bytes, std::uint32_t count);
