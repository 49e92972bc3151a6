// Fitting a sample to what ScreamTracker 3 loads whole: 8-bit mono (the form
// every .smp this program writes for it has), at most 64,000 bytes, and a C2
// speed of at most 65535 Hz. A longer or faster sample is resampled down by
// the ratio both limits need, its C2 speed times the same ratio so that its
// pitch stays, its loop points scaled to the nearest frame; a ping-pong loop,
// which ScreamTracker 3 cannot play, is written out as a forward one where
// the result still fits.
//
// The plan is arithmetic on the description alone; the resampling itself is
// an object given to ApplyST3Fit (libsoxr's, rateconverter.h, in use), fed
// the sound in pieces: a sample of any length is fitted in the memory of a
// piece and of the 64,000 frames it becomes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sound/sample/sampledescription.h"

inline constexpr std::uint32_t kST3MostFrames = 64000;
inline constexpr std::uint32_t kST3MostC2Speed = 65535;

struct TST3Fit {
    std::uint64_t fromFrames = 0;
    std::uint32_t fromC2Speed = 0;
    // After resampling: fromFrames × ratio, the ratio being toFrames over
    // fromFrames exactly.
    std::uint64_t toFrames = 0;
    std::uint32_t toC2Speed = 0;
    std::optional<TSampleLoop> loop;  // scaled, and forward once unrolled
    // A ping-pong loop written out: its end before, which is where its way
    // back is appended; 0 when none was.
    std::uint64_t unrolledFrom = 0;
    // The frames written: toFrames, or the unrolled loop's end.
    std::uint64_t writtenFrames = 0;

    bool Resampled() const { return toFrames != fromFrames; }
    double Ratio() const {
        return fromFrames == 0 ? 1.0 : static_cast<double>(toFrames) / fromFrames;
    }
};

// The fit of `frames` frames at `c2Speed` (0: not known, and not limited)
// with `loop`.
TST3Fit PlanST3Fit(std::uint64_t frames, std::uint32_t c2Speed,
                   const std::optional<TSampleLoop>& loop);

// A resampler of one mono sound at the plan's ratio, fed in pieces: Feed
// appends what a piece makes, Finish what is left at the end. False with the
// reason when it fails.
class TMonoResampler {
public:
    virtual ~TMonoResampler() = default;
    virtual bool Feed(std::span<const float> input, std::vector<float>& output,
                      std::string& reason) = 0;
    virtual bool Finish(std::vector<float>& output, std::string& reason) = 0;
};

// Reads the sound's next mono samples (full scale ±1) into `out`, as many as
// it holds but at the end; 0 after the last.
using TMonoPieces = std::function<std::size_t(std::span<float> out)>;

// The samples of `plan` made from `source`: resampled by `resampler` when the
// plan says so (it is then not null) and cut or padded with silence to
// exactly toFrames (a resampler's length is the ratio's to within a frame or
// two), then the loop unrolled (the frames after a loop are never played,
// and go). False, with the resampler's reason and `output` empty, when
// resampling fails.
bool ApplyST3Fit(const TST3Fit& plan, const TMonoPieces& source, TMonoResampler* resampler,
                 std::vector<float>& output, std::string& reason);

// For the verbose output of a run: what the fit changed, one line each
// ("resampled 44100 -> 21333 Hz to fit 64,000 bytes"); none when nothing.
std::vector<std::string> ST3FitNotes(const TST3Fit& plan);

class TSampleFile;
struct TNarrowOptions;
struct TLevelChange;

// Makes a loaded sample (held at most 16-bit stereo, in memory or a view of
// its file) what ScreamTracker 3 loads whole: 8-bit mono, resampled by
// libsoxr where the plan says so (read from the buffer in pieces), its rate
// and loop as the plan gives them. Where the sample already fits, it is
// narrowed as any conversion to .smp narrows it, so that it is the same file.
// The narrowing to 8 bits takes `options`, and `change` says what they did;
// `notes` gets what was changed. False with the reason when resampling fails
// (no libsoxr); the sample is then as it was.
bool FitToST3(TSampleFile& sample, const TNarrowOptions& options, TLevelChange& change,
              std::vector<std::string>& notes, std::string& reason);
