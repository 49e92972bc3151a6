// Loads any bytes as a .smp file. The input's first byte picks the answer to
// the "no header" question (Yes, Always, No or Never), the next two the rate
// for a file without header; the rest is the file.
//
// A file with the "SCRS" marker yields the bytes from offset 80, as many as
// its header's length asks for and the file holds; a file without it yields
// the whole file when the answer loads it and nothing when it declines. A load
// allocates no more than the file's size and a small constant, and saving and
// loading again gives the same data and C2 speed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "fuzzsupport.h"
#include "platform/endian.h"
#include "sound/errors.h"
#include "sound/smp.h"

namespace {

constexpr std::array<std::uint16_t, 4> kAnswers = {kAnswerYes, kAnswerAlways, kAnswerNo,
                                                   kAnswerNever};
constexpr std::size_t kControlBytes = 3;

bool HasHeader(const std::uint8_t* file, std::size_t size) {
    return size >= kSMPHeaderSize && std::memcmp(file + 76, "SCRS", 4) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < kControlBytes) return 0;
    static TFuzzFile input("smp-input");
    const std::uint16_t answer = kAnswers[bytes[0] % kAnswers.size()];
    const std::uint16_t rate = GetLE16(bytes + 1);
    const std::uint8_t* file = bytes + kControlBytes;
    const std::size_t fileSize = size - kControlBytes;
    InstallFuzzReporters(answer);
    rememberedAnswer = kAnswerYes;  // every input starts a fresh run
    input.Fill(file, fileSize);

    std::uint64_t allocated = 0;
    TSMPFile* loaded = nullptr;
    {
        TAllocationCount count;
        loaded = new TSMPFile(input.Path(), rate);
        allocated = count.Bytes();
    }
    FUZZ_CHECK(allocated <= fileSize + kLoadAllocationSlack);

    std::vector<std::uint8_t> expected;
    if (HasHeader(file, fileSize)) {
        const std::size_t held = fileSize - kSMPHeaderSize;
        expected.assign(file + kSMPHeaderSize,
                        file + kSMPHeaderSize + std::min<std::size_t>(GetLE32(file + 16), held));
        FUZZ_CHECK(loaded->valid);
        FUZZ_CHECK(loaded->c2Speed == GetLE16(file + 32));
    } else if (answer == kAnswerNo || answer == kAnswerNever) {
        FUZZ_CHECK(!loaded->valid);
        FUZZ_CHECK(loaded->buffer == nullptr);
        FUZZ_CHECK(LastReportedCode() == kErrDeclined);
        FUZZ_CHECK(rememberedAnswer == answer);
        delete loaded;
        return 0;
    } else {
        expected.assign(file, file + fileSize);
        FUZZ_CHECK(loaded->valid);
        FUZZ_CHECK(loaded->c2Speed == rate);
        FUZZ_CHECK(rememberedAnswer == answer);
    }
    FUZZ_CHECK(loaded->buffer != nullptr);
    FUZZ_CHECK(loaded->buffer->Size() == expected.size());
    FUZZ_CHECK(BufferBytes(*loaded->buffer) == expected);

    const std::string copyPath = ScratchDirectory() + "/copy.smp";
    loaded->SetName(copyPath);
    loaded->Save();
    FUZZ_CHECK(loaded->valid);
    TSMPFile again(copyPath, 0);
    FUZZ_CHECK(again.valid);
    FUZZ_CHECK(again.c2Speed == loaded->c2Speed);
    FUZZ_CHECK(BufferBytes(*again.buffer) == expected);
    delete loaded;
    return 0;
}
