// The WAV kinds beyond 8-bit mono PCM (wider PCM, float, A-law, µ-law, the
// ADPCMs, GSM 6.10, the extensible form) are decoded by libsndfile. The
// library is opened the first time such a file is met, never at start-up, and
// it reads the file through our own TInputFile (virtual I/O): opening,
// refusing non-regular files and the reasons for failures stay ours, and the
// length libsndfile sees is the length the file had when it was opened, so a
// declared size beyond the end is cut to the bytes that are there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"

class TSndfileReader {
public:
    // Opens the sound in `file` from its first byte; throws TXFile with code 5
    // when libsndfile cannot be loaded or cannot read this kind of file, code
    // 1 when reading the file failed. `file` must outlive the reader.
    TSndfileReader(TInputFile& file, const std::string& name);
    ~TSndfileReader();
    TSndfileReader(const TSndfileReader&) = delete;
    TSndfileReader& operator=(const TSndfileReader&) = delete;

    // What the header says; frames is libsndfile's count, which a damaged
    // file may not deliver.
    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return channels; }
    std::uint32_t Rate() const { return rate; }
    // True for IEEE float data, which is read as double to keep values
    // beyond full scale; everything else is read as left-justified integers.
    bool IsFloat() const { return isFloat; }

    // Reads up to `count` frames, interleaved; fewer at the end of the sound.
    // A failed read of the file throws code 1.
    std::size_t Read(std::int32_t* samples, std::size_t count);
    std::size_t Read(double* samples, std::size_t count);

private:
    struct TState;
    void CheckRead();

    std::unique_ptr<TState> state;
    std::string name;
    std::uint64_t frames = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    bool isFloat = false;
};

// Which shared library TSndfileReader opens; for tests that show what happens
// when it is missing. Takes effect only before the first wide file is read.
void UseSndfileLibrary(const std::string& soname);
