/*
 * Turns a block into interleaved samples, using the output buffer itself as the prediction
 * history. The headers fill the first two frames; after that each nibble corrects a prediction
 * from its channel's last two outputs and adapts that channel's scale.
 */
#include "sound/codecs/msadpcm.h"

#include <algorithm>
#include <array>

namespace {

// How the scale moves after each code, in 256ths.
constexpr std::array<int, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                             768, 614, 512, 409, 307, 230, 230, 230};
// The prediction from the last sample and the one before it, in 256ths.
constexpr std::array<int, 7> kCoefficient1 = {256, 512, 0, 192, 240, 460, 392};
constexpr std::array<int, 7> kCoefficient2 = {0, -256, 0, 64, 0, -208, -232};

constexpr int kLeastScale = 16;

std::int16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

std::size_t MsAdpcmFramesPerBlock(std::size_t blockAlign, unsigned channels) {
    if (channels == 0 || blockAlign < 7 * std::size_t{channels}) return 0;
    // The 7-byte header already yields two frames, hence 6 here: a mono block of 256 bytes gives 2
    // × 250 = 500.
    return 2 * (blockAlign - 6 * std::size_t{channels}) / channels;
}

void DecodeMsAdpcmBlock(const std::uint8_t* block, std::size_t blockAlign, unsigned channels,
                        std::int16_t* out) {
    const std::size_t samples = MsAdpcmFramesPerBlock(blockAlign, channels) * channels;
    std::array<std::size_t, 2> predictor{};
    std::array<std::int16_t, 2> scale{};
    for (unsigned channel = 0; channel < channels; ++channel) {
        const std::uint8_t chosen = block[channel];
        predictor[channel] = chosen < kCoefficient1.size() ? chosen : 0;
        scale[channel] = Word(block + channels + 2 * channel);
        // The header holds the later sample first, so it goes to the second frame.
        out[channels + channel] = Word(block + 3 * channels + 2 * channel);
        out[channel] = Word(block + 5 * channels + 2 * channel);
    }
    const std::uint8_t* codes = block + 7 * channels;
    for (std::size_t k = 2 * channels; k < samples; ++k) {
        const unsigned channel = channels > 1 ? static_cast<unsigned>(k % 2) : 0;
        const std::size_t nibble = k - 2 * channels;
        const int code = (codes[nibble / 2] >> ((nibble % 2) == 0 ? 4 : 0)) & 0x0F;
        // The error is scaled by the step from before this code's adaptation, so it is saved
        // first.
        const int step = scale[channel];
        scale[channel] = static_cast<std::int16_t>((kAdaptation[code] * step) >> 8);
        // Without this floor small scales would shrink towards zero: 16 with code 0 gives 230 × 16
        // >> 8 = 14, raised to 16.
        if (scale[channel] < kLeastScale) scale[channel] = kLeastScale;
        const int prediction = (out[k - channels] * kCoefficient1[predictor[channel]] +
                                out[k - 2 * channels] * kCoefficient2[predictor[channel]]) >>
                               8;
        // The nibble is two's complement: code 12 is -4, so step 16 and prediction 100 give 36.
        const int error = code >= 8 ? code - 16 : code;
        out[k] = static_cast<std::int16_t>(std::clamp(error * step + prediction, -32768, 32767));
    }
}
