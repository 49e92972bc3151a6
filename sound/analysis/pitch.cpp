#include "sound/analysis/pitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <kissfft.hh>
#include <map>
#include <numbers>
#include <numeric>
#include <vector>

#include "sound/sample/sampleframes.h"

namespace {

constexpr double kLowestHz = 30;  // below B0: lower than any bass sample's note
// The grid the sound is looked at on is fine enough that the period of a
// tone up to C8, the top of a piano, spans 8 steps. Higher tones are found
// too, up to the sample's Nyquist frequency: their harmonics lie above it, so
// they are near sines, whose broad dips coarser steps show well.
constexpr double kFineGridHz = 4200;
constexpr std::size_t kMaxFrames = 16;
// YIN's absolute threshold on the normalised difference: a dip below it is a
// period. 0.1 is the paper's value.
constexpr double kDipThreshold = 0.1;
constexpr double kAgreementCents = 50;
// Frames more than 20 dB under the loudest are not asked: a sound's pitch is
// that of its loud part, not of the hum or the reverberation in its tail.
constexpr double kQuietFrame = 0.1;
constexpr double kSilence = 1e-4;  // RMS under which nothing sounds at all
// The refinement stops at the multiple of the period where the sound is no
// longer this periodic: a normalised difference of 0.2 is a sound that has
// changed by a fifth of its energy over that many periods.
constexpr double kRefineLimit = 0.2;
constexpr double kHighestRate = 65535;

double Cents(double ratio) { return 1200 * std::log2(ratio); }

// Σ (a[j] - b[j])² over `count` samples. Float sums in eight lanes, so that
// the compiler vectorises it, added up in double every block, so that a long
// run keeps its precision.
double SquaredDifference(const float* a, const float* b, std::size_t count) {
    constexpr std::size_t kBlock = 1024;
    double total = 0;
    std::size_t j = 0;
    while (j + 8 <= count) {
        std::array<float, 8> lanes{};
        const std::size_t blockEnd = std::min(count, j + kBlock) & ~std::size_t{7};
        for (; j < blockEnd; j += 8)
            for (std::size_t k = 0; k < 8; ++k) {
                const float d = a[j + k] - b[j + k];
                lanes[k] += d * d;
            }
        total += std::accumulate(lanes.begin(), lanes.end(), 0.0);
    }
    for (; j < count; ++j) {
        const double d = double{a[j]} - b[j];
        total += d * d;
    }
    return total;
}

// The minimum of the parabola through values[at - 1], values[at] and
// values[at + 1], as a position; `at` itself where they make no minimum.
double ParabolicMinimum(const std::vector<double>& values, std::size_t at) {
    const double left = values[at - 1], middle = values[at], right = values[at + 1];
    const double curvature = left - 2 * middle + right;
    if (curvature <= 0) return static_cast<double>(at);
    return static_cast<double>(at) + std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
}

// The smallest length of at least `count` that the FFT takes in steps of 2,
// 3, 4 and 5 alone, which it does quickest.
std::size_t FftLength(std::size_t count) {
    for (std::size_t length = std::max<std::size_t>(count, 1);; ++length) {
        std::size_t rest = length;
        for (std::size_t factor : {2, 3, 5})
            while (rest % factor == 0) rest /= factor;
        if (rest == 1) return length;
    }
}

// YIN's difference function of frames: for a window of `window` samples and
// every lag from 0 to `lags`, d(lag) = Σ (x[j] - x[j + lag])² over the window.
// That is Σ x[j]² + Σ x[j + lag]² - 2 Σ x[j] x[j + lag]: two running sums and
// the cross-correlation of the window with the frame, which the FFT gives
// for every lag at once (n log n where lag by lag it takes n²).
class TDifferenceFunction {
public:
    TDifferenceFunction(std::size_t window, std::size_t lags)
        : window(window),
          lags(lags),
          length(FftLength(window + lags)),
          forward(length, false),
          inverse(length, true),
          packed(length),
          spectrum(length) {}

