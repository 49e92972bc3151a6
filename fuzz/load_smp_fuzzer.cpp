// Loads any bytes as a .smp file. The input's first byte picks the answer to
// the "no header" question (Yes, Always, No or Never), the next two the rate
// for a file without header; the rest is the file.
//
// A file with the "SCRS" marker (or "SCRI" and the sample type byte) yields
// the bytes from offset 80, as many as its header's length asks for and the
// file holds; with the stereo or 16-bit flag, the frames whose every sample
// the file holds, narrowed to 8-bit mono, 16-bit data read with the sign
// its header's tag gives, else with the sign whose reading runs smoother
// (all computed here on its own, the long way);
// with pack byte 4 and no other flag, ModPlug's ADPCM4 decoded; with any
// other pack byte, code 5 and nothing. A file without the marker yields the
// whole file when the answer loads it and nothing when it declines. A load
// allocates no more than the file's size (twice it for ADPCM, a byte to a
// nibble) and a small constant, and saving and loading again gives the same
// data and the whole 32-bit C2 speed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzsupport.h"
#include "platform/endian.h"
#include "sound/formats/smp.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::array<std::uint16_t, 4> kAnswers = {kAnswerYes, kAnswerAlways, kAnswerNo,
                                                   kAnswerNever};
constexpr std::size_t kControlBytes = 3;

bool HasHeader(const std::uint8_t* file, std::size_t size) {
    return size >= kSMPHeaderSize && (std::memcmp(file + 76, "SCRS", 4) == 0 ||
                                      (std::memcmp(file + 76, "SCRI", 4) == 0 && file[0] == 1));
}

// The data a header describes, as 8-bit mono: channel c's run of `length`
// samples begins at 80 + c * length * width; each frame's mean is rounded
// half up to 8 bits.
std::vector<std::uint8_t> ExpectedData(const std::uint8_t* file, std::size_t size) {
    const std::uint8_t flags = file[31];
    const std::uint64_t channels = (flags & 2) != 0 ? 2 : 1;
    const std::uint64_t width = (flags & 4) != 0 ? 2 : 1;
    const std::uint64_t length = GetLE32(file + 16);
    const std::uint64_t held = size - kSMPHeaderSize;
    std::uint64_t frames = length;
    for (std::uint64_t c = 0; c < channels; ++c) {
        const std::uint64_t start = c * length * width;
        frames = std::min(frames, held > start ? (held - start) / width : 0);
    }
    // 16-bit data are read with the sign the header's tag gives ("K16U" or
    // "K16S" at 36, as this program writes it), else with the reading whose
    // neighbours differ less in total; unsigned on a tie.
    auto word = [&](std::uint64_t c, std::uint64_t i) {
        return GetLE16(file + kSMPHeaderSize + (c * length + i) * width);
    };
    std::uint64_t unsignedTotal = 0, signedTotal = 0;
    for (std::uint64_t c = 0; width == 2 && c < channels; ++c) {
        for (std::uint64_t i = 1; i < frames; ++i) {
            const int before = word(c, i - 1), now = word(c, i);
            unsignedTotal += static_cast<std::uint64_t>(std::abs(now - before));
            signedTotal += static_cast<std::uint64_t>(
                std::abs(static_cast<std::int16_t>(now) - static_cast<std::int16_t>(before)));
        }
    }
    const bool tagged =
        std::memcmp(file + 36, "K16U", 4) == 0 || std::memcmp(file + 36, "K16S", 4) == 0;
    const bool signedData =
        tagged ? std::memcmp(file + 36, "K16S", 4) == 0 : signedTotal < unsignedTotal;
    std::vector<std::uint8_t> data;
    for (std::uint64_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (std::uint64_t c = 0; c < channels; ++c) {
            const std::uint8_t* at = file + kSMPHeaderSize + (c * length + i) * width;
            sum += width == 1   ? at[0] - 128.0
                   : signedData ? static_cast<std::int16_t>(GetLE16(at)) / 256.0
                                : (GetLE16(at) - 32768.0) / 256.0;
        }
        const double rounded = std::floor(sum / static_cast<double>(channels) + 0.5);
        data.push_back(static_cast<std::uint8_t>(std::clamp(rounded, -128.0, 127.0) + 128));
    }
    return data;
}

