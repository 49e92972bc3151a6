/*
 * Converts interleaved float frames between two fixed rates through libsoxr, whose functions are
 * looked up at run time. ResampleBest opens a converter, feeds it the whole input and then
 * finishes it. Feed and Finish both go through Process, which calls soxr_process repeatedly and
 * appends each piece to the caller's vector. The table of bound functions is shared by all
 * converters, while each has its own handle and piece buffer. Finish must come last, because it
 * tells libsoxr that the input has ended.
 */
#include "sound/resampling/rateconverter.h"

#include <soxr.h>

#include <algorithm>

#include "platform/sharedlib.h"

namespace {

std::string librarySoname = "libsoxr.so.0";

// The filter: 17 bits of precision give a stop band a little over 96 dB
// down (libsoxr's attenuation is about 6 dB a bit); the pass band's 0 dB
// point at 90% of the Nyquist frequency, the stop band from it on.
constexpr double kPrecisionBits = 17;
constexpr double kPassbandEnd = 0.90;
constexpr double kStopbandBegin = 1.0;

// Frames made per call of soxr_process, whatever the input.
constexpr std::size_t kOutputStep = 16384;

struct TSoxrApi {
    decltype(&soxr_create) create = nullptr;
    decltype(&soxr_process) process = nullptr;
    decltype(&soxr_delete) destroy = nullptr;
    decltype(&soxr_quality_spec) qualitySpec = nullptr;
};

// Null, with the reason in `reason`, when the library or one of its symbols
// is missing.
const TSoxrApi* SoxrApi(std::string& reason) {
    // These statics are initialised once, in this order: the name is read, the library loaded, the
    // symbols bound. A failure is kept too, so a library installed later goes unnoticed until the
    // program restarts.
    static TSharedLibrary library{librarySoname.c_str()};
    static TSoxrApi api;
    static const bool loaded = library.Load();
    static const bool bound = loaded && library.Bind(api.create, "soxr_create") &&
                              library.Bind(api.process, "soxr_process") &&
                              library.Bind(api.destroy, "soxr_delete") &&
                              library.Bind(api.qualitySpec, "soxr_quality_spec");
    // Tested on each call, not only the first, so that later callers get the reason as well. On
    // success `reason` is left alone, which RateConverterUnavailable needs for its empty answer.
    if (!loaded)
        reason = "libsoxr is not installed";
    else if (!bound)
        reason = "libsoxr cannot be used: " + library.Error();
    return bound ? &api : nullptr;
}

}  // namespace

struct TRateConverter::TState {
    const TSoxrApi* api = nullptr;
    soxr_t handle = nullptr;
    std::vector<float> piece;
};

std::string RateConverterUnavailable() {
    std::string reason;
    SoxrApi(reason);
    return reason;
}

std::unique_ptr<TRateConverter> TRateConverter::Open(double inputRate, double outputRate,
                                                     unsigned channels, std::string& reason) {
    auto state = std::make_unique<TState>();
    state->api = SoxrApi(reason);
    if (state->api == nullptr) return nullptr;
    // Written as negated comparisons so that a NaN rate is refused too.
    if (!(inputRate > 0) || !(outputRate > 0) || channels == 0) {
        reason = "no rate to convert from or to";
        return nullptr;
    }
    soxr_quality_spec_t quality = state->api->qualitySpec(SOXR_16_BITQ, SOXR_LINEAR_PHASE);
    quality.precision = kPrecisionBits;
    quality.passband_end = kPassbandEnd;
    quality.stopband_begin = kStopbandBegin;
    soxr_error_t error = nullptr;
    // The null I/O spec stands for libsoxr's default, interleaved 32-bit floats in and out, which
    // is the layout Process passes.
    state->handle =
        state->api->create(inputRate, outputRate, channels, &error, nullptr, &quality, nullptr);
    if (state->handle == nullptr) {
        reason = std::string("libsoxr refused the converter: ") + (error ? error : "no reason");
        return nullptr;
    }
    state->piece.resize(kOutputStep * channels);
    return std::unique_ptr<TRateConverter>(new TRateConverter(std::move(state), channels));
}

TRateConverter::TRateConverter(std::unique_ptr<TState> state, unsigned channels)
    : state(std::move(state)), channels(channels) {}

TRateConverter::~TRateConverter() { state->api->destroy(state->handle); }

// Feeds `frames` frames at `input` (null: the end of the input) until all
// are taken, or at the end until nothing more comes.
bool TRateConverter::Process(const float* input, std::size_t frames, std::vector<float>& output,
                             std::string& reason) {
    for (;;) {
        std::size_t taken = 0, made = 0;
        const soxr_error_t error = state->api->process(state->handle, input, frames, &taken,
                                                       state->piece.data(), kOutputStep, &made);
        if (error != nullptr) {
            reason = std::string("libsoxr failed: ") + error;
            return false;
        }
        // `made` counts frames and the vector holds floats: 1000 stereo frames append 2000 values.
        output.insert(output.end(), state->piece.begin(),
                      state->piece.begin() + static_cast<std::ptrdiff_t>(made * channels));
        if (input != nullptr) {
            input += taken * channels;
            frames -= taken;
            // A full piece may mean that more output is waiting, so the loop calls again with 0
            // frames. `input` is still not null then, so libsoxr does not take that call for the
            // end of the sound.
            if (frames == 0 && made < kOutputStep) return true;
        } else if (made == 0) {
            return true;
        }
    }
}

bool TRateConverter::Feed(std::span<const float> input, std::vector<float>& output,
                          std::string& reason) {
    // An empty span may have a null data pointer, which Process would read as the end of the
    // input.
    if (input.empty()) return true;
    return Process(input.data(), input.size() / channels, output, reason);
}

bool TRateConverter::Finish(std::vector<float>& output, std::string& reason) {
    return Process(nullptr, 0, output, reason);
}

bool ResampleBest(std::span<const float> input, unsigned channels, double ratio,
                  std::vector<float>& output, std::string& reason) {
    // `input` must not view `output`, whose contents go here.
    output.clear();
    if (channels == 0 || input.size() % channels != 0) {
        reason = "the samples are not whole frames";
        return false;
    }
    const auto converter = TRateConverter::Open(1.0, ratio, channels, reason);
    if (!converter) return false;
    // The size already counts every channel: 4000 floats (2000 stereo frames) at ratio 0.5 reserve
    // 2016.
    output.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) * ratio) + 16);
    if (converter->Feed(input, output, reason) && converter->Finish(output, reason)) return true;
    output.clear();
    return false;
}

void UseSoxrLibrary(const std::string& soname) { librarySoname = soname; }
