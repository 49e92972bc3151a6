// What a ScreamTracker 3 sample (.smp) keeps of a sample's loops: one
// forward loop. On the way there a ping-pong loop is unrolled, as OpenMPT
// unrolls one when it saves a song for ScreamTracker: the loop is followed by
// its frames backwards, and the loop runs over both, so that it sounds as it
// did. A sustain loop stands in for the loop only when there is no loop.
// The data after the loop's end stay after the unrolled part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

// Makes `description`'s loops what a .smp holds and, for an unrolled loop,
// replaces `buffer` (one share of it, which is given back) by a new buffer
// of the unrolled frames. A loop whose unrolled sample would pass
// `mostBytes` stays as it is (the .smp then plays it forward). Returns what
// it did, for -v.
std::vector<std::string> PrepareSmpLoops(TBigBuffer*& buffer, TSampleDescription& description,
                                         std::uint64_t mostBytes = kMostSampleBytes);
