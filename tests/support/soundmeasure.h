// Measuring narrowed sound: the amplitude of one tone and the power in a band
// of frequencies, by a small DFT of our own (Goertzel's recurrence for one
// frequency, a radix-2 FFT for a band).
#pragma once

#include <vector>

// The amplitude of the sinusoid at `cyclesPerSample` in `signal`: exact for a
// tone that makes whole cycles over the signal's length.
double ToneAmplitude(const std::vector<double>& signal, double cyclesPerSample);

// The mean square of the part of `signal` between `lowHz` and `highHz`
// (exclusive; 0 Hz itself never counts), from its first 2^k samples, the
// largest power of two that it holds.
double BandPower(const std::vector<double>& signal, double rate, double lowHz, double highHz);

double Decibels(double powerRatio);
