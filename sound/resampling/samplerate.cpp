/*
 * Wraps a libsamplerate converter for a stream whose ratio may change between calls, with the
 * library's functions looked up at run time. Open binds them, creates the handle and passes both
 * to the new object, whose methods forward to the library and return its error numbers. The
 * function table is shared by all converters, and the static ErrorText uses it without needing
 * one.
 */
#include "sound/resampling/samplerate.h"

#include <samplerate.h>

#include "platform/sharedlib.h"

namespace {

std::string librarySoname = "libsamplerate.so.0";

// The few entry points used, bound once from the library opened on demand.
struct TSampleRateApi {
    decltype(&src_new) create = nullptr;
    decltype(&src_delete) destroy = nullptr;
    decltype(&src_process) process = nullptr;
    decltype(&src_set_ratio) setRatio = nullptr;
    decltype(&src_reset) reset = nullptr;
    decltype(&src_strerror) strerror = nullptr;
};

// Null, with the reason in `reason`, when the library or one of its symbols
// is missing.
const TSampleRateApi* SampleRateApi(std::string& reason) {
    // Loading and binding are tried once, at the first call from anywhere, ErrorText included;
    // later calls reuse the outcome, good or bad.
    static TSharedLibrary library{librarySoname.c_str()};
    static TSampleRateApi api;
    static const bool loaded = library.Load();
    static const bool bound =
        loaded && library.Bind(api.create, "src_new") && library.Bind(api.destroy, "src_delete") &&
        library.Bind(api.process, "src_process") && library.Bind(api.setRatio, "src_set_ratio") &&
        library.Bind(api.reset, "src_reset") && library.Bind(api.strerror, "src_strerror");
    if (!loaded)
        reason = "libsamplerate is not installed";
    else if (!bound)
        reason = "libsamplerate cannot be used: " + library.Error();
    return bound ? &api : nullptr;
}

int ConverterType(TResampleQuality quality) {
    switch (quality) {
        case TResampleQuality::kFastest: return SRC_SINC_FASTEST;
        case TResampleQuality::kMedium: return SRC_SINC_MEDIUM_QUALITY;
        case TResampleQuality::kBest: return SRC_SINC_BEST_QUALITY;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return SRC_SINC_FASTEST;
}

}  // namespace

struct TStreamResampler::TState {
    const TSampleRateApi* api = nullptr;
    SRC_STATE* handle = nullptr;
};

std::string ResamplerUnavailable() {
    std::string reason;
    SampleRateApi(reason);
    return reason;
}

std::unique_ptr<TStreamResampler> TStreamResampler::Open(unsigned channels,
                                                         TResampleQuality quality,
                                                         std::string& reason) {
    auto state = std::make_unique<TState>();
    state->api = SampleRateApi(reason);
    if (state->api == nullptr) return nullptr;
    int error = 0;
    state->handle = state->api->create(ConverterType(quality), static_cast<int>(channels), &error);
    // Returning here builds no TStreamResampler, so its destructor can count on a handle that
    // exists.
    if (state->handle == nullptr) {
        reason = "libsamplerate refused the converter: " + std::string(state->api->strerror(error));
        return nullptr;
    }
    return std::unique_ptr<TStreamResampler>(new TStreamResampler(std::move(state), channels));
}

TStreamResampler::TStreamResampler(std::unique_ptr<TState> state, unsigned channels)
    : state(std::move(state)), channels(channels) {}

TStreamResampler::~TStreamResampler() { state->api->destroy(state->handle); }

int TStreamResampler::Process(const float* input, long inputFrames, float* output,
                              long outputFrames, double ratio, bool endOfInput,
                              TProgress& progress) {
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = inputFrames;
    data.data_out = output;
    data.output_frames = outputFrames;
    data.src_ratio = ratio;
    data.end_of_input = endOfInput ? 1 : 0;
    const int error = state->api->process(state->handle, &data);
    // Both counts are in frames, and the call may take less than it was offered. If 600 of 1000
    // stereo frames are used, the caller goes on 1200 floats further with the remaining 400
    // frames.
    progress.inputUsed = data.input_frames_used;
    progress.outputMade = data.output_frames_gen;
    return error;
}

int TStreamResampler::SetRatio(double ratio) { return state->api->setRatio(state->handle, ratio); }

int TStreamResampler::Reset() { return state->api->reset(state->handle); }

std::string TStreamResampler::ErrorText(int error) {
    std::string reason;
    // Being static, this has no converter's table at hand and asks for the shared one, which may
    // load the library. If that cannot be used, the text returned is the reason why, whatever
    // `error` is.
    const TSampleRateApi* api = SampleRateApi(reason);
    return api != nullptr ? api->strerror(error) : reason;
}

// Has to run before ResamplerUnavailable and ErrorText as well as Open, since whichever comes
// first settles the library for good.
void UseSampleRateLibrary(const std::string& soname) { librarySoname = soname; }
