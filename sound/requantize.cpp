#include "requantize.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dither.h"
#include "platform/endian.h"

namespace {

// Loads make every segment but the last full: 64000 bytes, a whole number of
// frames of any form, so no frame straddles two segments. A last segment may
// end in part of a frame (a 16-bit WAV with odd data); that part is no frame
// and is not narrowed.
constexpr std::size_t kBlockFrames = 256;

// One held value in 16-bit steps: 8-bit data are unsigned, 16-bit data
// signed little-endian.
std::int32_t HeldValue(const std::uint8_t* bytes, unsigned bits) {
    return bits == 8 ? (bytes[0] - 128) * 256 : static_cast<std::int16_t>(GetLE16(bytes));
}

// What the pass needs to know of the whole sample before it narrows any of
// it: the peak, whether every value is a whole step of the output, and a
// checksum of the bytes for the dither's key.
struct TSampleSurvey {
    TPeak peak;
    bool wholeSteps = true;
    std::uint64_t checksum = 0;
};

// Fletcher's sums over the bytes as little-endian 64-bit words (modulo 2^64):
// every byte and its place count, at the speed of memory.
class TChecksum {
public:
    void Add(const std::uint8_t* bytes, std::uint32_t size) {
        std::uint32_t at = 0;
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = GetLE32(bytes + at) | std::uint64_t{GetLE32(bytes + at + 4)}
                                                                 << 32;
            first += word;
            second += first;
        }
        for (; at < size; ++at) {
            first += bytes[at];
            second += first;
        }
    }
    std::uint64_t Value() const { return first ^ (second * 0x9E3779B97F4A7C15u); }

private:
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

TSampleSurvey Survey(TBigBuffer& buffer, unsigned bits, unsigned outputBits) {
    TSampleSurvey survey;
    TChecksum checksum;
    const std::int32_t stepMask = (1 << (16 - outputBits)) - 1;
    const unsigned width = bits / 8;
    TBufferWalk walk(buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        checksum.Add(storage, size);
        std::int32_t highest = 0;
        std::int32_t lowest = 0;
        std::int32_t fractions = 0;
        for (std::uint32_t at = 0; at + width <= size; at += width) {
            const std::int32_t value = HeldValue(storage + at, bits);
            highest = std::max(highest, value);
            lowest = std::min(lowest, value);
            fractions |= value & stepMask;
        }
        survey.peak.Add(TPeak{highest, lowest});
        survey.wholeSteps = survey.wholeSteps && fractions == 0;
    }
    survey.checksum = checksum.Value();
    return survey;
}

// Where frame after frame of the output goes, segment by segment.
class TFrameWriter {
public:
    TFrameWriter(TBigBuffer& buffer, unsigned frameBytes) : walk(buffer), frameBytes(frameBytes) {}

    // The storage of `frame`, whose segment holds at least `count` frames
    // from there; frames are asked for in order.
    std::uint8_t* At(std::uint64_t frame) {
        while (frame >= first + frames) {
            first += frames;
            std::uint32_t size = 0;
            walk.Next(size, storage);
            frames = size / frameBytes;
        }
        return storage + (frame - first) * frameBytes;
    }

private:
    TBufferWalk walk;
    unsigned frameBytes;
    std::uint8_t* storage = nullptr;
    std::uint64_t first = 0;
    std::uint64_t frames = 0;
};

// Rounds values (full scale 2^30) to `bits`, half up, clipped; 16-bit output
// little-endian.
void RoundPlainly(const std::int32_t* values, std::size_t count, unsigned bits, std::uint8_t* out,
                  std::size_t stride) {
    const unsigned shift = 31 - bits;
    const std::int32_t high = (1 << (bits - 1)) - 1;
    const std::int32_t half = 1 << (shift - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t value = std::clamp((values[i] + half) >> shift, -high - 1, high);
        if (bits == 8) {
            out[i * stride] = static_cast<std::uint8_t>(value + 128);
        } else {
            PutLE16(out + i * stride, static_cast<std::uint16_t>(value));
        }
    }
}

// The narrowing itself: every frame of `from` (at `bits`) to `to` (at
// `outputBits`, the same channels) times `gain`, through one TShapedDither
// per channel or plain rounding. `to` may be `from` at equal widths: a block
// is read whole before it is written.
void Narrow(TBigBuffer& from, TBigBuffer& to, unsigned bits, unsigned outputBits, unsigned channels,
            std::uint32_t gain, std::vector<TShapedDither>* dither) {
    const unsigned inputFrame = bits / 8 * channels;
    const unsigned outputWidth = outputBits / 8;
    TFrameWriter writer(to, outputWidth * channels);
    std::vector<std::int32_t> values(kBlockFrames);
    std::uint64_t frame = 0;
    TBufferWalk walk(from);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        const std::size_t frames = size / inputFrame;
        for (std::size_t done = 0; done < frames; done += kBlockFrames) {
            const std::size_t count = std::min(kBlockFrames, frames - done);
            const std::uint8_t* in = storage + done * inputFrame;
            std::uint8_t* out = writer.At(frame + done);
            for (unsigned channel = 0; channel < channels; ++channel) {
                // Never beyond 2^30: the gain was chosen for the peak.
                for (std::size_t i = 0; i < count; ++i)
                    values[i] = HeldValue(in + i * inputFrame + channel * bits / 8, bits) *
                                static_cast<std::int32_t>(gain);
                std::uint8_t* channelOut = out + channel * outputWidth;
                if (dither != nullptr)
                    (*dither)[channel].Narrow(values.data(), count, channelOut, channels);
                else
                    RoundPlainly(values.data(), count, outputBits, channelOut,
                                 outputWidth * channels);
            }
        }
        frame += frames;
    }
}

}  // namespace

TNarrowTarget LoadTargetFor(TNarrowTarget widest, TNarrowOptions options) {
    if (!options.Any() || widest.bits != 8) return widest;
    return {16, widest.channels, TRounding::kDown};
}

TLevelChange RequantizeSample(TSampleFile& file, TNarrowTarget target, TNarrowOptions options) {
    if (!options.Any() || file.buffer == nullptr) return {};
    TSampleDescription& description = file.description;
    const unsigned bits = description.bits;
    const unsigned outputBits = std::min<unsigned>(bits, target.bits);
    const unsigned channels = description.channels;
    const TSampleSurvey survey = Survey(*file.buffer, bits, outputBits);

    TLevelChange change;
    if (options.normalize) change.gain = NormalizingGain(survey.peak, outputBits);
    change.dithered =
        options.dither && outputBits == 8 && !(change.gain == kUnityGain && survey.wholeSteps);
    if (change.gain == kUnityGain && !change.dithered && outputBits == bits) return change;

    std::vector<TShapedDither> dither;
    if (change.dithered)
        for (unsigned channel = 0; channel < channels; ++channel)
            dither.emplace_back(survey.checksum + channel * 0x9E3779B97F4A7C15u);
    const std::uint32_t gain = change.gain;
    if (outputBits == bits) {
        Narrow(*file.buffer, *file.buffer, bits, outputBits, channels, gain,
               change.dithered ? &dither : nullptr);
    } else {
        const std::uint64_t frames = file.buffer->Size() / (bits / 8 * channels);
        auto narrowed = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(frames * channels));
        Narrow(*file.buffer, *narrowed, bits, outputBits, channels, gain,
               change.dithered ? &dither : nullptr);
        ReleaseBuffer(file.buffer);
        file.buffer = narrowed.release();
        description.bits = static_cast<std::uint16_t>(outputBits);
    }
    description.volume = VolumeUndoing(description.volume, change.gain);
    return change;
}
