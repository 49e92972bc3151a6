// Loads any bytes as a .wav file. A load that succeeds holds only bytes that
// stand in the file, behind the 44 bytes that the RIFF header and the "fmt "
// and "data" chunk headers take at the least; it allocates no more than the
// file's size and a small constant; and saving and loading it again gives the
// same format record and data.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "fuzzsupport.h"
#include "sound/errors.h"
#include "sound/wav.h"

namespace {

constexpr std::size_t kSmallestHeader = 44;

bool StandsInFile(const std::vector<std::uint8_t>& data, const std::uint8_t* file,
                  std::size_t size) {
    if (data.empty()) return true;
    const std::uint8_t* end = file + size;
    const auto found = std::search(file + kSmallestHeader, end,
                                   std::boyer_moore_horspool_searcher(data.begin(), data.end()));
    return found != end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static TFuzzFile input("wav-input");
    InstallFuzzReporters(kAnswerNo);
    input.Fill(bytes, size);

    std::uint64_t allocated = 0;
    TWAVFile* loaded = nullptr;
    {
        TAllocationCount count;
        loaded = new TWAVFile(input.Path());
        allocated = count.Bytes();
    }
    FUZZ_CHECK(allocated <= size + kLoadAllocationSlack);

    if (!loaded->valid) {
        FUZZ_CHECK(loaded->buffer == nullptr);
        FUZZ_CHECK(LastReportedCode() == kErrOpen || LastReportedCode() == kErrNotWave);
        delete loaded;
        return 0;
    }
    FUZZ_CHECK(loaded->buffer != nullptr);
    FUZZ_CHECK(size >= kSmallestHeader && loaded->buffer->Size() <= size - kSmallestHeader);
    const std::vector<std::uint8_t> data = BufferBytes(*loaded->buffer);
    FUZZ_CHECK(data.size() == loaded->buffer->Size());
    FUZZ_CHECK(StandsInFile(data, bytes, size));

    const std::string copyPath = ScratchDirectory() + "/copy.wav";
    loaded->SetName(copyPath);
    loaded->Save();
    FUZZ_CHECK(loaded->valid);
    TWAVFile again(copyPath);
    FUZZ_CHECK(again.valid);
    FUZZ_CHECK(again.format == loaded->format);
    FUZZ_CHECK(BufferBytes(*again.buffer) == data);
    delete loaded;
    return 0;
}
