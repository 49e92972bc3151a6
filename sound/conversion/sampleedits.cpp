/*
 * Applies the user's edits to a sample's description and, where its data change, lays views over
 * the data. EditSample runs Trim, SetLoop, the plain settings and Resample in that order, and each
 * step reads the rate, channels and frame count the one before it left. Trim and Resample put
 * their view in the result, and a resampling after a trim reads through the trimmed view. The
 * description must therefore keep matching the current data at each step, and the caller's copy is
 * replaced only at the end.
 */
#include "sound/conversion/sampleedits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "sound/conversion/editedframes.h"
#include "sound/resampling/rateconverter.h"
#include "sound/sample/errors.h"
#include "sound/sample/framesofbuffer.h"

namespace {

std::string LoopText(const TSampleLoop& loop) {
    return std::to_string(loop.begin) + " to " + std::to_string(loop.end);
}

// Holds only while the description matches the buffer, so a step that changes the data must update
// bits and channels before the next count.
std::uint64_t FramesOf(const TBigBuffer& data, const TSampleDescription& description) {
    return data.Size() / description.BytesPerFrame();
}

// The loop after the frames before `first` went and the sample was cut to
// `frames`: moved, cut at the end, or gone, with a note for each change.
void MoveLoop(std::optional<TSampleLoop>& loop, const char* which, std::uint64_t first,
              std::uint64_t frames, std::vector<std::string>& notes) {
    // A loop from 100 to 500 with the first 100 frames gone becomes 0 to 400; one from 50 to 300
    // loses its head and becomes 0 to 200. A loop wholly before the cut gets 0 for both ends,
    // which leaves no frame to repeat.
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
          std::unique_ptr<TBigBuffer>& made, TEditResult& result) {
    const std::uint64_t frames = FramesOf(from, description);
    std::uint64_t first = 0;
    std::uint64_t last = frames;
    if (edits.trim) {
        first = edits.trim->begin.Frame(description.rate);
        if (edits.trim->end) last = edits.trim->end->Frame(description.rate);
        // Cut before the comparison below: 7000:9000 of 6000 frames would otherwise pass as a
        // valid range, although it starts beyond the sample.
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
    TKeptChannels kept = TKeptChannels::kBoth;
    // A pick on a sample that isn't stereo is no failure: it leaves a note and the data stay as
    // they are.
    if (edits.channel && description.channels == 2) {
        kept = *edits.channel == TChannelPick::kMix    ? TKeptChannels::kMix
               : *edits.channel == TChannelPick::kLeft ? TKeptChannels::kLeft
                                                       : TKeptChannels::kRight;
    } else if (edits.channel) {
        result.notes.push_back("--channel: the sample has one channel");
    }
    // With nothing to cut or pick, `made` stays null, which tells the caller to go on using its
    // own buffer.
    if (first == 0 && last == frames && kept == TKeptChannels::kBoth) return true;

    // A view of the frames kept: read from the sample a piece at a time
    // when the edited sample is.
    made = std::make_unique<TBigBuffer>(std::make_unique<TTrimmedFrames>(
        std::make_unique<TFramesOfBuffer>(from, description.BytesPerFrame()), description.bits,
        description.channels, first, last - first, kept));
    // Set after the view is built, since the view needs the channel count of the data it reads,
    // and before the next frame count, which divides by the new frame size.
    if (kept != TKeptChannels::kBoth) description.channels = 1;
    MoveLoop(description.loop, "loop", first, last - first, result.notes);
    MoveLoop(description.sustainLoop, "sustain loop", first, last - first, result.notes);
    return true;
}

// The loop --loop sets, or none, within the sample's `frames`.
void SetLoop(TSampleDescription& description, std::uint64_t frames, const TSampleEdits& edits,
             TEditResult& result) {
    // Removal comes first, so a loop given as well still takes effect. The sustain loop is not
    // touched.
    if (edits.removeLoop) description.loop.reset();
    if (!edits.loop) return;
    // Frame numbers beyond 32 bits stop at the largest value instead of wrapping round: 2^32 + 10
    // would otherwise turn into frame 10.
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
    // The rate compared is the one after --retune: a 44100 Hz sample retuned to 22050 and
    // resampled to 44100 is made twice as long, not left alone.
    if (rate == description.rate) return true;
    if (description.rate == 0) {
        result.reason = "--resample needs the sample's own rate, which is not known";
        return false;
    }
    const std::uint64_t frames = FramesOf(from, description);
    const unsigned channels = description.channels;
    // The rate was checked for zero above, so this division is sound.
    const double ratio = static_cast<double>(rate) / description.rate;
    // The resampler's length is the ratio's to within a frame or two.
    const auto wanted = std::max<std::uint64_t>(std::llround(frames * ratio), 1);
    // Two bytes per channel, as the result is 16-bit whatever the source was. Dividing the limit
    // avoids a product that could overflow.
    if (wanted > kMostSampleBytes / (2 * channels)) {
        result.reason = "--resample " + std::to_string(rate) + " makes " + std::to_string(wanted) +
                        " frames of 16 bits, more than a sample holds (2 GiB)";
        return false;
    }
    if (result.reason = RateConverterUnavailable(); !result.reason.empty()) return false;
    // A view of the new samples, made from the sample a piece at a time as
    // they are read: new values between the old ones, which 16 bits hold and
    // the destination narrows to what it holds as it narrows any other.
    std::unique_ptr<TFramesOfBuffer> source =
        made ? std::make_unique<TFramesOfBuffer>(std::move(made), description.BytesPerFrame())
             : std::make_unique<TFramesOfBuffer>(from, description.BytesPerFrame());
    // An earlier trimmed buffer has moved into `source` by now, so `made` is free to take the new
    // view, which owns the trimmed one through its reader. `from` may refer to that same buffer
    // and stays valid because the move passes on ownership, not the object.
    try {
        made = std::make_unique<TBigBuffer>(std::make_unique<TResampledFrames>(
            std::move(source), description.bits, channels, ratio, wanted, name));
    } catch (const TXFile& failure) {
        result.reason = failure.reason;
        return false;
    }
    result.notes.push_back("resampled " + std::to_string(description.rate) + " -> " +
                           std::to_string(rate) + " Hz");
    // Both ends are scaled from the start of the sample and rounded separately: 100 to 500 at half
    // the rate becomes 50 to 250. A very short loop can shrink to nothing, as 101 to 102 gives 51
    // for both ends.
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
    // Changed last: the view above is built from the old width, and the note names the old rate.
    description.bits = 16;
    description.rate = rate;
    return true;
}

}  // namespace

// 1.5 seconds at 8000 Hz is frame 12000. A point given in frames ignores the rate.
std::uint64_t TSamplePoint::Frame(std::uint32_t rate) const {
    if (!seconds) return static_cast<std::uint64_t>(value);
    return static_cast<std::uint64_t>(std::llround(value * rate));
}

// %g keeps six significant digits, so 1.2345678 shows as 1.23457s; the text is for messages, not
// for computing the frame again.
std::string TSamplePoint::Text() const {
    if (!seconds) return std::to_string(static_cast<std::uint64_t>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%gs", value);
    return text;
}

// Sets both fields each time, so that neither a removal nor a loop asked for earlier survives. The
// points are marked as frames, so a later rate change can't move them, and a double holds a 32-bit
// frame number exactly.
void TSampleEdits::ReplaceLoop(const std::optional<TSampleLoop>& frames) {
    removeLoop = !frames;
    loop.reset();
    if (frames)
        loop = TSampleRange{{static_cast<double>(frames->begin), false},
                            TSamplePoint{static_cast<double>(frames->end), false}};
}

// PrepareAndSave skips EditSample when this is false, so a new kind of edit has to be counted here
// to take effect.
bool TSampleEdits::Any() const {
    return ChangesData() || loop || removeLoop || volume || name || retune;
}

// Also decides whether the source is loaded wide: an edit of the data left out here would get
// samples already narrowed for the destination.
bool TSampleEdits::ChangesData() const {
    return trim.has_value() || channel.has_value() || resample.has_value();
}

TEditResult EditSample(TBigBuffer& data, TSampleDescription& description, const TSampleEdits& edits,
                       const std::string& name) {
    TEditResult result;
    // A description of their own, so that a failure half-way leaves the
    // sample as it was.
    TSampleDescription edited = description;
    // Looked up anew at each call, so a step after the trim sees the trimmed view and not the
    // original data.
    const auto current = [&]() -> TBigBuffer& { return result.data ? *result.data : data; };
    // Drops a view already made but keeps the reason and the notes gathered so far.
    const auto fail = [&result] {
        result.ok = false;
        result.data.reset();
        return std::move(result);
    };
    if (!Trim(current(), edited, edits, result.data, result)) return fail();
    // Runs before the retune, so a loop in seconds counts at the sample's old rate: 1s of an 8000
    // Hz sample is frame 8000 even with --retune 16000.
    SetLoop(edited, FramesOf(current(), edited), edits, result);
    if (edits.volume) edited.volume = *edits.volume;
    if (edits.name) edited.name = *edits.name;
    if (edits.retune) edited.rate = *edits.retune;
    if (edits.resample && !Resample(current(), edited, *edits.resample, name, result.data, result))
        return fail();
    description = edited;
    return result;
}
