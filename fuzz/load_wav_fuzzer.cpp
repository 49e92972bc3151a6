// Loads any bytes as a .wav file, and describes it from its header.
//
// Load and description agree: both fail with the same code (1, 2 or 5) or
// both succeed. An 8-bit mono PCM file holds only bytes that stand in the
// file, behind the 44 bytes that the RIFF header and the "fmt " and "data"
// chunk headers take at the least, and allocates no more than the file's size
// and a small constant. Any other kind loads as 8-bit mono at the described
// rate with at most the described frames. Either way saving and loading again
// gives the same format record and data.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "fuzzsupport.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/wav.h"
#include "sound/sample/errors.h"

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
    input.Fill(bytes, size);

    std::uint64_t allocated = 0;
    TWAVFile* loaded = nullptr;
    {
        TAllocationCount count;
        loaded = new TWAVFile(input.Path());
        allocated = count.Bytes();
    }
    const std::uint16_t loadCode = loaded->outcome.Code();
    TSampleInfo info;
    const TSoundOutcome described = ReadSampleInfo(input.Path(), kTypeWav, 0, info);
    FUZZ_CHECK(described.Ok() == (loaded->valid != 0));

    if (!loaded->valid) {
        FUZZ_CHECK(loaded->buffer == nullptr);
        FUZZ_CHECK(loadCode == kErrOpen || loadCode == kErrNotWave || loadCode == kErrUnreadable);
        FUZZ_CHECK(described.Code() == loadCode);
        delete loaded;
        return 0;
    }
    FUZZ_CHECK(loaded->buffer != nullptr);
    const std::vector<std::uint8_t> data = BufferBytes(*loaded->buffer);
    FUZZ_CHECK(data.size() == loaded->buffer->Size());
    FUZZ_CHECK(loaded->Format().nSamplesPerSec == info.rate);
    if (info.asItStands) {
        // The data are described as the file's record describes them.
        FUZZ_CHECK(loaded->Format() == TPCMWaveFormat::Pcm(info.format.nSamplesPerSec,
                                                           info.format.nChannels,
                                                           info.format.wBitsPerSample));
        FUZZ_CHECK(allocated <= size + kLoadAllocationSlack);
        FUZZ_CHECK(size >= kSmallestHeader && data.size() <= size - kSmallestHeader);
        FUZZ_CHECK(data.size() == info.frames);
        FUZZ_CHECK(StandsInFile(data, bytes, size));
    } else {
        FUZZ_CHECK(loaded->Format() == TPCMWaveFormat::Mono8(info.rate));
        FUZZ_CHECK(data.size() <= info.frames);
        FUZZ_CHECK(info.frames <= 8 * std::uint64_t{size});
    }

    const std::string copyPath = ScratchDirectory() + "/copy.wav";
    std::filesystem::remove(copyPath);
    loaded->SetName(copyPath);
    loaded->Save();
    const std::uint32_t rate = loaded->Format().nSamplesPerSec;
    if (rate < kLowestWaveRate || rate > kHighestWaveRate) {
        // A rate no WAV reader opens is refused, and nothing is written.
        FUZZ_CHECK(!loaded->valid && loaded->outcome.Code() == kErrWrite);
        FUZZ_CHECK(!std::filesystem::exists(copyPath));
        delete loaded;
        return 0;
    }
    FUZZ_CHECK(loaded->valid);
    TWAVFile again(copyPath);
    FUZZ_CHECK(again.valid);
    FUZZ_CHECK(again.Format() == loaded->Format());
    FUZZ_CHECK(BufferBytes(*again.buffer) == data);
    delete loaded;
    return 0;
}
