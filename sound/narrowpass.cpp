#include "narrowpass.h"

#include <algorithm>

#include "platform/endian.h"

namespace {

// Frames narrowed in one step of a pass.
constexpr std::size_t kBlockFrames = 256;

// One value in 16-bit steps: 8-bit data are unsigned, 16-bit data signed
// little-endian.
std::int32_t ValueAt(const std::uint8_t* bytes, std::size_t index, unsigned bits) {
    return bits == 8 ? (bytes[index] - 128) * 256
                     : static_cast<std::int16_t>(GetLE16(bytes + 2 * index));
}

// Rounds values (full scale 2^30) to `bits`, half up, clipped, to out[0],
// out[stride], ...; 16-bit output little-endian.
void RoundPlainly(const std::int32_t* values, std::size_t count, unsigned bits, std::uint8_t* out,
                  std::size_t stride) {
    const unsigned shift = 31 - bits;
    const std::int32_t high = (1 << (bits - 1)) - 1;
    const std::int32_t half = 1 << (shift - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t value = std::clamp((values[i] + half) >> shift, -high - 1, high);
        if (bits == 8)
            out[i * stride] = static_cast<std::uint8_t>(value + 128);
        else
            PutLE16(out + i * stride, static_cast<std::uint16_t>(value));
    }
}

}  // namespace

void TNarrowSurvey::Add(const std::uint8_t* bytes, std::size_t count, unsigned bits) {
    const std::int32_t stepMask = (1 << (16 - outputBits)) - 1;
    std::int32_t highest = peak.highest;
    std::int32_t lowest = peak.lowest;
    std::int32_t fractions = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t value = ValueAt(bytes, i, bits);
        highest = std::max(highest, value);
        lowest = std::min(lowest, value);
        fractions |= value & stepMask;
        pending |= std::uint64_t{static_cast<std::uint16_t>(value)} << (16 * pendingCount);
        if (++pendingCount == 4) {
            AddWord(pending);
            pending = 0;
            pendingCount = 0;
        }
    }
    peak = {highest, lowest};
    wholeSteps = wholeSteps && fractions == 0;
}

std::uint64_t TNarrowSurvey::Checksum() const {
    // The part word and the count of its values close the sums.
    const std::uint64_t lastFirst = first + pending;
    const std::uint64_t lastSecond = second + lastFirst + pendingCount;
    return lastFirst ^ (lastSecond * 0x9E3779B97F4A7C15u);
}

TNarrowPass::TNarrowPass(const TNarrowSurvey& survey, unsigned channels, TNarrowOptions options)
    : outputBits(survey.OutputBits()),
      channels(channels),
      peak(survey.Peak()),
      values(kBlockFrames * channels) {
    change.applied = options.Any();
    if (options.normalize) change.gain = NormalizingGain(survey.Peak(), outputBits);
    change.dithered =
        options.dither && outputBits == 8 && !(change.gain == kUnityGain && survey.WholeSteps());
    if (change.dithered)
        for (unsigned channel = 0; channel < channels; ++channel)
            dither.emplace_back(survey.Checksum() + channel * 0x9E3779B97F4A7C15u);
}

void TNarrowPass::Narrow(const std::uint8_t* in, unsigned bits, std::size_t frames,
                         std::uint8_t* out) {
    const unsigned outputWidth = outputBits / 8;
    const auto gain = static_cast<std::int32_t>(change.gain);
    const std::int32_t highest = peak.highest;
    const std::int32_t lowest = peak.lowest;
    for (std::size_t done = 0; done < frames; done += kBlockFrames) {
        const std::size_t count = std::min(kBlockFrames, frames - done);
        const std::size_t first = done * channels;
        std::uint8_t* blockOut = out + first * outputWidth;
        // The whole block is read before any of it is written, and an output
        // no wider than its input ends where the block's input ends: so `out`
        // may be `in`.
        for (unsigned channel = 0; channel < channels; ++channel) {
            // Never beyond 2^30: the gain was chosen for the survey's peak,
            // and a second reading that differs from the first (a file
            // changed between them) is held to it.
            for (std::size_t i = 0; i < count; ++i)
                values[channel * kBlockFrames + i] =
                    std::clamp(ValueAt(in, first + i * channels + channel, bits), lowest, highest) *
                    gain;
        }
        for (unsigned channel = 0; channel < channels; ++channel) {
            const std::int32_t* channelValues = values.data() + channel * kBlockFrames;
            std::uint8_t* channelOut = blockOut + channel * outputWidth;
            if (change.dithered)
                dither[channel].Narrow(channelValues, count, channelOut, channels);
            else
                RoundPlainly(channelValues, count, outputBits, channelOut, outputWidth * channels);
        }
    }
}

TLevelChange NarrowHeldData(TBigBuffer& buffer, const TSampleDescription& description,
                            TNarrowOptions options) {
    const unsigned bits = description.bits;
    const unsigned channels = description.channels;
    const unsigned frameBytes = bits / 8 * channels;
    TNarrowSurvey survey(bits);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    {
        TBufferWalk walk(buffer);
        while (walk.Next(size, storage)) survey.Add(storage, size / (bits / 8), bits);
    }
    TNarrowPass pass(survey, channels, options);
    const TLevelChange& change = pass.Change();
    if (change.gain == kUnityGain && !change.dithered) return change;
    // Every segment but the last holds whole frames (64000 bytes); a last
    // one may end in part of one (a 16-bit WAV with odd data), which stays.
    TBufferWalk walk(buffer);
    while (walk.Next(size, storage)) pass.Narrow(storage, bits, size / frameBytes, storage);
    return change;
}
