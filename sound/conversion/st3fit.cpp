/*
 * Plans a fit in integers, carries it out on mono floats and narrows the result to 8 bits.
 * FitToST3 asks PlanST3Fit for the new length, speed and loop. A sample that needs neither
 * resampling nor unrolling is narrowed straight from its buffer; otherwise MonoPiecesOf feeds
 * ApplyST3Fit, whose output goes through TFloatRun to the narrowing. The sample's buffer and
 * description are replaced only after the last step that can report failure, so a failed
 * resampling leaves them alone.
 */
#include "sound/conversion/st3fit.h"

#include <algorithm>
#include <memory>

#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/narrowing/normalize.h"
#include "sound/resampling/rateconverter.h"
#include "sound/sample/sampleframes.h"

namespace {

// The mono samples read at a time: 256 KiB of floats.
constexpr std::size_t kPieceFrames = 65536;

// Drops what was already made, so that a caller never sees half a sound after a failure.
bool Failed(std::vector<float>& output) {
    output.clear();
    return false;
}

// x × to / from, rounded to the nearest (halves up), in integers.
std::uint64_t Scaled(std::uint64_t x, std::uint64_t to, std::uint64_t from) {
    // Doubling both sides lets half of the divisor be added without a fraction: 44100 × 64000 /
    // 132300 is 21333.33 and gives 21333. `from` must not be 0, which PlanST3Fit ensures by
    // scaling only when there are frames.
    return (2 * x * to + from) / (2 * from);
}

}  // namespace

TST3Fit PlanST3Fit(std::uint64_t frames, std::uint32_t c2Speed,
                   const std::optional<TSampleLoop>& loop) {
    TST3Fit fit;
    fit.fromFrames = frames;
    fit.fromC2Speed = c2Speed;
    fit.toFrames = frames;
    fit.toC2Speed = c2Speed;
    fit.loop = loop;
    if (frames > 0) {
        // As long as both limits allow: at most 64,000 frames, and few enough
        // that the C2 speed times the ratio is at most 65535 (rounded down, so
        // that it is).
        std::uint64_t to = std::min<std::uint64_t>(frames, kST3MostFrames);
        // 48000 frames at 96000 Hz give 32767 here (32767.5 rounded down), and so a speed of 65534
        // Hz. Rounding up would give 65536, one too many.
        if (c2Speed > kST3MostC2Speed)
            to = std::min<std::uint64_t>(to, frames * kST3MostC2Speed / c2Speed);
        // A very short, fast sample can come to 0 frames above; it keeps one.
        fit.toFrames = std::max<std::uint64_t>(to, 1);
        // The cap matters only where the length was raised to 1: a single frame at 96000 Hz stays
        // one frame, and its speed would otherwise stay 96000.
        fit.toC2Speed = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(Scaled(c2Speed, fit.toFrames, frames), kST3MostC2Speed));
        if (loop && fit.Resampled()) {
            const std::uint64_t begin = Scaled(loop->begin, fit.toFrames, frames);
            const std::uint64_t end =
                std::min(Scaled(loop->end, fit.toFrames, frames), fit.toFrames);
            // A loop whose points round to the same frame is dropped. At 640000 to 64000 frames,
            // the loop 100 to 104 becomes 10 to 10 and is gone.
            fit.loop.reset();
            if (begin < end)
                fit.loop = TSampleLoop{static_cast<std::uint32_t>(begin),
                                       static_cast<std::uint32_t>(end), loop->kind};
        }
    }
    fit.writtenFrames = fit.toFrames;
    if (fit.loop && fit.loop->kind == TLoopKind::kPingPong) {
        // Forward, then back without playing either end twice: the way back
        // is the loop's frames from end - 2 down to begin + 1.
        const std::uint64_t span = fit.loop->end - fit.loop->begin;
        // The loop 10 to 14 gains two frames (12 and 11) and ends at 16. Loops of one or two
        // frames gain none, as going back adds nothing to them; the maximum keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t unrolledEnd = fit.loop->end + std::max<std::uint64_t>(span, 2) - 2;
        if (unrolledEnd <= kST3MostFrames) {
            fit.unrolledFrom = fit.loop->end;
            fit.loop = TSampleLoop{fit.loop->begin, static_cast<std::uint32_t>(unrolledEnd),
                                   TLoopKind::kForward};
            // This may be less than toFrames, since whatever followed the loop is dropped.
            fit.writtenFrames = unrolledEnd;
        }
    }
    return fit;
}

