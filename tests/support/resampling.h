// The independent resampling that the live-rate player's output is checked
// against: libsamplerate's one-call src_simple over a whole run, with the
// player's converter, rounded to 16 bits as a device gets it; and the
// comparison of the two.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// `input` (frames of `channels` interleaved, full scale ±1) resampled as one
// run at `ratio` (output rate / input rate), its end drained.
std::vector<std::int16_t> Reference(const std::vector<float>& input, unsigned channels,
                                    double ratio);

// `played` from sample `at` on equals `expected` from `from` on, for `count`
// samples, to within one step: the same filter at the same positions, in
// float sums of another order.
::testing::AssertionResult SameSound(const std::vector<std::int16_t>& played, std::size_t at,
                                     const std::vector<std::int16_t>& expected, std::size_t from,
                                     std::size_t count);
