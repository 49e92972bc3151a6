// Narrowing with the options (narrow.h): dither and normalising.
//
// Normalising needs the peak before the first value is narrowed, and the
// dither's key is made of the whole sample, so every narrowing with options
// is two passes over the same values: a TNarrowSurvey of all of them, then a
// TNarrowPass that narrows them as the survey and the options decide. A
// decoded source is decoded twice for it (ReadNarrowed, narrowbuffer.h),
// which costs less than keeping a wide copy: decoding is a copy from the
// page cache, while a copy kept is memory the size of the source touched
// afresh. Data a load took as they stand are narrowed in their own buffer
// (NarrowHeldData).
//
// Both passes see the values in the form the buffer holds (8-bit unsigned or
// 16-bit signed little-endian, interleaved frames); a decoded source is first
// narrowed to 16 bits, rounded down (TRounding), so that at unity gain and
// without dither the result is exactly the plain narrowing's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "buffer.h"
#include "dither.h"
#include "narrow.h"
#include "normalize.h"
#include "sampledescription.h"

// What the options did to a sample.
struct TLevelChange {
    bool applied = false;  // an option was asked for and acted on
    std::uint32_t gain = kUnityGain;
    bool dithered = false;
};

// What the pass needs to know of the whole sample before it narrows any of
// it. Values are added in order, any number at a time.
class TNarrowSurvey {
public:
    // For narrowing to `outputBits` (8 or 16).
    explicit TNarrowSurvey(unsigned outputBits) : outputBits(outputBits) {}

    // `count` values of `bits` (8 or 16) from `bytes`.
    void Add(const std::uint8_t* bytes, std::size_t count, unsigned bits);

    unsigned OutputBits() const { return outputBits; }
    // The extremes, in 16-bit steps.
    const TPeak& Peak() const { return peak; }
    // True when every value is a whole step of the output, so that rounding
    // at unity gain has nothing to do.
    bool WholeSteps() const { return wholeSteps; }
    // Fletcher's sums over the values (as 16-bit steps, four to a 64-bit
    // word): every value and its place count.
    std::uint64_t Checksum() const;

private:
    void AddWord(std::uint64_t word) {
        first += word;
        second += first;
    }

    unsigned outputBits;
    TPeak peak;
    bool wholeSteps = true;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t pending = 0;  // values of a word not yet full
    unsigned pendingCount = 0;
};

// The narrowing the survey and the options call for: every value times
// NormalizingGain of the peak (when normalising), then TShapedDither, one per
// channel keyed by the checksum and the channel (when dithering an 8-bit
// output and some value needs rounding), or plain rounding half up.
class TNarrowPass {
public:
    TNarrowPass(const TNarrowSurvey& survey, unsigned channels, TNarrowOptions options);

    const TLevelChange& Change() const { return change; }

    // Narrows `frames` frames of `bits` values (8 or 16, the survey's form)
    // from `in` to the survey's output bits at `out`. `out` may be `in` where
    // the widths are equal.
    void Narrow(const std::uint8_t* in, unsigned bits, std::size_t frames, std::uint8_t* out);

private:
    unsigned outputBits;
    unsigned channels;
    TPeak peak;
    TLevelChange change;
    std::vector<TShapedDither> dither;
    std::vector<std::int32_t> values;
};

// Applies `options` to data a load took as they stand, in their buffer:
// `description` says their form, which stays (8-bit data stay 8-bit, 16-bit
// ones 16-bit). Returns what was done; `applied` is set.
TLevelChange NarrowHeldData(TBigBuffer& buffer, const TSampleDescription& description,
                            TNarrowOptions options);