// The resampler is touched only when the plan resamples, so it may be null for a plan that only
// unrolls. `source` is read until it returns 0.
bool ApplyST3Fit(const TST3Fit& plan, const TMonoPieces& source, TMonoResampler* resampler,
                 std::vector<float>& output, std::string& reason) {
    output.clear();
    // The 16 spare frames take a resampler's slight excess without a reallocation.
    output.reserve(plan.Resampled() ? plan.toFrames + 16 : plan.fromFrames);
    std::vector<float> piece(kPieceFrames);
    for (std::size_t got; (got = source(piece)) > 0;) {
        const std::span<const float> samples(piece.data(), got);
        if (!plan.Resampled())
            output.insert(output.end(), samples.begin(), samples.end());
        else if (!resampler->Feed(samples, output, reason))
            return Failed(output);
    }
    if (plan.Resampled() && !resampler->Finish(output, reason)) return Failed(output);
    // This must come before the unrolling, which counts frames from the planned positions.
    output.resize(plan.toFrames, 0.0f);
    if (plan.unrolledFrom != 0) {
        output.resize(plan.unrolledFrom);
        // The decrement follows the test, so the body sees one less than the value tested. For the
        // loop 10 to 14, frame starts at 13 and the body copies 12, then 11, which brings the
        // output to 16 frames.
        for (std::uint64_t frame = plan.unrolledFrom - 1; frame-- > plan.loop->begin + 1;) {
            const float value = output[frame];
            output.push_back(value);
        }
    }
    return true;
}

std::vector<std::string> ST3FitNotes(const TST3Fit& plan) {
    std::vector<std::string> notes;
    if (plan.Resampled()) {
        const std::string rates = "resampled " + std::to_string(plan.fromC2Speed) + " -> " +
                                  std::to_string(plan.toC2Speed) + " Hz";
        // A resampled length other than 64,000 can only come from the speed limit, so the length
        // alone tells which limit was decisive.
        if (plan.toFrames == kST3MostFrames)
            notes.push_back(rates + " to fit 64,000 bytes");
        else
            notes.push_back(rates + ": ScreamTracker 3 plays C2 speeds up to 65535 Hz");
    }
    if (plan.unrolledFrom != 0)
        notes.push_back("ping-pong loop written out as a forward loop of " +
                        std::to_string(plan.loop->end - plan.loop->begin) + " frames");
    else if (plan.loop && plan.loop->kind == TLoopKind::kPingPong)
        notes.push_back(
            "ping-pong loop kept: written out it would pass 64,000 bytes, and ScreamTracker 3 "
            "plays it forward");
    return notes;
}

namespace {

// A run of mono samples at full scale ±1 as a source for ReadNarrowed.
class TFloatRun {
public:
    explicit TFloatRun(const std::vector<float>& samples) : samples(samples) {}

    std::size_t Read(double* out, std::size_t frames) {
        const std::size_t count = std::min(frames, samples.size() - next);
        for (std::size_t i = 0; i < count; ++i) out[i] = samples[next + i];
        next += count;
        return count;
    }
    void Rewind() { next = 0; }

private:
    // Not a copy: the vector must outlive the run and keep its size while it is read.
    const std::vector<float>& samples;
    std::size_t next = 0;
};

// libsoxr's converter as the fit's resampler.
class TSoxrResampler final : public TMonoResampler {
public:
    explicit TSoxrResampler(std::unique_ptr<TRateConverter> converter)
        : converter(std::move(converter)) {}
    bool Feed(std::span<const float> input, std::vector<float>& output,
              std::string& reason) override {
        return converter->Feed(input, output, reason);
    }
    bool Finish(std::vector<float>& output, std::string& reason) override {
        return converter->Finish(output, reason);
    }

private:
    std::unique_ptr<TRateConverter> converter;
};

// The frames of bytes in the buffer's conventions (8-bit unsigned, 16-bit
// signed little-endian, 1 or 2 channels interleaved) as mono samples, by the
// same arithmetic as TSampleFrames::ReadMono, so that a view and the same
// sample in memory fit alike.
void MonoOf(const std::uint8_t* bytes, std::size_t frames, const TSampleDescription& description,
            float* out) {
    const unsigned channels = description.channels;
    auto sample = [&](std::size_t i) {
        // Byte 0 becomes -1, 128 becomes 0 and 255 becomes 127/128.
        if (description.bits == 8) return (int{bytes[i]} - 128) * (1.0f / 128);
        const auto word = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return static_cast<std::int16_t>(word) * (1.0f / 32768);
    };
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (channels == 1) {
            out[frame] = sample(frame);
        } else {
            // Each side is halved before the sum, so two full-scale channels stay within ±1.
            out[frame] = sample(2 * frame) * 0.5f;
            out[frame] += sample(2 * frame + 1) * 0.5f;
        }
    }
}

