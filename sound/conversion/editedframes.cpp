/*
 * Two edits that work as chained frame sources: each owns the source before it and pulls frames
 * from it only as its own are read. The trimming one passes over the frames before its range, then
 * copies both channels, picks one or mixes them. The resampling one feeds whole steps as floats to
 * a rate converter, queues what comes out and hands it on as 16-bit frames. Both keep their place
 * between reads, so frames come in order until Rewind, which rewinds the source too.
 */
#include "sound/conversion/editedframes.h"

#include <algorithm>
#include <cstring>

#include "sound/narrowing/narrow.h"
#include "sound/sample/errors.h"

namespace {

// Frames read from the sample before at a time.
constexpr std::size_t kStepFrames = 16384;

constexpr float kScale8 = 1.0f / 128;
constexpr float kScale16 = 1.0f / 32768;

// The held bytes of `samples` samples as 16-bit values, an 8-bit value v as
// v × 256, as every narrowing takes them.
void ValuesOf(const std::uint8_t* bytes, std::size_t samples, unsigned bits, std::int16_t* out) {
    // Byte 128 is silence and gives 0; byte 0 gives -32768 and byte 255 gives 32512.
    if (bits == 8) {
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = static_cast<std::int16_t>((bytes[i] - 128) * 256);
    } else {
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
}

// The same as floats at full scale ±1 (the sample-frame reader's rule,
// sampleframes.h).
void FloatsOf(const std::uint8_t* bytes, std::size_t samples, unsigned bits, float* out) {
    if (bits == 8) {
        for (std::size_t i = 0; i < samples; ++i) out[i] = (int{bytes[i]} - 128) * kScale8;
    } else {
        for (std::size_t i = 0; i < samples; ++i) {
            // The sign comes back through the 16-bit casts: bytes 0x00 0x80 make 32768, then
            // -32768, then -1.0.
            const auto word = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            out[i] = static_cast<std::int16_t>(word) * kScale16;
        }
    }
}

}  // namespace

// ---- trimmed ---------------------------------------------------------------

TTrimmedFrames::TTrimmedFrames(std::unique_ptr<THeldFrames> from, unsigned bits, unsigned channels,
                               std::uint64_t first, std::uint64_t count, TKeptChannels kept)
    : from(std::move(from)),
      bits(bits),
      channels(channels),
      first(first),
      count(count),
      kept(channels == 2 ? kept : TKeptChannels::kBoth) {}

// The size of a frame given out, not of one read: 16-bit stereo has 4 bytes when both channels are
// kept, 2 for one side or the mix.
unsigned TTrimmedFrames::FrameBytes() const {
    return bits / 8 * (kept == TKeptChannels::kBoth ? channels : 1);
}

void TTrimmedFrames::Rewind() {
    from->Rewind();
    // The source is at its first frame again, so the next read must pass over the leading frames
    // once more.
    skipped = false;
    next = 0;
}

std::size_t TTrimmedFrames::Read(std::uint8_t* out, std::size_t frames) {
    // next never passes count, since every read is cut to what remains; the unsigned subtraction
    // relies on that.
    frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, count - next));
    if (frames == 0) return 0;
    if (!skipped) {
        // Put off until frames are first wanted, and done once per run. A source that ends before
        // the range begins gives no frames.
        if (from->Skip(first) < first) return 0;
        skipped = true;
    }
    if (kept == TKeptChannels::kBoth) {
        const std::size_t got = from->Read(out, frames);
        next += got;
        return got;
    }
    // One channel of two, or their mix: a piece of the stereo frames at a
    // time.
    const unsigned width = bits / 8;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t step = std::min(kStepFrames, frames - done);
        // The source frames are stereo here, because the constructor turns any other channel count
        // into kBoth.
        piece.resize(step * 2 * width);
        const std::size_t got = from->Read(piece.data(), step);
        std::uint8_t* to = out + done * width;
        if (kept == TKeptChannels::kMix) {
            values.resize(2 * got);
            ValuesOf(piece.data(), 2 * got, bits, values.data());
            // For 8 bits, bytes 128 and 130 become 0 and 512, whose mean 256 is stored as byte
            // 129.
            NarrowFrames(values.data(), got, 2, TNarrowTarget{bits, 1}, to);
        } else {
            const std::size_t channel = kept == TKeptChannels::kLeft ? 0 : 1;
            for (std::size_t i = 0; i < got; ++i)
                std::memcpy(to + i * width, piece.data() + (2 * i + channel) * width, width);
        }
        done += got;
        // A short read means the source has ended, so the caller gets fewer frames than asked for.
        if (got < step) break;
    }
    next += done;
    return done;
}

// ---- resampled -------------------------------------------------------------

TResampledFrames::TResampledFrames(std::unique_ptr<THeldFrames> from, unsigned bits,
                                   unsigned channels, double ratio, std::uint64_t count,
                                   std::string name)
    : from(std::move(from)),
      bits(bits),
      channels(channels),
      ratio(ratio),
      count(count),
      name(std::move(name)) {
    Open();
}

TResampledFrames::~TResampledFrames() = default;

void TResampledFrames::Fail(const std::string& reason) const {
    throw TXFile(kErrWrite, name, reason);
}

void TResampledFrames::Open() {
    // Also run by Rewind: a fresh converter and an empty queue keep anything fed earlier out of
    // the new run.
    std::string reason;
    // As the whole run is converted (ResampleBest): at the ratio, from 1.
    converter = TRateConverter::Open(1.0, ratio, channels, reason);
    if (!converter) Fail(reason);
    finished = false;
    made.clear();
    taken = 0;
}

void TResampledFrames::Rewind() {
    from->Rewind();
    next = 0;
    Open();
}

// Fills made until it holds the wanted frames or the source is finished. One step may yield more
// than is wanted, and the surplus waits in made for the next call.
void TResampledFrames::Make(std::size_t frames) {
    const unsigned frameBytes = bits / 8 * channels;
    // What was handed out goes before more is made.
    if (taken > 0) {
        made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(taken));
        taken = 0;
    }
    std::string reason;
    while (!finished && made.size() < frames * channels) {
        input.resize(kStepFrames * frameBytes);
        const std::size_t got = from->Read(input.data(), kStepFrames);
        floats.resize(got * channels);
        FloatsOf(input.data(), got * channels, bits, floats.data());
        if (!converter->Feed(floats, made, reason)) Fail(reason);
        // When the source's length is an exact multiple of kStepFrames, the end shows only on the
        // following read, which gets 0 frames.
        if (got < kStepFrames) {
            if (!converter->Finish(made, reason)) Fail(reason);
            finished = true;
        }
    }
}

std::size_t TResampledFrames::Read(std::uint8_t* out, std::size_t frames) {
    frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, count - next));
    if (frames == 0) return 0;
    Make(frames);
    // New values between the old ones: 16 bits hold them, narrowed by the
    // rule every conversion follows; silence where the converter made fewer.
    const std::size_t have = std::min(frames, (made.size() - taken) / channels);
    // Zeros first, so a shortfall needs no separate fill: with 990 of 1000 frames made, the last
    // 10 stay silent and next still moves on by 1000.
    wide.assign(frames * channels, 0.0);
    std::copy_n(made.begin() + static_cast<std::ptrdiff_t>(taken), have * channels, wide.begin());
    // Written as 16 bits even from an 8-bit source, so out needs 2 × channels bytes for each
    // frame.
    NarrowFrames(wide.data(), frames, channels, TNarrowTarget{16, channels}, out);
    taken += have * channels;
    next += frames;
    return frames;
}
