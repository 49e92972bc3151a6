// Filling a new TBigBuffer with decoded sound in a narrowed form (narrow.h),
// a small chunk of frames at a time straight into the buffer's segments: the
// memory a load needs is the destination's size and one chunk, never a copy
// of the whole decoded source.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/narrowpass.h"
#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"

// Samples decoded per step, all channels counted.
inline constexpr std::size_t kNarrowChunkSamples = 32000;

// A buffer holding the first `size` bytes of `buffer`: the sound of a source
// that ended before the frames its header promised.
std::unique_ptr<TBigBuffer> FirstBytes(TBigBuffer& buffer, std::uint32_t size);

// Fills a new buffer of `frameBytes` a frame with up to `frames` frames read
// from `source` at most `chunkFrames` at a time, each chunk given to
// `narrow(chunk, got, out)`. A source that ends early gives a buffer of the
// frames it had.
template <typename Sample, typename Source, typename NarrowChunk>
std::unique_ptr<TBigBuffer> FillNarrowed(Source& source, std::uint64_t frames, unsigned channels,
                                         unsigned frameBytes, std::size_t chunkFrames,
                                         const std::string& name, NarrowChunk narrow) {
    if (frames > kMostSampleBytes / frameBytes) throw TXFile(kErrOpen, name, kReasonTooLarge);
    auto buffer = std::make_unique<TBigBuffer>(static_cast<std::int32_t>(frames * frameBytes));
    // A short sample needs no more than itself; the chunk is written before
    // it is read, so it is not cleared.
    chunkFrames = static_cast<std::size_t>(std::min<std::uint64_t>(chunkFrames, frames));
    const auto chunk =
        std::make_unique_for_overwrite<Sample[]>(std::max<std::size_t>(1, chunkFrames * channels));
    std::uint64_t done = 0;
    bool ended = false;
    {
        TBufferWalk walk(*buffer);
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        // Every segment but the last is full, and 64000 is a whole number of
        // frames for each target, so no frame straddles two segments.
        while (!ended && walk.Next(size, storage)) {
            const std::size_t wanted = size / frameBytes;
            std::size_t filled = 0;
            while (filled < wanted) {
                const std::size_t asked = std::min(chunkFrames, wanted - filled);
                const std::size_t got = source.Read(chunk.get(), asked);
                narrow(chunk.get(), got, storage + filled * frameBytes);
                filled += got;
                if (got < asked) {
                    ended = true;
                    break;
                }
            }
            done += filled;
        }
    }
    if (done < frames) return FirstBytes(*buffer, static_cast<std::uint32_t>(done * frameBytes));
    return buffer;
}

// Chunks of whole blocks of 256 frames, which the passes take fastest.
inline std::size_t PassChunkFrames(unsigned channels) {
    return std::max<std::size_t>(256, kNarrowChunkSamples / channels / 256 * 256);
}

// The survey for normalising to `bits` of up to `frames` frames of `source`
// from where it stands, mixed as `form` says: to the source's end, or to the
// first value that brings the peak to full scale.
template <typename Sample, typename Source>
TNarrowSurvey SurveyDecoded(Source& source, std::uint64_t frames, TDecodedForm form,
                            unsigned bits) {
    const std::size_t chunkFrames = PassChunkFrames(form.channels);
    std::vector<Sample> chunk(chunkFrames * form.channels);
    TNarrowSurvey survey;
    for (std::uint64_t seen = 0; seen < frames && !survey.AtFullScale(bits);) {
        const auto asked =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunkFrames, frames - seen));
        const std::size_t got = source.Read(chunk.data(), asked);
        survey.Add(chunk.data(), got, form);
        seen += got;
        if (got < asked) break;
    }
    return survey;
}

// With options: for normalising, a survey of the source first and then the
// source again from its start (Rewind); the narrowing itself by the pass of
// narrowpass.h.
template <typename Sample, typename Source>
std::unique_ptr<TBigBuffer> ReadNarrowedWithOptions(Source& source, std::uint64_t frames,
                                                    unsigned channels, TNarrowTarget target,
                                                    const std::string& name) {
    const TDecodedForm form{channels, target.channels};
    TNarrowSurvey survey;
    if (target.options.normalize) {
        survey = SurveyDecoded<Sample>(source, frames, form, target.bits);
        source.Rewind();
    }
    TNarrowPass pass(target.bits, target.channels, frames, target.options, &survey);
    auto buffer = FillNarrowed<Sample>(
        source, frames, channels, target.BytesPerFrame(), PassChunkFrames(channels), name,
        [&](const Sample* chunk, std::size_t got, std::uint8_t* out) {
            pass.Narrow(chunk, got, form, out);
        });
    if (target.options.outcome != nullptr) *target.options.outcome = pass.Change();
    return buffer;
}