// The sample's mono samples in pieces, from its file when the buffer is a
// view of it, else from the buffer's segments; nothing is read twice.
TMonoPieces MonoPiecesOf(TBigBuffer& buffer, const TSampleDescription& description,
                         std::uint64_t frames) {
    // The returned function keeps a plain pointer to the view, so the buffer must stay held until
    // the last piece is read. The rewind makes it start at the first frame whatever was read
    // before.
    if (THeldFrames* view = buffer.View()) {
        view->Rewind();
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        return [view, bytes, description, left = frames](std::span<float> out) mutable {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left));
            bytes->resize(count * description.BytesPerFrame());
            const std::size_t got = count == 0 ? 0 : view->Read(bytes->data(), count);
            MonoOf(bytes->data(), got, description, out.data());
            // Counts what really came, not what was asked for. A read that gives nothing ends the
            // sound early, and ApplyST3Fit pads the rest with silence.
            left -= got;
            return got;
        };
    }
    auto held = std::make_shared<TSampleFrames>(buffer, description);
    // The position lives in the function itself, which therefore serves one pass only. At the end
    // the count is 0, which tells ApplyST3Fit to stop.
    return [held, next = std::uint64_t{0}, frames](std::span<float> out) mutable {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), frames - next));
        held->ReadMono(next, count, out.data());
        next += count;
        return count;
    };
}

}  // namespace

bool FitToST3(TSampleFile& sample, const TNarrowOptions& options, TLevelChange& change,
              std::vector<std::string>& notes, std::string& reason) {
    TSampleDescription& description = sample.description;
    if (sample.buffer == nullptr) {
        // No data at all: nothing to resample or narrow, only the form to say.
        description.bits = 8;
        description.channels = 1;
        return true;
    }
    const std::uint64_t frames = sample.buffer->Size() / description.BytesPerFrame();
    const TST3Fit plan = PlanST3Fit(frames, description.rate, description.loop);
    TNarrowTarget target = kNarrowMono8;
    target.options = options;
    // Set after the options are copied, since the copy would overwrite it. Through this pointer
    // the narrowing reports its level change to the caller.
    target.options.outcome = &change;
    std::unique_ptr<TBigBuffer> fitted;
    if (!plan.Resampled() && plan.unrolledFrom == 0) {
        // Fits already: the plain conversion's bytes.
        if (description.IsMono8() && !options.Any()) return true;
        if (description.IsMono8()) {
            // Already 8-bit mono, so only the options are applied to the data held. The buffer,
            // rate and loop stay, and there is nothing to note.
            change = NarrowHeldData(*sample.buffer, description, options);
            description.volume = GiveLevelBack(description.volume, change);
            return true;
        }
        TBufferFrames source(*sample.buffer, description.bits, description.channels);
        fitted =
            ReadNarrowed<std::int16_t>(source, frames, description.channels, target, sample.name);
    } else {
        std::unique_ptr<TMonoResampler> resampler;
        if (plan.Resampled()) {
            // The ratio is given as the two frame counts, not the two speeds: toC2Speed is rounded
            // to whole Hz, and its ratio would miss the planned length slightly.
            auto converter = TRateConverter::Open(static_cast<double>(plan.fromFrames),
                                                  static_cast<double>(plan.toFrames), 1, reason);
            if (!converter) return false;
            resampler = std::make_unique<TSoxrResampler>(std::move(converter));
        }
        std::vector<float> output;
        if (!ApplyST3Fit(plan, MonoPiecesOf(*sample.buffer, description, frames), resampler.get(),
                         output, reason))
            return false;
        // By now the sound is mono and already unrolled, so its size is used here and not
        // `frames`.
        TFloatRun source(output);
        fitted = ReadNarrowed<double>(source, output.size(), 1, target, sample.name);
    }
    // The old buffer goes only once `fitted` is complete, as both ways above read from it. The
    // description waits as well, because its bits and channels say how those bytes are to be read.
    ReleaseBuffer(sample.buffer);
    sample.buffer = fitted.release();
    description.bits = 8;
    description.channels = 1;
    description.rate = plan.toC2Speed;
    description.loop = plan.loop;
    description.volume = GiveLevelBack(description.volume, change);
    // Appended, so that notes the caller already has are kept.
    const std::vector<std::string> said = ST3FitNotes(plan);
    notes.insert(notes.end(), said.begin(), said.end());
    return true;
}
