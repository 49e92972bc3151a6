// Helpers shared by the fuzz targets: the input as a file on disk, a count of
// the bytes a load allocates, and reporters that keep the run quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sample/buffer.h"

// Stops the run with a message naming the broken property; libFuzzer then
// keeps the input as a crash artifact.
[[noreturn]] void FuzzFailure(const char* property);
#define FUZZ_CHECK(condition)                      \
    do {                                           \
        if (!(condition)) FuzzFailure(#condition); \
    } while (false)

// One memory-backed regular file, rewritten for every input: the loaders take
// a path and refuse anything that is not a regular file.
class TFuzzFile {
public:
    explicit TFuzzFile(const char* label);
    ~TFuzzFile();
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    void Fill(const std::uint8_t* bytes, std::size_t count);
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    std::string path;
};

// A scratch directory for files that the targets save and load back.
const std::string& ScratchDirectory();

// Counts every byte allocated on this thread while it lives (the
// sanitizer runtime's allocation hook sees malloc and operator new alike),
// and the segment bytes handed out in mapped slots meanwhile.
class TAllocationCount {
public:
    TAllocationCount();
    ~TAllocationCount();
    std::uint64_t Bytes() const;
};

// What one load may allocate besides the sample bytes themselves: the buffer
// object with its cursor table, the segment list and the file name.
inline constexpr std::uint64_t kLoadAllocationSlack = 16 * 1024;

// The bytes of a buffer in order.
std::vector<std::uint8_t> BufferBytes(TBigBuffer& buffer);
