// The forms in which a decoder hands out samples, chosen so that nothing of a
// source is lost on the way to the narrowing rule (narrow.h).
#pragma once

// kInt16: 16 bits or fewer, as they are; kInt32: integer samples
// left-justified in 32 bits; kDouble: IEEE float, full scale ±1.0, values
// beyond it kept.
enum class TSampleForm { kInt16, kInt32, kDouble };
