#include "sound/codecs/imaadpcm.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 89> kStepSizes = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// How the step index moves after each code: down for small steps, up for
// large ones; the sign bit does not count.
constexpr std::array<int, 16> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8,
                                              -1, -1, -1, -1, 2, 4, 6, 8};

int ClampedIndex(int index) {
    return std::clamp(index, 0, static_cast<int>(kStepSizes.size()) - 1);
}

// What a code does at each step index, worked out once: the step it adds
// (its sign bit aside) and the step index after it.
struct TImaTables {
    std::array<std::array<int, 8>, kStepSizes.size()> difference{};
    std::array<std::array<std::uint8_t, 16>, kStepSizes.size()> nextIndex{};
};

constexpr TImaTables MakeTables() {
    TImaTables tables;
    for (std::size_t index = 0; index < kStepSizes.size(); ++index) {
        const int step = kStepSizes[index];
        for (unsigned code = 0; code < 8; ++code) {
            // step × (code + 1/2) / 4, summed from the shifted step as the
            // reference decoder does, so that the rounding is its own.
            int difference = step >> 3;
            if (code & 1) difference += step >> 2;
            if (code & 2) difference += step >> 1;
            if (code & 4) difference += step;
            tables.difference[index][code] = difference;
        }
        for (unsigned code = 0; code < 16; ++code) {
            const int next = static_cast<int>(index) + kIndexChange[code];
            tables.nextIndex[index][code] = static_cast<std::uint8_t>(
                next < 0                                      ? 0
                : next >= static_cast<int>(kStepSizes.size()) ? kStepSizes.size() - 1
                                                              : next);
        }
    }
    return tables;
}

constexpr TImaTables kTables = MakeTables();

// One channel's decoder state between samples.
struct TImaChannel {
    int sample = 0;
    unsigned index = 0;

    std::int16_t Next(unsigned code) {
        const int difference = kTables.difference[index][code & 7];
        sample =
            std::clamp((code & 8) != 0 ? sample - difference : sample + difference, -32768, 32767);
        index = kTables.nextIndex[index][code];
        return static_cast<std::int16_t>(sample);
    }
};

}  // namespace

std::size_t ImaAdpcmFramesPerBlock(std::size_t blockAlign, unsigned channels) {
    if (channels == 0 || blockAlign < 4 * std::size_t{channels}) return 0;
    return 2 * (blockAlign - 4 * std::size_t{channels}) / channels + 1;
}

void DecodeImaAdpcmBlock(const std::uint8_t* block, std::size_t blockAlign, unsigned channels,
                         std::int16_t* out) {
    const std::size_t frames = ImaAdpcmFramesPerBlock(blockAlign, channels);
    std::array<TImaChannel, 2> state;
    for (unsigned channel = 0; channel < channels; ++channel) {
        const std::uint8_t* header = block + 4 * channel;
        state[channel].sample = static_cast<std::int16_t>(header[0] | (header[1] << 8));
        state[channel].index = static_cast<unsigned>(ClampedIndex(header[2]));
        out[channel] = static_cast<std::int16_t>(state[channel].sample);
    }
    // Groups of 4 bytes per channel, 8 frames each; the last group of a mono
    // block may be cut short.
    const std::uint8_t* codes = block + 4 * channels;
    const std::size_t groups = (frames - 1) / 8;
    std::int16_t* group = out + channels;
    for (std::size_t g = 0; g < groups; ++g, group += 8 * channels)
        for (unsigned channel = 0; channel < channels; ++channel) {
            TImaChannel& decoder = state[channel];
            for (std::size_t k = 0; k < 8; k += 2, ++codes) {
                group[k * channels + channel] = decoder.Next(*codes & 0x0Fu);
                group[(k + 1) * channels + channel] = decoder.Next(*codes >> 4);
            }
        }
    // A mono block's last bytes, two frames each.
    const std::uint8_t* end = block + blockAlign;
    for (std::size_t frame = 1 + 8 * groups; frame < frames && codes < end; ++codes) {
        out[frame++] = state[0].Next(*codes & 0x0Fu);
        if (frame < frames) out[frame++] = state[0].Next(*codes >> 4);
    }
}
