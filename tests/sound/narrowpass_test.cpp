// The survey and the narrowing without dither are built for any processor and
// for AVX2: both builds give the same peak and the same bytes, for every mix
// of decoded samples and for held data, at unity gain and above it, fed in
// pieces that end inside a block.
#include "sound/narrowing/narrowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

// Fed in pieces of kPiece, 5000 frames make five pieces of 999 and a last one of 5. As 999 is odd,
// a piece doesn't end on a whole vector block, so a build must also handle the samples left over.
constexpr std::size_t kFrames = 5000;
constexpr std::size_t kPiece = 999;

// What one run of a build yields. Peak and gain are kept beside the bytes, so that builds whose
// surveys disagree are told apart even where rounding leaves the bytes equal.
struct Narrowed {
    TPeak peak;
    std::uint32_t gain = 0;
    Bytes bytes;
};

bool operator==(const Narrowed& a, const Narrowed& b) {
    return a.peak.highest == b.peak.highest && a.peak.lowest == b.peak.lowest && a.gain == b.gain &&
           a.bytes == b.bytes;
}

// Values at `level` of full scale in the decoder's forms; among the doubles a
// few NaNs, and at full scale a few values past it.
template <typename Sample>
std::vector<Sample> Samples(std::size_t count, double level, std::mt19937& random) {
    // One value is drawn per sample, even where a special value then replaces it. At a level below
    // 1 no 2.5 goes in, since it would set the peak and leave no room for a gain. The integer
    // forms scale by the highest positive value and truncate, so both ends stay in range.
    std::uniform_real_distribution<double> spread(-level, level);
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = spread(random);
        if constexpr (std::is_same_v<Sample, double>)
            samples.push_back(level == 1 && i % 701 == 3 ? 2.5
                              : i % 997 == 5             ? std::numeric_limits<double>::quiet_NaN()
                                                         : value);
        else if constexpr (std::is_same_v<Sample, std::int32_t>)
            samples.push_back(static_cast<std::int32_t>(value * 2147483647.0));
        else
            samples.push_back(static_cast<std::int16_t>(value * 32767.0));
    }
    return samples;
}

// Two passes over the same samples: the survey sees all of them before the pass is built, because
// the gain comes from the finished peak. Input offsets count samples and output offsets count
// bytes: for four channels to two 8-bit outputs, the second piece starts at sample 3996 and byte
// 1998.
template <typename Sample>
Narrowed NarrowDecoded(const std::vector<Sample>& samples, TDecodedForm form, unsigned bits,
                       TVectorBuild build) {
    const std::size_t frames = samples.size() / form.channels;
    TNarrowSurvey survey(build);
    for (std::size_t at = 0; at < frames; at += kPiece)
        survey.Add(samples.data() + at * form.channels, std::min(kPiece, frames - at), form);
    TNarrowPass pass(bits, form.outputs, frames, {.normalize = true}, &survey, build);
    Narrowed made{survey.Peak(), pass.Change().gain, Bytes(frames * form.outputs * bits / 8)};
    for (std::size_t at = 0; at < frames; at += kPiece)
        pass.Narrow(samples.data() + at * form.channels, std::min(kPiece, frames - at), form,
                    made.bytes.data() + at * form.outputs * bits / 8);
    return made;
}

// The same two passes for data already at their final width. AddHeld counts single values,
// NarrowHeld counts frames, hence the factor of `channels` in the survey only.
Narrowed NarrowHeld(const Bytes& held, unsigned bits, unsigned channels, TVectorBuild build) {
    const std::size_t frameBytes = bits / 8 * channels;
    const std::size_t frames = held.size() / frameBytes;
    TNarrowSurvey survey(build);
    for (std::size_t at = 0; at < frames; at += kPiece)
        survey.AddHeld(held.data() + at * frameBytes, std::min(kPiece, frames - at) * channels,
                       bits);
    TNarrowPass pass(bits, channels, frames, {.normalize = true}, &survey, build);
    // A copy of `held`, so that narrowing in place leaves the caller's bytes as they were for the
    // next build.
    Narrowed made{survey.Peak(), pass.Change().gain, held};
    // In their own storage, as a load narrows held data.
    for (std::size_t at = 0; at < frames; at += kPiece)
        pass.NarrowHeld(made.bytes.data() + at * frameBytes, std::min(kPiece, frames - at), bits,
                        made.bytes.data() + at * frameBytes);
    return made;
}

