#include "sound/narrowing/narrow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// One 16-bit or float sample, alone in a mono frame, to its 8-bit value
// (signed; the byte in memory is this + 128).
struct EdgeCase {
    double value;
    bool isFloat;
    int expected;
};

TEST(NarrowRounding, HalfRoundsUpAndTheEndsClip) {
    const EdgeCase cases[] = {
        // 16-bit: one 8-bit step is 256.
        {-32768, false, -128},
        {-129, false, -1},
        {-128, false, 0},
        {-1, false, 0},
        {0, false, 0},
        {127, false, 0},
        {128, false, 1},
        {32767, false, 127},
        {383, false, 1},
        {384, false, 2},
        {-385, false, -2},
        {-384, false, -1},
        // float: one step is 1/128.
        {-1.0, true, -128},
        {0.0, true, 0},
        {1.0, true, 127},
        {1.5, true, 127},
        {-1.5, true, -128},
        {1e30, true, 127},
        {-1e30, true, -128},
        {0.5 / 128, true, 1},
        {-0.5 / 128, true, 0},
    };
    for (const EdgeCase& c : cases) {
        std::uint8_t out = 0;
        if (c.isFloat) {
            NarrowFrames(&c.value, 1, 1, kNarrowMono8, &out);
        } else {
            // As the decoder gives it, and left-justified in 32 bits.
            const auto sample = static_cast<std::int16_t>(c.value);
            NarrowFrames(&sample, 1, 1, kNarrowMono8, &out);
            EXPECT_EQ(out - 128, c.expected) << "16-bit " << c.value;
            const std::int32_t wide = sample * 65536;
            NarrowFrames(&wide, 1, 1, kNarrowMono8, &out);
        }
        EXPECT_EQ(out - 128, c.expected) << (c.isFloat ? "float " : "32-bit ") << c.value;
    }
}

TEST(NarrowRounding, NotANumberIsSilence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t out = 0;
    NarrowFrames(&nan, 1, 1, kNarrowMono8, &out);
    EXPECT_EQ(out, 128);
}

// Channels are averaged before rounding: each frame's bytes (8-bit mono) or
// little-endian words (16-bit stereo) from 16-bit samples.
TEST(NarrowMix, AveragesTheChannelsThatMeetInAnOutput) {
    struct Case {
        const char* name;
        std::vector<int> samples;  // 16-bit, interleaved
        unsigned channels;
        TNarrowTarget target;
        std::vector<int> expected;  // signed output values, interleaved
    };
    const Case cases[] = {
        // (256 + 0) / 2 = 128: half a step, rounds up.
        {"StereoToMono", {256, 0, -32768, 32767, -256, 255}, 2, kNarrowMono8, {1, 0, 0}},
        {"ThreeToMono", {300, 300, 300, 100, 200, 300}, 3, kNarrowMono8, {1, 1}},
        {"MonoStays16", {-32768, -1, 0, 32767}, 1, {16, 1}, {-32768, -1, 0, 32767}},
        // Halves round up here too, and the ends clip.
        {"StereoToMono16",
         {1, 0, -1, 0, -32768, -32768, 32767, 32767},
         2,
         {16, 1},
         {1, 0, -32768, 32767}},
        // Rounded down, for a narrowing after this one.
        {"StereoToMono16Down",
         {1, 0, -1, 0, 32767, 32767},
         2,
         {16, 1, TRounding::kDown},
         {0, -1, 32767}},
        {"ThreeToMonoDown", {300, 300, 300, -1, 0, 0}, 3, {8, 1, TRounding::kDown}, {1, -1}},
        {"MonoToStereo16", {-5, 7}, 1, {16, 2}, {-5, -5, 7, 7}},
        {"StereoStays16", {-32768, 32767}, 2, {16, 2}, {-32768, 32767}},
        // Even channels left, odd ones right: (10 + 30) / 2 and (20 + 41) / 2.
        {"FourToStereo16", {10, 20, 30, 41}, 4, {16, 2}, {20, 31}},
        {"ThreeToStereo16", {10, 20, 31}, 3, {16, 2}, {21, 20}},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> narrow;
        std::vector<std::int32_t> wide;
        for (int v : c.samples) {
            narrow.push_back(static_cast<std::int16_t>(v));
            wide.push_back(v * 65536);
        }
        const std::size_t frames = wide.size() / c.channels;
        auto values = [&](const std::vector<std::uint8_t>& out) {
            std::vector<int> got;
            for (std::size_t i = 0; i < out.size(); i += c.target.bits / 8)
                got.push_back(c.target.bits == 8
                                  ? out[i] - 128
                                  : static_cast<std::int16_t>(out[i] | out[i + 1] << 8));
            return got;
        };
        std::vector<std::uint8_t> out(frames * c.target.BytesPerFrame());
        NarrowFrames(narrow.data(), frames, c.channels, c.target, out.data());
        EXPECT_EQ(values(out), c.expected) << c.name << " from 16 bits";
        NarrowFrames(wide.data(), frames, c.channels, c.target, out.data());
        EXPECT_EQ(values(out), c.expected) << c.name << " from 32 bits";
    }
}

}  // namespace
