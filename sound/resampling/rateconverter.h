// Changing the rate of a whole sound by a fixed ratio: the fit to
// ScreamTracker 3 and --resample. The sound may be of any length: it is fed
// in pieces and what they make is handed back as it comes, so that only the
// filter's own state is held.
//
// By libsoxr (LGPL), opened with the dynamic loader the first time a
// converter is asked for, never at start-up; without it every call fails
// with the reason "libsoxr is not installed". Its polyphase filters are set
// for what an 8-bit result can hold (about 48 dB) with a wide margin: linear
// phase, the pass band flat to 90% of the lower of the two Nyquist
// frequencies, the stop band from that Nyquist frequency on at least 96 dB
// down. (libsamplerate stays for playing at a rate that changes while the
// sound plays: samplerate.h.)
//
// Samples are floats, full scale ±1, frames of `channels` interleaved.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

// Empty when libsoxr can be used, else why not. Loads it on first call.
std::string RateConverterUnavailable();

class TRateConverter {
public:
    // A converter from `inputRate` to `outputRate` (any positive rates; only
    // their ratio counts) for frames of `channels`; null with the reason when
    // libsoxr is missing or refuses.
    static std::unique_ptr<TRateConverter> Open(double inputRate, double outputRate,
                                                unsigned channels, std::string& reason);
    ~TRateConverter();
    TRateConverter(const TRateConverter&) = delete;
    TRateConverter& operator=(const TRateConverter&) = delete;

    // Takes all of `input` (whole frames) and appends the frames it makes to
    // `output`; what the filter still needs to see ahead it keeps. False with
    // libsoxr's reason when it fails.
    bool Feed(std::span<const float> input, std::vector<float>& output, std::string& reason);
    // No more input follows: appends the rest. Over the whole sound the
    // frames made are the input's times the ratio, rounded.
    bool Finish(std::vector<float>& output, std::string& reason);

    struct TState;  // libsoxr's resampler and the functions bound

private:
    TRateConverter(std::unique_ptr<TState> state, unsigned channels);
    bool Process(const float* input, std::size_t frames, std::vector<float>& output,
                 std::string& reason);

    std::unique_ptr<TState> state;
    unsigned channels;
};

// The whole run `input` (frames of `channels`) converted at `ratio` (output
// rate / input rate) into `output`, replacing what it held: about input
// frames × ratio frames. False with the reason when libsoxr is missing or
// refuses; `output` is then empty.
bool ResampleBest(std::span<const float> input, unsigned channels, double ratio,
                  std::vector<float>& output, std::string& reason);

// Which shared library is opened; for tests that show what happens when it
// is missing. Takes effect only before the first converter is asked for.
void UseSoxrLibrary(const std::string& soname);
