// The narrowing options (narrow.h) applied to a loaded sample: its held data
// (8 or 16 bits, as its description says) narrowed to the target's bits, with
// dither and normalising as asked.
//
// Normalising needs the peak before the first value is narrowed, and
// decoding a source twice costs more than keeping it: so a load for an 8-bit
// target with options keeps 16 bits (LoadTargetFor), whose extra 8 bits below
// the 8-bit step are what dither and gain work on, and this pass narrows them
// after one look at the whole sample for its peak and the dither's seed.
// Where the load narrows (more channels, wider samples) it rounds down, so
// that a pass at unity gain without dither gives exactly the bytes of a plain
// load; the price is that such data sit up to one 16-bit step low, which a
// gain g turns into an offset of g/512 of an 8-bit step (0.03 at 24 dB).
#pragma once

#include <cstdint>

#include "narrow.h"
#include "normalize.h"
#include "samplefile.h"

// What the pass did to a sample's level and bytes.
struct TLevelChange {
    std::uint32_t gain = kUnityGain;  // normalize.h's units
    bool dithered = false;
};

// The form a load for `widest` keeps when `options` are to be applied after
// it: 16 bits where `widest` has 8 and an option is on, `widest` otherwise.
TNarrowTarget LoadTargetFor(TNarrowTarget widest, TNarrowOptions options);

// Narrows `file`'s data to at most `target.bits` (8-bit data stay 8-bit),
// keeping its channels, as `options` say:
// - normalize: every value times NormalizingGain of the whole sample's peak;
//   the description's volume becomes VolumeUndoing of it.
// - dither: values rounded to 8 bits get TShapedDither, one per channel, its
//   key a hash of all the held bytes and the channel, so that the same sample
//   always gets the same noise and two different ones do not. Where nothing
//   needs rounding (8-bit data, or 16-bit values that are all whole 8-bit
//   steps, at unity gain) there is no dither either: such data keep their
//   values exactly.
// Without any option, or with nothing to change, the data are left as they
// are; otherwise the buffer is replaced (or rewritten in place at equal
// widths) and the description's bits say what it holds. The file must be
// valid and hold the only share of its buffer. Returns what was done.
TLevelChange RequantizeSample(TSampleFile& file, TNarrowTarget target, TNarrowOptions options);
