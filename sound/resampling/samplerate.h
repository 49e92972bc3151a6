// Sample-rate conversion while a sound plays, its rate changing as it goes
// (the live-rate player), by libsamplerate (BSD-licensed), opened with the
// dynamic loader the first time a converter is asked for, never at start-up:
// a run that never changes a rate does not load it, and a system without it
// still converts and plays at the file's own rate. Without it every call
// fails with the reason "libsamplerate is not installed". A whole sound at a
// fixed ratio is converted by rateconverter.h instead.
//
// Samples are floats, full scale ±1, frames of `channels` interleaved. The
// ratio is output rate / input rate, from 1/256 to 256 (libsamplerate's
// bounds).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// libsamplerate's converters that are meant for music: band-limited sinc
// interpolation with 97 dB signal to noise at worst, keeping 80% (fastest),
// 90% (medium) or 97% (best) of the band, each about three times the cost of
// the one before.
enum class TResampleQuality : std::uint8_t { kFastest, kMedium, kBest };

// Empty when libsamplerate can be used, else why not. Loads it on first call.
std::string ResamplerUnavailable();

// A converter for one stream of frames, fed piece by piece.
class TStreamResampler {
public:
    // Null, with the reason in `reason`, when libsamplerate is missing or
    // refuses (`channels` must be at least 1).
    static std::unique_ptr<TStreamResampler> Open(unsigned channels, TResampleQuality quality,
                                                  std::string& reason);
    ~TStreamResampler();
    TStreamResampler(const TStreamResampler&) = delete;
    TStreamResampler& operator=(const TStreamResampler&) = delete;

    struct TProgress {
        long inputUsed = 0;   // frames of `input` taken in
        long outputMade = 0;  // frames written to `output`
    };

    // Converts what it can of `inputFrames` frames from `input` into at most
    // `outputFrames` frames at `output`; what it takes in but cannot yet turn
    // into output (the filter's look-ahead) it keeps for the next call. With
    // `endOfInput` no more input follows, and calls until one makes nothing
    // drain what is kept.
    //
    // A ratio other than the one in effect is not a jump: libsamplerate glides
    // linearly from the ratio in effect to the new one over the call's
    // `outputFrames` (the room offered, not what is made: a call cut short for
    // want of input leaves the glide part way, and the next goes on from the
    // ratio reached). Ask for the glide's length in output frames, then.
    // The first call starts at its ratio.
    //
    // Returns 0, or libsamplerate's error number (ErrorText words it). It
    // neither allocates nor locks: it may run on the audio thread.
    int Process(const float* input, long inputFrames, float* output, long outputFrames,
                double ratio, bool endOfInput, TProgress& progress);

    // Puts `ratio` in effect at once, without a glide (libsamplerate's
    // src_set_ratio); the next output frame is read at the input position
    // that the last one left, stepping at the new ratio.
    int SetRatio(double ratio);

    // Forgets the input it holds and the ratio in effect, as if new.
    int Reset();

    static std::string ErrorText(int error);
    unsigned Channels() const { return channels; }

    struct TState;  // libsamplerate's converter and the functions bound

    TStreamResampler(std::unique_ptr<TState> state, unsigned channels);

private:
    std::unique_ptr<TState> state;
    unsigned channels;
};

// Which shared library is opened; for tests that show what happens when it
// is missing. Takes effect only before the first converter is asked for.
void UseSampleRateLibrary(const std::string& soname);
