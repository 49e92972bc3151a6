/*
 * Produces the expected 16-bit sound with libsamplerate and checks a recorded run against it,
 * reporting the first sample that differs too much through GoogleTest.
 */
#include "support/resampling.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::vector<std::int16_t> Reference(const std::vector<float>& input, unsigned channels,
                                    double ratio) {
    // The scaled sample count is cut to a whole number, so 64 spare frames are added; src_simple
    // writes no more than output_frames.
    std::vector<float> out(static_cast<std::size_t>(input.size() * ratio) + 64 * channels);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = static_cast<long>(input.size() / channels);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size() / channels);
    data.src_ratio = ratio;
    EXPECT_EQ(src_simple(&data, SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channels)), 0);
    // Only output_frames_gen frames were written, so the unused tail of out is not copied.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(data.output_frames_gen) * channels);
    // Clamping comes before narrowing: 1.0 gives 32768, which becomes 32767 instead of wrapping to
    // -32768.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] =
            static_cast<std::int16_t>(std::clamp(std::lrint(out[i] * 32768.0f), -32768L, 32767L));
    return pcm;
}

::testing::AssertionResult SameSound(const std::vector<std::int16_t>& played, std::size_t at,
                                     const std::vector<std::int16_t>& expected, std::size_t from,
                                     std::size_t count) {
    if (at + count > played.size() || from + count > expected.size())
        return ::testing::AssertionFailure()
               << "too short: " << played.size() << " played, " << expected.size() << " expected";
    // The subtraction is done in int, so even 32767 minus -32768 cannot overflow.
    for (std::size_t i = 0; i < count; ++i)
        if (std::abs(played[at + i] - expected[from + i]) > 1)
            return ::testing::AssertionFailure() << "sample " << at + i << " is " << played[at + i]
                                                 << ", expected " << expected[from + i];
    return ::testing::AssertionSuccess();
}
