// Narrowing with the options (narrow.h): dither and normalising.
//
// Normalising needs the peak before the first value is narrowed, so it takes
// two passes over the same values: a TNarrowSurvey of them, then the
// TNarrowPass that narrows them with the gain the survey gave. The survey
// ends at the first value that brings the peak to full scale, since no
// later one can change the gain then. A decoded source is decoded twice for
// it (ReadNarrowed and NarrowedView, narrowbuffer.h), which costs less than
// keeping a wide copy: decoding is a copy from the page cache, while a copy
// kept is memory the size of the source touched afresh. Dither alone needs
// no survey and takes one pass. Data a load took as they stand are narrowed
// in their own buffer (NarrowHeldData), or as they are read from their file
// (NormalizeHeldView).
//
// Both passes see the values in 16-bit steps: held 8-bit data as v × 256,
// decoded sources mixed as NarrowFrames mixes them and rounded down
// (TRounding), so that at unity gain and without dither the result is
// exactly the plain narrowing's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/narrowing/dither.h"
#include "sound/narrowing/narrow.h"
#include "sound/narrowing/normalize.h"
#include "sound/narrowing/vectorbuild.h"
#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

// What the options did to a sample.
struct TLevelChange {
    bool applied = false;  // an option was asked for and acted on
    std::uint32_t gain = kUnityGain;
    bool dithered = false;  // the values were narrowed to 8 bits with dither
    // The volume the gain was given back from (GiveLevelBack); 0 before.
    std::uint8_t volumeBefore = 0;
};

// The volume that gives back `change`'s gain on a sample played at `volume`
// (VolumeUndoing), `volume` itself when no option acted; `change` keeps the
// volume it was given back from, for the note that says so.
std::uint8_t GiveLevelBack(std::uint8_t volume, TLevelChange& change);

// How decoded samples come: interleaved frames of `channels`, in their
// narrow.h scales, to be mixed into `outputs` channels.
struct TDecodedForm {
    unsigned channels;
    unsigned outputs;
};

// The peak of a whole sample, taken before any of it is narrowed. Values are
// added in order, any number at a time.
class TNarrowSurvey {
public:
    // `build` must be one the processor runs (vectorbuild.h).
    explicit TNarrowSurvey(TVectorBuild build = TVectorBuild::kBest);

    void Add(const std::int16_t* samples, std::size_t frames, TDecodedForm form);
    void Add(const std::int32_t* samples, std::size_t frames, TDecodedForm form);
    void Add(const double* samples, std::size_t frames, TDecodedForm form);
    // `count` held values of `bits` (8 or 16).
    void AddHeld(const std::uint8_t* bytes, std::size_t count, unsigned bits);

    // In 16-bit steps.
    const TPeak& Peak() const { return peak; }
    // True once no further value can change the gain for `bits`: a survey
    // may end there.
    bool AtFullScale(unsigned bits) const { return ::AtFullScale(peak, bits); }

private:
    template <typename Sample>
    void AddDecoded(const Sample* samples, std::size_t frames, TDecodedForm form);

    TPeak peak;
    TVectorBuild build;
};

// The narrowing of a sample of `frames` frames and `channels` channels (1 or
// 2) to `bits` (8 or 16), in order, any number of frames at a time: every value
// times the gain (normalising: NormalizingGain of the survey's peak), then
// TShapedDither, one per channel (dithering an 8-bit output), or plain
// rounding half up. The dither's key is a hash of the values of the first
// 4096 frames (or of the first call's, if it has fewer) and of the sample's
// length: the same sample always gets the same noise, and two that differ
// in their first 4096 frames or in length do not. The whole sample would
// need a pass of its own before the first byte; this is known when the first
// chunk is, or before it (Key) where the first chunk may be shorter: a view,
// whose reader decides the pieces. Dither's state runs on from frame to
// frame, so a pass narrows a sample once, in order; a copy made before the
// first frame narrows it again the same way.
class TNarrowPass {
public:
    // The frames the dither's key is made of (with the sample's length).
    static constexpr std::size_t kKeyFrames = 4096;

    // `survey` is needed for normalising alone; null otherwise. `build` must
    // be one the processor runs (vectorbuild.h).
    TNarrowPass(unsigned bits, unsigned channels, std::uint64_t frames, TNarrowOptions options,
                const TNarrowSurvey* survey, TVectorBuild build = TVectorBuild::kBest);

    // What is done: the gain is known from the start, and dither once the
    // key is.
    TLevelChange Change() const;

    // True while dither waits for its key, which the first call to Narrow
    // makes of its own frames unless Key made it first.
    bool NeedsKey() const { return ditherAsked && dither.empty(); }
    // Makes the dither's key of the sample's first frames (min(kKeyFrames,
    // the sample's), all of them), as the first call to Narrow would.
    void Key(const std::int16_t* samples, std::size_t frames, TDecodedForm form);
    void Key(const std::int32_t* samples, std::size_t frames, TDecodedForm form);
    void Key(const double* samples, std::size_t frames, TDecodedForm form);
    void KeyHeld(const std::uint8_t* bytes, std::size_t frames, unsigned heldBits);

    // Narrows the frames to `out`. Held values may be narrowed in their own
    // storage (`out` = `bytes`).
    void Narrow(const std::int16_t* samples, std::size_t frames, TDecodedForm form,
                std::uint8_t* out);
    void Narrow(const std::int32_t* samples, std::size_t frames, TDecodedForm form,
                std::uint8_t* out);
    void Narrow(const double* samples, std::size_t frames, TDecodedForm form, std::uint8_t* out);
    void NarrowHeld(const std::uint8_t* bytes, std::size_t frames, unsigned heldBits,
                    std::uint8_t* out);

private:
    template <typename Sample>
    void KeyDecoded(const Sample* samples, std::size_t frames, TDecodedForm form);
    template <typename Sample>
    void NarrowDecoded(const Sample* samples, std::size_t frames, TDecodedForm form,
                       std::uint8_t* out);
    // Makes the dither's states from the hash of the first values.
    void StartDither(std::uint64_t firstValues);
    // One block of values (in 16-bit steps, interleaved, zeros after the
    // last) dithered; `frames` of them count.
    void DitherSteps(const std::int16_t* steps, std::size_t frames, std::uint8_t* out);

    unsigned bits;
    unsigned channels;
    std::uint64_t frames;
    bool ditherAsked;
    TPeak peak{32767, -32768};
    std::uint32_t gain = kUnityGain;
    TVectorBuild build;
    std::vector<TShapedDither> dither;
};

// Applies `options` to data a load took as they stand, in their buffer:
// `description` says their form, which stays (8-bit data stay 8-bit, 16-bit
// ones 16-bit). Returns what was done; `applied` is set.
TLevelChange NarrowHeldData(TBigBuffer& buffer, const TSampleDescription& description,
                            TNarrowOptions options);
// The same for a buffer that is a view (View()), of its file or of an edit:
// the peak is read from it a piece at a time, and where the gain is not
// unity `buffer` becomes a view of the same frames that narrows them (with
// dither where asked) as they are read, so that the data stay where they
// are. The bytes are NarrowHeldData's. Throws TXFile when the file cannot
// give its frames.
TLevelChange NormalizeHeldView(TBigBuffer*& buffer, const TSampleDescription& description,
                               TNarrowOptions options);