    // `x` holds window + lags samples; `difference` gets lags + 1 values.
    void Compute(const float* x, std::vector<double>& difference) {
        // The frame and its window, both real, as one complex sequence: one
        // transform gives both spectra.
        const std::size_t count = window + lags;
        for (std::size_t j = 0; j < count; ++j) packed[j] = {x[j], j < window ? x[j] : 0.0f};
        std::fill(packed.begin() + static_cast<std::ptrdiff_t>(count), packed.end(), 0.0);
        forward.transform(packed.data(), spectrum.data());
        // The frame's spectrum F[k] = (Z[k] + conj Z[-k]) / 2, the window's
        // W[k] = (Z[k] - conj Z[-k]) / 2i; the correlation's is F[k] conj W[k].
        for (std::size_t k = 0; k < length; ++k) {
            const std::complex<double> z = spectrum[k];
            const std::complex<double> mirror = std::conj(spectrum[k == 0 ? 0 : length - k]);
            const std::complex<double> frame = 0.5 * (z + mirror);
            const std::complex<double> windowed = std::complex<double>(0, -0.5) * (z - mirror);
            packed[k] = frame * std::conj(windowed);
        }
        inverse.transform(packed.data(), spectrum.data());

        double head = 0;  // Σ x[j]² over the window at lag 0
        for (std::size_t j = 0; j < window; ++j) head += double{x[j]} * x[j];
        double shifted = head;  // the same at `lag`
        difference.resize(lags + 1);
        difference[0] = 0;
        const double scale = 1.0 / static_cast<double>(length);
        for (std::size_t lag = 1; lag <= lags; ++lag) {
            shifted +=
                double{x[lag + window - 1]} * x[lag + window - 1] - double{x[lag - 1]} * x[lag - 1];
            const double correlation = spectrum[lag].real() * scale;
            difference[lag] = std::max(0.0, head + shifted - 2 * correlation);
        }
    }

private:
    std::size_t window, lags, length;
    kissfft<double> forward, inverse;
    std::vector<std::complex<double>> packed, spectrum;
};

// YIN on one frame's difference function (lags 0 to highestLag + 1): the
// first dip of the cumulative mean normalised difference below the
// threshold, at a lag from `lowestLag` on, its bottom interpolated; nothing
// when it never dips that deep.
std::optional<double> FramePeriod(const std::vector<double>& difference, std::size_t lowestLag,
                                  std::size_t highestLag) {
    // The first local minimum whose bottom, interpolated between the lags,
    // lies below the threshold: a short period falls between two lags, and
    // neither of them need reach as deep as the dip does.
    double running = 0;
    double beforeLast = 1, last = 1;  // the normalised difference at lag - 2 and lag - 1
    std::size_t dip = 0;
    for (std::size_t lag = 1; lag <= highestLag + 1 && dip == 0; ++lag) {
        running += difference[lag];
        const double normalised =
            running > 0 ? difference[lag] * static_cast<double>(lag) / running : 1;
        if (lag >= 3 && lag - 1 >= lowestLag && last < beforeLast && last <= normalised) {
            const double depth = last - (beforeLast - normalised) * (beforeLast - normalised) /
                                            (8 * (beforeLast - 2 * last + normalised));
            if (depth < kDipThreshold) dip = lag - 1;
        }
        beforeLast = last;
        last = normalised;
    }
    if (dip == 0) return std::nullopt;

    // Dividing by the running mean, which falls along the dip, leans the
    // normalised bottom toward shorter lags; the raw difference has it where
    // the period is.
    std::size_t bottom = dip;
    while (bottom < highestLag && difference[bottom + 1] < difference[bottom]) ++bottom;
    while (bottom > lowestLag && difference[bottom - 1] < difference[bottom]) --bottom;
    return ParabolicMinimum(difference, bottom);
}

// The period `period` found to a fraction of a sample over all of `x`: the
// lag of least normalised difference near 2, 4, 8 ... periods, divided by the
// multiple, as long as the lag leaves half of `x` to compare and the sound is
// still periodic over that many periods. Near each multiple the search goes
// downhill from the predicted lag, at most a quarter period either way: a
// smooth tone has a flat dip, whose bottom noise moves by a few samples.
double RefinedPeriod(const std::vector<float>& x, double period) {
    std::vector<double> energyBefore(x.size() + 1, 0.0);  // Σ x² of the first n samples
    for (std::size_t j = 0; j < x.size(); ++j)
        energyBefore[j + 1] = energyBefore[j] + double{x[j]} * x[j];
    std::map<std::size_t, double> values;
    auto normalisedDifference = [&](std::size_t lag) {
        const auto [known, fresh] = values.try_emplace(lag, 1.0);
        if (!fresh) return known->second;
        const std::size_t overlap = x.size() - lag;
        const double energy = energyBefore[overlap] + (energyBefore[x.size()] - energyBefore[lag]);
        if (energy > 0)
            known->second = SquaredDifference(x.data(), x.data() + lag, overlap) / energy;
        return known->second;
    };

    const double reach = std::max(2.0, period / 4);
    for (double multiple = 2;; multiple *= 2) {
        const double centre = multiple * period;
        if (centre + reach + 2 > static_cast<double>(x.size()) / 2) break;
        values.clear();
        const auto lowest = static_cast<std::size_t>(std::ceil(centre - reach));
        const auto highest = static_cast<std::size_t>(std::floor(centre + reach));
        auto best = static_cast<std::size_t>(std::lround(centre));
        while (best > lowest && normalisedDifference(best - 1) < normalisedDifference(best)) --best;
        while (best < highest && normalisedDifference(best + 1) < normalisedDifference(best))
            ++best;
        // At the edge, the period has drifted further than one step can follow.
        if (best == lowest || best == highest || normalisedDifference(best) > kRefineLimit) break;
        const std::vector<double> around = {normalisedDifference(best - 1),
                                            normalisedDifference(best),
                                            normalisedDifference(best + 1)};
        period = (static_cast<double>(best) - 1 + ParabolicMinimum(around, 1)) / multiple;
    }
    return period;
}

// How many times finer than `rate` to look: at least twice, and so that the
// shortest period looked for spans 8 samples. On the sample's own steps a
// short period, or a dip made narrow by harmonics near the Nyquist
// frequency, falls between two lags, neither of which shows it deep; the
// octave below, landing nearer a lag, is then taken instead.
std::size_t UpsamplingFactor(double rate) {
    return static_cast<std::size_t>(std::max(2.0, std::ceil(8 * kFineGridHz / rate)));
}

// `x` at `factor` times its rate, by windowed-sinc interpolation (32 taps,
// Blackman window; zeros beyond its ends). Every factor-th sample is x's own.
std::vector<float> Upsampled(const std::vector<float>& x, std::size_t factor) {
    constexpr std::size_t kTaps = 32;
    constexpr std::size_t kReach = kTaps / 2;
    // kernel[phase][i] weighs x[n + i - kReach + 1] for the sample `phase`
    // steps after x[n].
    std::vector<float> kernel(factor * kTaps);
    for (std::size_t phase = 1; phase < factor; ++phase)
        for (std::size_t i = 0; i < kTaps; ++i) {
            const double t = static_cast<double>(phase) / static_cast<double>(factor) -
                             (static_cast<double>(i) - kReach + 1);
            const double u = t / kReach;
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * u) +
                                  0.08 * std::cos(2 * std::numbers::pi * u);
            kernel[phase * kTaps + i] = static_cast<float>(sinc * window);
        }
    // x with kReach zeros before it and after it, so that every output
    // sample is one run of taps.
    std::vector<float> padded(x.size() + 2 * kReach, 0.0f);
    std::copy(x.begin(), x.end(), padded.begin() + kReach);
    std::vector<float> y(x.size() * factor);
    for (std::size_t n = 0; n < x.size(); ++n) {
        y[n * factor] = x[n];
        const float* around = &padded[n + 1];  // x[n - kReach + 1] onwards
        for (std::size_t phase = 1; phase < factor; ++phase) {
            const float* taps = &kernel[phase * kTaps];
            float sum = 0;
            for (std::size_t i = 0; i < kTaps; ++i) sum += around[i] * taps[i];
            y[n * factor + phase] = sum;
        }
    }
    return y;
}