// Reads up to `frames` frames of `channels` interleaved samples from
// `source` (Read(Sample*, frames) returning the frames it gave, fewer at the
// end) and narrows them into a new buffer of `target`'s form. A source that
// ends early gives a buffer of the frames it had. More than a buffer can count
// (2 GiB) fails with code 1, as an oversized raw sample does. With the
// target's options, the narrowing is narrowpass.h's; normalising reads
// `source` twice, so it must be able to Rewind() to its first frame.
template <typename Sample, typename Source>
std::unique_ptr<TBigBuffer> ReadNarrowed(Source& source, std::uint64_t frames, unsigned channels,
                                         TNarrowTarget target, const std::string& name) {
    if (target.options.Any())
        return ReadNarrowedWithOptions<Sample>(source, frames, channels, target, name);
    const std::size_t chunkFrames = std::max<std::size_t>(1, kNarrowChunkSamples / channels);
    return FillNarrowed<Sample>(source, frames, channels, target.BytesPerFrame(), chunkFrames, name,
                                [&](const Sample* chunk, std::size_t got, std::uint8_t* out) {
                                    NarrowFrames(chunk, got, channels, target, out);
                                });
}

// The frames of a decoded source narrowed to `target`, as the buffer holds
// them, a piece at a time: what a buffer that is a view of its file reads
// from when the file's data are wider than the buffer holds. The narrowing
// is the plain rule's, or with `pass` (the options') that pass's, started
// afresh from the pass as given at each Rewind. The source (Read(Sample*,
// frames), Rewind()) reads `file`, which the view keeps, and must give
// exactly `frames` frames (our own decoders do: a file that comes up short
// throws code 1); the narrowing is per frame, so the bytes are those
// ReadNarrowed makes of the same frames.
template <typename Sample, typename Source>
class TNarrowedFrames : public THeldFrames {
public:
    TNarrowedFrames(std::unique_ptr<TInputFile> file, std::unique_ptr<Source> source,
                    std::uint64_t frames, unsigned channels, TNarrowTarget target, std::string name,
                    std::optional<TNarrowPass> pass = std::nullopt)
        : file(std::move(file)),
          source(std::move(source)),
          frames(frames),
          channels(channels),
          target(target),
          name(std::move(name)),
          start(pass),
          pass(std::move(pass)),
          chunkFrames(this->pass ? PassChunkFrames(channels)
                                 : std::max<std::size_t>(1, kNarrowChunkSamples / channels)),
          chunk(chunkFrames * channels) {}

    unsigned FrameBytes() const override { return target.BytesPerFrame(); }
    std::uint64_t Frames() const override { return frames; }
    std::size_t Read(std::uint8_t* out, std::size_t count) override {
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, frames - next));
        for (std::size_t done = 0; done < count;) {
            const std::size_t got = source->Read(chunk.data(), std::min(chunkFrames, count - done));
            if (got == 0) throw TXFile(kErrOpen, name, kReasonSourceCut);
            std::uint8_t* to = out + done * FrameBytes();
            if (pass)
                pass->Narrow(chunk.data(), got, TDecodedForm{channels, target.channels}, to);
            else
                NarrowFrames(chunk.data(), got, channels, target, to);
            done += got;
        }
        next += count;
        return count;
    }
    void Rewind() override {
        source->Rewind();
        pass = start;
        next = 0;
    }

private:
    std::unique_ptr<TInputFile> file;  // declared first: it outlives the source
    std::unique_ptr<Source> source;
    std::uint64_t frames;
    unsigned channels;
    TNarrowTarget target;
    std::string name;
    std::optional<TNarrowPass> start;  // as made: dither's state before the first frame
    std::optional<TNarrowPass> pass;
    std::size_t chunkFrames;
    std::vector<Sample> chunk;
    std::uint64_t next = 0;
};

// The frames `source` (Read(Sample*, frames), Rewind()) gives of the
// `frames` of `channels` it promises, read from the first up to its first
// short read; the source is then back at its first frame. For a decoder
// whose count may come out short (libsndfile's), which a view must know
// before the first piece is written: the header of the file it goes to
// gives the length, and the loops lie within it.
template <typename Sample, typename Source>
std::uint64_t CountFrames(Source& source, std::uint64_t frames, unsigned channels) {
    const std::size_t chunkFrames = std::max<std::size_t>(1, kNarrowChunkSamples / channels);
    std::vector<Sample> chunk(chunkFrames * channels);
    std::uint64_t counted = 0;
    while (counted < frames) {
        const auto asked =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunkFrames, frames - counted));
        const std::size_t got = source.Read(chunk.data(), asked);
        counted += got;
        if (got < asked) break;
    }
    source.Rewind();
    return counted;
}

