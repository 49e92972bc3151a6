#include "sound/conversion/sampleedits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "sound/narrowing/narrowbuffer.h"
#include "sound/resampling/rateconverter.h"
#include "sound/sample/sampleframes.h"

namespace {

std::string LoopText(const TSampleLoop& loop) {
    return std::to_string(loop.begin) + " to " + std::to_string(loop.end);
}

// The frames [first, first + count) of a held sample, all its channels or
// one of them, as a source for ReadNarrowed: 16-bit values in the held
// sample's conventions, so that narrowing them to its own width gives back
// its very bytes.
class TFrameRange {
public:
    TFrameRange(TBigBuffer& buffer, const TSampleDescription& description, std::uint64_t first,
                std::optional<unsigned> only)
        : frames(buffer, description.bits, description.channels),
          channels(description.channels),
          first(first),
          only(only) {}

    std::size_t Read(std::int16_t* values, std::size_t count) {
        for (; skipped < first;) {
            scratch.resize(std::min<std::uint64_t>(first - skipped, 4096) * channels);
            const std::size_t got = frames.Read(scratch.data(), scratch.size() / channels);
            if (got == 0) return 0;
            skipped += got;
        }
        if (!only) return frames.Read(values, count);
        scratch.resize(count * channels);
        const std::size_t got = frames.Read(scratch.data(), count);
        for (std::size_t i = 0; i < got; ++i) values[i] = scratch[i * channels + *only];
        return got;
    }
    void Rewind() {
        frames.Rewind();
        skipped = 0;
    }

private:
    TBufferFrames frames;
    unsigned channels;
    std::uint64_t first;
    std::uint64_t skipped = 0;
    std::optional<unsigned> only;
    std::vector<std::int16_t> scratch;
};

// Interleaved floats at full scale ±1 as a source for ReadNarrowed.
class TFloatFrames {
public:
    TFloatFrames(const std::vector<float>& samples, unsigned channels)
        : samples(samples), channels(channels) {}

    std::size_t Read(double* out, std::size_t count) {
        const std::size_t frames = std::min(count, (samples.size() - next) / channels);
        for (std::size_t i = 0; i < frames * channels; ++i) out[i] = samples[next + i];
        next += frames * channels;
        return frames;
    }
    void Rewind() { next = 0; }

private:
    const std::vector<float>& samples;
    unsigned channels;
    std::size_t next = 0;
};

std::uint64_t FramesOf(const TBigBuffer& data, const TSampleDescription& description) {
    return data.Size() / description.BytesPerFrame();
}

// The loop after the frames before `first` went and the sample was cut to
// `frames`: moved, cut at the end, or gone, with a note for each change.
void MoveLoop(std::optional<TSampleLoop>& loop, const char* which, std::uint64_t first,
              std::uint64_t frames, std::vector<std::string>& notes) {
    if (!loop) return;
    const TSampleLoop before = *loop;
    TSampleLoop moved = before;
    moved.begin = static_cast<std::uint32_t>(before.begin > first ? before.begin - first : 0);
    moved.end = static_cast<std::uint32_t>(before.end > first ? before.end - first : 0);
    loop = LoopWithin(moved, frames);
    if (!loop)
        notes.push_back(std::string("dropped the ") + which + " " + LoopText(before) +
                        ": --trim leaves nothing of it");
    else if (*loop != before)
        notes.push_back(std::string("the ") + which + " " + LoopText(before) + " moved to " +
                        LoopText(*loop) + " by --trim");
}

// The range and the channel: `made` gets the new data where they change.
bool Trim(TBigBuffer& from, TSampleDescription& description, const TSampleEdits& edits,
          const std::string& name, std::unique_ptr<TBigBuffer>& made, TEditResult& result) {
    const std::uint64_t frames = FramesOf(from, description);
    std::uint64_t first = 0;
    std::uint64_t last = frames;
    if (edits.trim) {
        first = edits.trim->begin.Frame(description.rate);
        if (edits.trim->end) last = edits.trim->end->Frame(description.rate);
        if (last > frames) {
            if (edits.trim->end)
                result.notes.push_back(
                    "--trim " + edits.trim->begin.Text() + ":" + edits.trim->end->Text() +
                    " ends at the sample's end, frame " + std::to_string(frames));
            last = frames;
        }
        if (first >= last) {
            result.reason = "--trim leaves no frame of its " + std::to_string(frames);
            return false;
        }
    }
    std::optional<unsigned> only;
    unsigned channels = description.channels;
    if (edits.channel && description.channels == 2) {
        if (*edits.channel != TChannelPick::kMix)
            only = *edits.channel == TChannelPick::kLeft ? 0 : 1;
        channels = 1;
    } else if (edits.channel) {
        result.notes.push_back("--channel: the sample has one channel");
    }
    if (first == 0 && last == frames && channels == description.channels) return true;

    TFrameRange source(from, description, first, only);
    const TNarrowTarget target{description.bits, channels};
    made = ReadNarrowed<std::int16_t>(source, last - first, only ? 1u : description.channels,
                                      target, name);
    description.channels = static_cast<std::uint16_t>(channels);
    MoveLoop(description.loop, "loop", first, last - first, result.notes);
    MoveLoop(description.sustainLoop, "sustain loop", first, last - first, result.notes);
    return true;
}

// The loop --loop sets, or none, within the sample's `frames`.
void SetLoop(TSampleDescription& description, std::uint64_t frames, const TSampleEdits& edits,
             TEditResult& result) {
    if (edits.removeLoop) description.loop.reset();
    if (!edits.loop) return;
    const auto clamp = [](std::uint64_t frame) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(frame, UINT32_MAX));
    };
    TSampleLoop loop;
    loop.begin = clamp(edits.loop->begin.Frame(description.rate));
    loop.end = clamp(edits.loop->end ? edits.loop->end->Frame(description.rate) : frames);
    description.loop = LoopWithin(loop, frames);
    const std::string asked = "--loop " + edits.loop->begin.Text() + ":" +
                              (edits.loop->end ? edits.loop->end->Text() : "");
    if (!description.loop)
        result.notes.push_back("no loop: " + asked + " leaves nothing of the sample's " +
                               std::to_string(frames) + " frames");
    else if (*description.loop != loop)
        result.notes.push_back(asked + " ends at the sample's end, frame " +
                               std::to_string(frames));
}