// What the frames of a sound say: the period each one found (in samples),
// and how many had sound enough to be asked.
struct TFrameVotes {
    std::vector<double> periods;
    std::size_t sounding = 0;

    double MedianPeriod() const {
        std::vector<double> sorted = periods;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        return *middle;
    }
};

// Up to kMaxFrames frames spread evenly over `x`, each a window of the
// longest period compared with what follows it. The lags looked at go down
// to two steps of the grid, which is above the sample's own Nyquist
// frequency: a tone too high for the lowest lag would be taken at a lag that
// fits twice its period, and named an octave below.
TFrameVotes FrameVotes(const std::vector<float>& x, double rate) {
    TFrameVotes votes;
    constexpr std::size_t lowestLag = 2;
    const std::size_t highestLag =
        std::min(static_cast<std::size_t>(std::ceil(rate / kLowestHz)), (x.size() - 2) / 2);
    if (highestLag < lowestLag + 2) return votes;
    const std::size_t window = highestLag;
    const std::size_t frameLength = window + highestLag + 2;
    const std::size_t frames =
        std::clamp<std::size_t>((x.size() - frameLength) / window + 1, 1, kMaxFrames);
    const std::size_t hop = frames > 1 ? (x.size() - frameLength) / (frames - 1) : 0;

    // How loud a frame is: the RMS of its window about the window's own mean,
    // since a stretch of silence is offset by the whole sound's mean.
    std::vector<double> loudness(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* start = x.data() + i * hop;
        const double n = static_cast<double>(window);
        const double sum = std::accumulate(start, start + window, 0.0);
        const double energy = std::inner_product(start, start + window, start, 0.0);
        loudness[i] = std::sqrt(std::max(0.0, energy / n - (sum / n) * (sum / n)));
    }
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    if (loudest < kSilence) return votes;
    votes.sounding = static_cast<std::size_t>(
        std::count_if(loudness.begin(), loudness.end(),
                      [loudest](double level) { return level >= loudest * kQuietFrame; }));

    TDifferenceFunction differences(window, highestLag + 1);
    std::vector<double> difference;
    std::size_t without = 0;  // sounding frames that found no period
    for (std::size_t i = 0; i < frames; ++i) {
        if (loudness[i] < loudest * kQuietFrame) continue;
        differences.Compute(x.data() + i * hop, difference);
        if (auto period = FramePeriod(difference, lowestLag, highestLag)) {
            votes.periods.push_back(*period);
        } else if (2 * ++without > votes.sounding) {
            // Fewer than half can agree now, whatever the rest find: noise
            // ends here, after about half of its frames.
            votes.periods.clear();
            return votes;
        }
    }
    return votes;
}