template <typename Sample>
void ExpectEveryBuildAlike(const char* type, std::mt19937& random) {
    // Channels in, outputs out: mono and stereo as they are, mixes of two, three and four
    // channels, and mono doubled to stereo.
    const TDecodedForm forms[] = {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {4, 2}, {1, 2}};
    for (const TDecodedForm form : forms)
        for (const unsigned bits : {8u, 16u})
            for (const double level : {1.0, 0.2}) {
                const std::vector<Sample> samples =
                    Samples<Sample>(kFrames * form.channels, level, random);
                const Narrowed plain = NarrowDecoded(samples, form, bits, TVectorBuild::kPlain);
                // Makes sure the quiet level really exercises a gain above unity. Nothing is asked
                // of full scale, where a mean of channels may peak below its channels.
                if (level < 1) {
                    EXPECT_GT(plain.gain, kUnityGain);
                }
                for (const TVectorBuild build : {TVectorBuild::kBest, TVectorBuild::kAVX2}) {
                    // A build this processor can't run is passed over, not counted as a failure.
                    if (!CanRunVectorBuild(build)) continue;
                    EXPECT_TRUE(NarrowDecoded(samples, form, bits, build) == plain)
                        << type << " " << form.channels << " to " << form.outputs << ", " << bits
                        << " bits, level " << level << ", build " << static_cast<int>(build);
                }
            }
}

TEST(NarrowPassBuilds, GiveTheSamePeakAndBytes) {
    if (!CanRunVectorBuild(TVectorBuild::kAVX2))
        std::cout << "this processor runs no AVX2: only the plain build is checked\n";
    // The fixed seed repeats the same samples on each run. The generator is shared by reference,
    // so the order of the three calls decides which samples each type gets.
    std::mt19937 random(7);
    ExpectEveryBuildAlike<std::int16_t>("int16", random);
    ExpectEveryBuildAlike<std::int32_t>("int32", random);
    ExpectEveryBuildAlike<double>("double", random);
    for (const unsigned bits : {8u, 16u})
        for (const unsigned channels : {1u, 2u})
            for (const int level : {1, 5}) {
                // At level 5 an 8-bit 228 becomes 128 + 100 / 5 = 148. For 16 bits only the high
                // byte, the second of each pair, is divided as a signed value: 100 becomes 20, and
                // -100 becomes -20. High bytes then lie within -25 to 25, which leaves room for a
                // gain. Level 1 changes nothing.
                Bytes held = PatternBytes(kFrames * channels * bits / 8, 3);
                // Quieter: 8-bit values nearer 128, 16-bit high bytes nearer 0.
                for (std::size_t i = bits == 8 ? 0 : 1; i < held.size(); i += bits / 8)
                    held[i] =
                        bits == 8
                            ? static_cast<std::uint8_t>(128 + (held[i] - 128) / level)
                            : static_cast<std::uint8_t>(static_cast<std::int8_t>(held[i]) / level);
                const Narrowed plain = NarrowHeld(held, bits, channels, TVectorBuild::kPlain);
                if (level > 1) {
                    EXPECT_GT(plain.gain, kUnityGain);
                }
                for (const TVectorBuild build : {TVectorBuild::kBest, TVectorBuild::kAVX2}) {
                    if (!CanRunVectorBuild(build)) continue;
                    EXPECT_TRUE(NarrowHeld(held, bits, channels, build) == plain)
                        << "held " << bits << "-bit, " << channels << " channels, level 1/" << level
                        << ", build " << static_cast<int>(build);
                }
            }
}

}  // namespace