// Makes `pass`'s dither key of the first frames of `source` (of the
// `frames` it promises), which is then back at its first frame: a view's
// first read may be shorter than the frames the key is made of.
template <typename Sample, typename Source>
void KeyFromFirstFrames(TNarrowPass& pass, Source& source, std::uint64_t frames,
                        TDecodedForm form) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(frames, TNarrowPass::kKeyFrames));
    if (!pass.NeedsKey() || wanted == 0) return;
    std::vector<Sample> first(wanted * form.channels);
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t read = source.Read(first.data() + got * form.channels, wanted - got);
        if (read == 0) break;
        got += read;
    }
    pass.Key(first.data(), got, form);
    source.Rewind();
}

// A buffer that is a view of `source`'s frames narrowed to `target`, with
// the target's options as it is read: for normalising the source is
// surveyed first, and for dither its key is made of the first frames, so
// that the gain (which the target's outcome gets now) and the noise are
// known before the first piece. The key counts `keyedLength` frames where it
// is given: the length a decoder promised before its frames were counted
// (CountFrames), which the noise of its files has always been keyed by.
template <typename Sample, typename Source>
std::unique_ptr<TBigBuffer> NarrowedView(std::unique_ptr<TInputFile> file,
                                         std::unique_ptr<Source> source, std::uint64_t frames,
                                         unsigned channels, TNarrowTarget target,
                                         const std::string& name,
                                         std::optional<std::uint64_t> keyedLength = std::nullopt) {
    const TNarrowOptions options = target.options;
    if (frames > kMostSampleBytes / target.BytesPerFrame())
        return ReadNarrowed<Sample>(*source, frames, channels, target, name);
    const TDecodedForm form{channels, target.channels};
    std::optional<TNarrowPass> pass;
    if (options.Any()) {
        TNarrowSurvey survey;
        if (options.normalize) {
            survey = SurveyDecoded<Sample>(*source, frames, form, target.bits);
            source->Rewind();
        }
        pass.emplace(target.bits, target.channels, keyedLength.value_or(frames), options, &survey);
        KeyFromFirstFrames<Sample>(*pass, *source, frames, form);
        if (options.outcome != nullptr) *options.outcome = pass->Change();
    }
    return std::make_unique<TBigBuffer>(std::make_unique<TNarrowedFrames<Sample, Source>>(
        std::move(file), std::move(source), frames, channels, target, name, std::move(pass)));
}

// The samples of a buffer as a source for ReadNarrowed: its frames in the
// buffer's conventions (8-bit unsigned, 16-bit signed) read as 16-bit
// values, 8-bit ones as v × 256, so that a held sample narrows by the same
// rule as a decoded one.
class TBufferSamples {
public:
    TBufferSamples(TBigBuffer& buffer, unsigned bits) : walk(buffer), bits(bits) {}

    // Reads up to `count` values (frames × channels of them); fewer at the end.
    std::size_t ReadValues(std::int16_t* values, std::size_t count);
    // Back to the first value.
    void Rewind() {
        walk.Rewind();
        storage = nullptr;
        size = 0;
        at = 0;
    }

private:
    TBufferWalk walk;
    unsigned bits;
    std::uint8_t* storage = nullptr;
    std::uint32_t size = 0;
    std::uint32_t at = 0;  // the next byte of the current segment
};

// Frames as a buffer holds them (8-bit unsigned, 16-bit signed, `channels`
// interleaved), handed out by `frames` in order, as a source for
// ReadNarrowed and NarrowedView: 16-bit values, read as TBufferSamples reads
// a buffer's, a piece at a time. Takes `frames`, which it reads.
class THeldSamples {
public:
    THeldSamples(std::unique_ptr<THeldFrames> frames, unsigned bits, unsigned channels)
        : frames(std::move(frames)), bits(bits), channels(channels) {}

    // Up to `count` frames of values; fewer only at the end.
    std::size_t Read(std::int16_t* values, std::size_t count);
    void Rewind() { frames->Rewind(); }

private:
    std::unique_ptr<THeldFrames> frames;
    unsigned bits;
    unsigned channels;
    std::vector<std::uint8_t> bytes;
};

// TBufferSamples read a frame of `channels` values at a time.
class TBufferFrames {
public:
    TBufferFrames(TBigBuffer& buffer, unsigned bits, unsigned channels)
        : samples(buffer, bits), channels(channels) {}

    std::size_t Read(std::int16_t* values, std::size_t frames) {
        return samples.ReadValues(values, frames * channels) / channels;
    }
    void Rewind() { samples.Rewind(); }

private:
    TBufferSamples samples;
    unsigned channels;
};