// The data made at `rate`, 16 bits wide, the loop scaled with them.
bool Resample(TBigBuffer& from, TSampleDescription& description, std::uint32_t rate,
              const std::string& name, std::unique_ptr<TBigBuffer>& made, TEditResult& result) {
    if (rate == description.rate) return true;
    if (description.rate == 0) {
        result.reason = "--resample needs the sample's own rate, which is not known";
        return false;
    }
    const std::uint64_t frames = FramesOf(from, description);
    const unsigned channels = description.channels;
    const double ratio = static_cast<double>(rate) / description.rate;
    std::vector<float> samples(frames * channels);
    TSampleFrames(from, description).Read(0, frames, samples.data());
    std::vector<float> resampled;
    if (!ResampleBest(samples, channels, ratio, resampled, result.reason)) return false;
    samples = {};
    // The resampler's length is the ratio's to within a frame or two.
    const auto wanted = std::max<std::uint64_t>(std::llround(frames * ratio), 1);
    resampled.resize(wanted * channels, 0.0f);
    TFloatFrames source(resampled, channels);
    // New values between the old ones: 16 bits hold them, and the
    // destination narrows them to what it holds as it narrows any other.
    made = ReadNarrowed<double>(source, wanted, channels, TNarrowTarget{16, channels}, name);
    result.notes.push_back("resampled " + std::to_string(description.rate) + " -> " +
                           std::to_string(rate) + " Hz");
    const auto scale = [&](std::optional<TSampleLoop>& loop, const char* which) {
        if (!loop) return;
        const TSampleLoop before = *loop;
        TSampleLoop scaled = before;
        scaled.begin = static_cast<std::uint32_t>(std::llround(before.begin * ratio));
        scaled.end = static_cast<std::uint32_t>(std::llround(before.end * ratio));
        loop = LoopWithin(scaled, wanted);
        if (loop)
            result.notes.push_back(std::string("the ") + which + " " + LoopText(before) +
                                   " scaled to " + LoopText(*loop));
    };
    scale(description.loop, "loop");
    scale(description.sustainLoop, "sustain loop");
    description.bits = 16;
    description.rate = rate;
    return true;
}

}  // namespace

std::uint64_t TSamplePoint::Frame(std::uint32_t rate) const {
    if (!seconds) return static_cast<std::uint64_t>(value);
    return static_cast<std::uint64_t>(std::llround(value * rate));
}

std::string TSamplePoint::Text() const {
    if (!seconds) return std::to_string(static_cast<std::uint64_t>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%gs", value);
    return text;
}

void TSampleEdits::ReplaceLoop(const std::optional<TSampleLoop>& frames) {
    removeLoop = !frames;
    loop.reset();
    if (frames)
        loop = TSampleRange{{static_cast<double>(frames->begin), false},
                            TSamplePoint{static_cast<double>(frames->end), false}};
}

bool TSampleEdits::Any() const {
    return ChangesData() || loop || removeLoop || volume || name || retune;
}

bool TSampleEdits::ChangesData() const {
    return trim.has_value() || channel.has_value() || resample.has_value();
}

TEditResult EditSample(TBigBuffer& data, TSampleDescription& description, const TSampleEdits& edits,
                       const std::string& name) {
    TEditResult result;
    // A description of their own, so that a failure half-way leaves the
    // sample as it was.
    TSampleDescription edited = description;
    const auto current = [&]() -> TBigBuffer& { return result.data ? *result.data : data; };
    const auto fail = [&result] {
        result.ok = false;
        result.data.reset();
        return std::move(result);
    };
    if (!Trim(current(), edited, edits, name, result.data, result)) return fail();
    SetLoop(edited, FramesOf(current(), edited), edits, result);
    if (edits.volume) edited.volume = *edits.volume;
    if (edits.name) edited.name = *edits.name;
    if (edits.retune) edited.rate = *edits.retune;
    if (edits.resample && !Resample(current(), edited, *edits.resample, name, result.data, result))
        return fail();
    description = edited;
    return result;
}