// The fundamental of `x` (changed: its mean is taken out) at `rate`.
std::optional<double> Fundamental(std::vector<float>& x, double rate) {
    if (x.size() < 6 || !(rate > 0)) return std::nullopt;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    for (float& sample : x) sample = static_cast<float>(sample - mean);
    const std::size_t factor = UpsamplingFactor(rate);
    x = Upsampled(x, factor);
    rate *= static_cast<double>(factor);

    const TFrameVotes votes = FrameVotes(x, rate);
    if (votes.periods.empty()) return std::nullopt;
    const double median = votes.MedianPeriod();
    const auto agreeing = std::count_if(
        votes.periods.begin(), votes.periods.end(),
        [median](double period) { return std::abs(Cents(period / median)) <= kAgreementCents; });
    if (2 * static_cast<std::size_t>(agreeing) < votes.sounding) return std::nullopt;
    const double period = RefinedPeriod(x, median);
    // Less than two of the sample's own frames is above what it can hold.
    if (period < 2 * static_cast<double>(factor)) return std::nullopt;
    return rate / period;
}

// The sound as it plays, for at most `length` frames: the sample from its
// start, then its loop over and over when it has one.
std::vector<float> PlayedSound(const TSampleFrames& frames, const std::optional<TSampleLoop>& loop,
                               std::size_t length) {
    const std::uint64_t end = loop ? loop->end : frames.Frames();
    if (!loop) length = static_cast<std::size_t>(std::min<std::uint64_t>(length, end));
    std::vector<float> sound(length);
    std::size_t done = static_cast<std::size_t>(std::min<std::uint64_t>(length, end));
    frames.ReadMono(0, done, sound.data());
    while (done < length) {
        const std::size_t run = std::min<std::size_t>(length - done, loop->end - loop->begin);
        frames.ReadMono(loop->begin, run, sound.data() + done);
        done += run;
    }
    return sound;
}

}  // namespace

std::size_t PitchFrames(double rate) {
    return static_cast<std::size_t>(std::ceil(kPitchSeconds * rate));
}

std::optional<double> FindFundamental(std::span<const float> samples, double rate) {
    if (!(rate > 0)) return std::nullopt;
    const auto length = std::min(samples.size(), PitchFrames(rate));
    std::vector<float> x(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(length));
    return Fundamental(x, rate);
}

std::optional<TPitch> FindPitch(TBigBuffer& buffer, const TSampleDescription& description) {
    if (description.rate == 0) return std::nullopt;
    const TSampleFrames frames(buffer, description);
    const double rate = description.rate;
    std::vector<float> sound =
        PlayedSound(frames, LoopWithin(description.loop, frames.Frames()), PitchFrames(rate));
    const std::optional<double> hz = Fundamental(sound, rate);
    if (!hz) return std::nullopt;
    return NamePitch(*hz, description.rate);
}

TPitch NamePitch(double hz, std::uint32_t rate) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    // MIDI note numbers: A4 is 69, C4 60, one a semitone.
    const double note = 69 + 12 * std::log2(hz / 440);
    const double nearest = std::round(note);
    const auto number = static_cast<long>(nearest);
    const long octave = (number >= 0 ? number / 12 : (number - 11) / 12) - 1;

    TPitch pitch;
    pitch.hz = hz;
    pitch.note = std::string(kNames[((number % 12) + 12) % 12]) + std::to_string(octave);
    pitch.cents = 100 * (note - nearest);
    // The C notes are the multiples of 12.
    const double nearestC = 12 * std::round(note / 12);
    double tuned = rate * std::exp2((nearestC - note) / 12);
    while (tuned > kHighestRate + 0.5) tuned /= 2;  // a C an octave lower
    pitch.tunedRate = static_cast<std::uint32_t>(std::clamp(std::round(tuned), 1.0, kHighestRate));
    return pitch;
}
