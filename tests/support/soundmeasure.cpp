/*
 * Measures how strong a signal is at chosen frequencies. ToneAmplitude runs a recurrence over the
 * whole signal for one frequency, while BandPower cuts it to a length that Fft can take and sums
 * the bins inside the band. Decibels turns the ratio of two powers into a level.
 */
#include "support/soundmeasure.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace {

using Complex = std::complex<double>;

// In place, iterative: bit-reversed order, then the butterflies.
void Fft(std::vector<Complex>& values) {
    // Must be a power of two, since the bit reversal and the doubling block lengths both depend on
    // it.
    const std::size_t n = values.size();
    // j counts along with i but carries from the top bit down: for n = 8 it runs 4, 2, 6, 1 and so
    // on. Swapping only when i < j exchanges each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(length);
        for (std::size_t start = 0; start < n; start += length)
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex twiddle = std::polar(1.0, angle * static_cast<double>(k));
                const Complex odd = values[start + k + length / 2] * twiddle;
                values[start + k + length / 2] = values[start + k] - odd;
                values[start + k] += odd;
            }
    }
}

}  // namespace

double ToneAmplitude(const std::vector<double>& signal, double cyclesPerSample) {
    const double omega = 2 * std::numbers::pi * cyclesPerSample;
    const double coefficient = 2 * std::cos(omega);
    double previous = 0;
    double beforePrevious = 0;
    for (double x : signal) {
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double real = previous - beforePrevious * std::cos(omega);
    const double imaginary = beforePrevious * std::sin(omega);
    // A tone of amplitude A sums to A * N / 2: 0.5 over 1000 samples gives 250, and 2 * 250 / 1000
    // is 0.5 again.
    return 2 * std::hypot(real, imaginary) / static_cast<double>(signal.size());
}

double BandPower(const std::vector<double>& signal, double rate, double lowHz, double highHz) {
    std::size_t n = 1;
    while (n * 2 <= signal.size()) n *= 2;
    std::vector<Complex> values(signal.begin(), signal.begin() + static_cast<long>(n));
    Fft(values);
    double power = 0;
    // Starting at 1 keeps a constant offset out of the power.
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        if (hz > lowHz && hz < highHz) power += std::norm(values[k]);
    }
    // Each bin below half the rate stands for itself and its mirror image.
    return 2 * power / (static_cast<double>(n) * static_cast<double>(n));
}

// The factor is 10 because the ratio is of powers, not amplitudes: 100 gives 20 dB.
double Decibels(double powerRatio) { return 10 * std::log10(powerRatio); }
