// RIFF WAVE files (.wav): the PCM format record and the sample data.
//
// Load reads any RIFF WAVE file with a "fmt " chunk of at least 16 bytes before
// its "data" chunk, skipping other chunks. Save writes the canonical 44-byte
// header and the data. Failures are reported through the installed error
// reporter and leave `valid` 0 (codes 1 and 2 for Load, 4 for Save).
#pragma once

#include <cstdint>
#include <string>

#include "buffer.h"
#include "platform/pcmformat.h"

class TWaveOut;

// What a load is for. A conversion takes the sound as 8-bit mono, the form
// that .sam and .smp files hold; playback takes it in a form the sound device
// plays. An 8-bit mono PCM file is both, and loads as it stands either way.
enum class TWavLoad { kForConversion, kForPlayback };

class TWAVFile {
public:
    TWAVFile() = default;
    // Load: constructs the object from the file `fileName`.
    explicit TWAVFile(const std::string& fileName, TWavLoad use = TWavLoad::kForConversion);
    ~TWAVFile();
    TWAVFile(const TWAVFile&) = delete;
    TWAVFile& operator=(const TWAVFile&) = delete;

    void SetName(const std::string& newName);
    // Takes a buffer already counted for this object (AddRef) and a format.
    void SetData(TBigBuffer* data, const TPCMWaveFormat& newFormat);
    // Writes the whole file `name` anew.
    void Save();
    // Plays the data with `format`, or through `device` with its own format.
    void Play(TWaveOut* device = nullptr);

    std::string name;
    TPCMWaveFormat format;
    TBigBuffer* buffer = nullptr;
    std::uint16_t valid = 1;
};