// ModPlug's ADPCM4: 16 signed steps at 80, then a nibble a sample, the low
// one first, each sample the one before plus its step.
std::vector<std::uint8_t> ExpectedAdpcm(const std::uint8_t* file, std::size_t size) {
    const std::uint64_t length = GetLE32(file + 16);
    const std::uint64_t held = size > kSMPHeaderSize + 16 ? size - kSMPHeaderSize - 16 : 0;
    const std::uint64_t frames = std::min(length, 2 * held);
    std::vector<std::uint8_t> data;
    int value = 0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint8_t byte = file[kSMPHeaderSize + 16 + i / 2];
        const int nibble = i % 2 == 0 ? byte & 15 : byte >> 4;
        value = (value + static_cast<std::int8_t>(file[kSMPHeaderSize + nibble]) + 256) % 256;
        data.push_back(static_cast<std::uint8_t>(value ^ 0x80));
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < kControlBytes) return 0;
    static TFuzzFile input("smp-input");
    const std::uint16_t answer = kAnswers[bytes[0] % kAnswers.size()];
    const std::uint16_t rate = GetLE16(bytes + 1);
    const std::uint8_t* file = bytes + kControlBytes;
    const std::size_t fileSize = size - kControlBytes;
    // Every input is a fresh run, asked at most once.
    TRememberedAnswer answers([answer](const TXSound&) { return answer; });
    input.Fill(file, fileSize);

    std::uint64_t allocated = 0;
    TSMPFile* loaded = nullptr;
    {
        TAllocationCount count;
        loaded = new TSMPFile(input.Path(), rate, kNarrowMono8, std::nullopt, answers.Question());
        allocated = count.Bytes();
    }
    const bool header = HasHeader(file, fileSize);
    const bool adpcm = header && file[30] == 4 && (file[31] & 6) == 0;
    const bool readable = header && (file[30] == 0 || adpcm);
    // Narrowing reads through one small scratch chunk of samples; ADPCM
    // decodes a segment at a time through a few segments' worth of staging.
    const bool narrowed = readable && (file[31] & 6) != 0;
    const std::uint64_t scratch = narrowed ? kNarrowChunkSamples * (sizeof(std::int32_t) + 2)
                                  : adpcm  ? fileSize + 4 * 64000
                                           : 0;
    FUZZ_CHECK(allocated <= fileSize + kLoadAllocationSlack + scratch);

    std::vector<std::uint8_t> expected;
    if (header && !readable) {
        FUZZ_CHECK(!loaded->valid);
        FUZZ_CHECK(loaded->buffer == nullptr);
        FUZZ_CHECK(loaded->outcome.Code() == kErrUnreadable);
        delete loaded;
        return 0;
    } else if (header) {
        expected = adpcm ? ExpectedAdpcm(file, fileSize) : ExpectedData(file, fileSize);
        FUZZ_CHECK(loaded->valid);
        FUZZ_CHECK(loaded->description.rate == GetLE32(file + 32));
    } else if (answer == kAnswerNo || answer == kAnswerNever) {
        FUZZ_CHECK(!loaded->valid);
        FUZZ_CHECK(loaded->buffer == nullptr);
        FUZZ_CHECK(loaded->outcome.Code() == kErrDeclined);
        FUZZ_CHECK(answers.Last() == answer);
        delete loaded;
        return 0;
    } else {
        expected.assign(file, file + fileSize);
        FUZZ_CHECK(loaded->valid);
        FUZZ_CHECK(loaded->description.rate == rate);
        FUZZ_CHECK(answers.Last() == answer);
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
    FUZZ_CHECK(again.description.rate == loaded->description.rate);
    FUZZ_CHECK(BufferBytes(*again.buffer) == expected);
    delete loaded;
    return 0;
}
