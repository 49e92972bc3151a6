/*
 * Builds test signals as floating-point samples and converts them to and from integer sound. Tone
 * works out a list of harmonic amplitudes for the chosen wave, has FromHarmonics sum them, and
 * lays WhiteNoise over the result if asked. Harmonics gives callers the same summing with a list
 * of their own. The signals have one channel; Pcm8 and Pcm16 copy it into as many as are wanted.
 */
#include "tones.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tones {

namespace {

std::vector<float> FromHarmonics(const std::vector<double>& amplitudes, double hz, double rate,
                                 double seconds) {
    // A fraction of a sample is dropped.
    const auto count = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(count);
    // The angle is computed afresh from t and the recurrence restarts for each sample, so rounding
    // errors do not build up along the signal.
    for (std::size_t t = 0; t < count; ++t) {
        // sin(kθ) by the recurrence sin(kθ) = 2cos θ sin((k-1)θ) - sin((k-2)θ).
        const double theta = 2 * std::numbers::pi * hz * static_cast<double>(t) / rate;
        const double twoCos = 2 * std::cos(theta);
        // These are sin(0) and sin θ, so the first amplitude meets the fundamental and the next
        // one sin(2θ).
        double previous = 0, current = std::sin(theta), sum = 0;
        for (double amplitude : amplitudes) {
            sum += amplitude * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        samples[t] = static_cast<float>(sum);
    }
    return samples;
}

}  // namespace

const char* WaveName(Wave wave) {
    switch (wave) {
        case Wave::kSine: return "sine";
        case Wave::kSawtooth: return "sawtooth";
        case Wave::kSquare: return "square";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::vector<float> Tone(Wave wave, double hz, double rate, double seconds, double amplitude,
                        double noise, std::uint32_t seed) {
    // For 440 Hz at 44100 this is 17640 / 440, cut to 40 harmonics, the highest at 17600 Hz. The
    // minimum of 1 keeps the fundamental of a tone that lies above the limit itself.
    const auto harmonics = std::max(1, static_cast<int>(0.4 * rate / hz));
    std::vector<double> amplitudes(static_cast<std::size_t>(harmonics), 0.0);
    for (int k = 1; k <= harmonics; ++k) {
        double& a = amplitudes[static_cast<std::size_t>(k - 1)];
        // A harmonic's place in the list is its number, so absent ones stay as zeros. The sawtooth
        // begins 2/π, -1/π, 2/(3π); the square 4/π, 0, 4/(3π).
        switch (wave) {
            case Wave::kSine: a = k == 1 ? 1 : 0; break;
            case Wave::kSawtooth: a = (k % 2 ? 2 : -2) / (std::numbers::pi * k); break;
            case Wave::kSquare: a = k % 2 ? 4 / (std::numbers::pi * k) : 0; break;
        }
    }
    // Peak 1 for the pure waves, near it (the Gibbs overshoot) for the others.
    for (double& a : amplitudes) a *= amplitude * (wave == Wave::kSine ? 1 : 0.85);
    std::vector<float> samples = FromHarmonics(amplitudes, hz, rate, seconds);
    // The noise goes on after the scaling, so its level does not depend on amplitude and the sum
    // can exceed the tone's peak.
    if (noise > 0) {
        const std::vector<float> hiss = WhiteNoise(samples.size(), noise, seed);
        for (std::size_t t = 0; t < samples.size(); ++t) samples[t] += hiss[t];
    }
    return samples;
}

std::vector<float> Harmonics(const std::vector<double>& amplitudes, double hz, double rate,
                             double seconds) {
    return FromHarmonics(amplitudes, hz, rate, seconds);
}

std::vector<float> WhiteNoise(std::size_t count, double rms, std::uint32_t seed) {
    // A generator of its own for each call makes the result depend on the arguments alone, not on
    // earlier calls.
    std::mt19937 generator(seed);
    // A uniform distribution on ±a has RMS a / √3.
    std::uniform_real_distribution<float> uniform(static_cast<float>(-rms * std::sqrt(3.0)),
                                                  static_cast<float>(rms * std::sqrt(3.0)));
    std::vector<float> samples(count);
    for (float& sample : samples) sample = uniform(generator);
    return samples;
}

Bytes Pcm8(const std::vector<float>& samples, unsigned channels) {
    Bytes bytes;
    bytes.reserve(samples.size() * channels);
    for (float sample : samples) {
        // Full scale is uneven: 1.0 gives 128 and is clipped to 127, stored as 255, while -1.0 is
        // stored as 0 and silence as 128.
        const long value = std::clamp(std::lround(sample * 128.0), -128L, 127L);
        for (unsigned c = 0; c < channels; ++c)
            bytes.push_back(static_cast<std::uint8_t>(value + 128));
    }
    return bytes;
}

Bytes Pcm16(const std::vector<float>& samples, unsigned channels) {
    Bytes bytes;
    bytes.reserve(samples.size() * channels * 2);
    for (float sample : samples) {
        const long value = std::clamp(std::lround(sample * 32768.0), -32768L, 32767L);
        // The conversion to unsigned keeps the two's complement bits, so -2 becomes 0xFFFE and is
        // stored as FE, FF.
        const auto word = static_cast<std::uint16_t>(value);
        for (unsigned c = 0; c < channels; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    return bytes;
}

// Dividing by 32768 is exact in a float for each 16-bit value, so Pcm16 gives the same samples
// back. The results run from -1 to just under 1.
std::vector<float> FromPcm16(const std::vector<std::int16_t>& samples) {
    std::vector<float> values(samples.size());
    std::transform(samples.begin(), samples.end(), values.begin(),
                   [](std::int16_t s) { return static_cast<float>(s / 32768.0); });
    return values;
}

}  // namespace tones
