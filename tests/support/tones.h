// Test signals: band-limited tones, noise and clicks as floating-point samples
// (full scale ±1), and their bytes in a sample buffer's conventions. Built
// from their textbook definitions, independently of the code they check.
#pragma once

#include <cstdint>
#include <vector>

#include "support/testsupport.h"

namespace tones {

enum class Wave { kSine, kSawtooth, kSquare };
const char* WaveName(Wave wave);

// `seconds` of `wave` at `hz`, sampled at `rate`, peak `amplitude`, with
// white noise of RMS `noise` added. Sawtooth and square are sums of their
// harmonics below 0.4 of the rate (4/5 of Nyquist), so they hold no alias
// that would blur the pitch.
std::vector<float> Tone(Wave wave, double hz, double rate, double seconds, double amplitude = 0.5,
                        double noise = 0, std::uint32_t seed = 1);

// A tone from its harmonics: amplitudes[k] is the (k + 1)-th harmonic's.
std::vector<float> Harmonics(const std::vector<double>& amplitudes, double hz, double rate,
                             double seconds);

// Uniform white noise of RMS `rms`, the same for the same seed.
std::vector<float> WhiteNoise(std::size_t count, double rms, std::uint32_t seed = 1);

// The samples as 8-bit unsigned or 16-bit signed little-endian bytes, each
// sample repeated in `channels` interleaved channels, rounded and clipped.
Bytes Pcm8(const std::vector<float>& samples, unsigned channels = 1);
Bytes Pcm16(const std::vector<float>& samples, unsigned channels = 1);

// The 16-bit samples of a run of bytes, interleaved, and back to ±1.
std::vector<float> FromPcm16(const std::vector<std::int16_t>& samples);

}  // namespace tones
