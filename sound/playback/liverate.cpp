#include "sound/playback/liverate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Frames read from the sample at a time: a few pieces' worth at any ratio.
constexpr std::size_t kStagedFrames = 1024;
constexpr double kFadeSeconds = 0.010;
// libsamplerate's bound on the ratio (SRC_MAX_RATIO).
constexpr double kMostStretch = 256;
// SRC_SINC_MEDIUM_QUALITY: 90% of the bandwidth at well under 1% of a core
// (bench/liverate_bench). The fastest converter keeps 80%, taking off the top
// of an 8000 Hz sample's thin band; the best, at three times the cost, adds
// nothing that helps to hear a rate.
constexpr TResampleQuality kQuality = TResampleQuality::kMedium;

std::int16_t ToPcm16(float sample) {
    const long value = std::lrint(sample * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
}

}  // namespace

TLiveRatePlayer::TLiveRatePlayer(TBigBuffer& buffer, const TSampleDescription& description,
                                 std::uint32_t deviceRate, TRepeat repeat)
    : frames(buffer, description),
      deviceRate(deviceRate),
      lowestRate(static_cast<std::uint32_t>(std::ceil(deviceRate / kMostStretch))),
      highestRate(static_cast<std::uint32_t>(
          std::min<double>(kHighestRate, std::floor(deviceRate * kMostStretch)))),
      once(repeat == TRepeat::kOnce),
      end(frames.Frames()),
      fadeStep(static_cast<float>(1 / (kFadeSeconds * deviceRate))),
      requestedRate(Clamped(description.rate)),
      staged(kStagedFrames * frames.Channels()),
      piece(kPieceFrames * frames.Channels()) {
    const std::optional<TSampleLoop> loop = LoopWithin(description.loop, frames.Frames());
    if (loop && !once) {
        loopBegin = loop->begin;
        end = loop->end;
    }
}

std::unique_ptr<TLiveRatePlayer> TLiveRatePlayer::Open(TBigBuffer& buffer,
                                                       const TSampleDescription& description,
                                                       std::uint32_t deviceRate, TRepeat repeat,
                                                       std::string& reason) {
    if (deviceRate == 0) {
        reason = "no device rate";
        return nullptr;
    }
    std::unique_ptr<TLiveRatePlayer> player;
    try {
        player.reset(new TLiveRatePlayer(buffer, description, deviceRate, repeat));
    } catch (const std::invalid_argument& wrong) {
        reason = wrong.what();
        return nullptr;
    }
    player->resampler = TStreamResampler::Open(player->Channels(), kQuality, reason);
    if (!player->resampler) return nullptr;
    player->FollowRate();
    if (player->end == 0) player->finished.store(true, std::memory_order_release);
    return player;
}

std::uint32_t TLiveRatePlayer::Clamped(std::uint32_t rate) const {
    return std::clamp(rate, lowestRate, highestRate);
}

std::uint32_t TLiveRatePlayer::SetRate(std::uint32_t rate) {
    const std::uint32_t clamped = Clamped(rate);
    requestedRate.store(clamped, std::memory_order_relaxed);
    return clamped;
}

void TLiveRatePlayer::SetPaused(bool pause) { paused.store(pause, std::memory_order_relaxed); }

void TLiveRatePlayer::Stop() { stopping.store(true, std::memory_order_relaxed); }

// Frames are below 2^31 (a buffer's length), so begin and end share one word,
// and an end of 0 (no frames to loop) never stands for a loop.
void TLiveRatePlayer::SetLoop(const std::optional<TSampleLoop>& loop) {
    if (once) return;
    const std::optional<TSampleLoop> within = LoopWithin(loop, frames.Frames());
    const std::uint64_t begin = within ? within->begin : 0;
    const std::uint64_t loopEnd = within ? within->end : frames.Frames();
    if (loopEnd == 0) return;
    requestedLoop.store(begin << 32 | loopEnd, std::memory_order_relaxed);
}

void TLiveRatePlayer::FollowLoop() {
    const std::uint64_t asked = requestedLoop.exchange(0, std::memory_order_relaxed);
    if (asked == 0) return;
    loopBegin = asked >> 32;
    end = asked & 0xFFFFFFFFu;
    if (next > end) next = loopBegin;
}

// A new rate is a new ratio in effect from the next output frame on.
void TLiveRatePlayer::FollowRate() {
    const std::uint32_t rate = requestedRate.load(std::memory_order_relaxed);
    if (rate == playingRate) return;
    playingRate = rate;
    ratio = static_cast<double>(deviceRate) / rate;
    const int error = resampler->SetRatio(ratio);
    if (error != 0) failure.store(error, std::memory_order_relaxed);
}

// Stages the next frames of the sound: up to the end, then from the loop's
// start again, or, played once, up to the end and no further.
void TLiveRatePlayer::Refill() {
    const unsigned channels = frames.Channels();
    stagedFrames = 0;
    stagedUsed = 0;
    FollowLoop();
    while (stagedFrames < kStagedFrames) {
        if (next == end) {
            if (once) {
                inputEnded = true;
                return;
            }
            next = loopBegin;
        }
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>(kStagedFrames - stagedFrames, end - next));
        frames.Read(next, run, staged.data() + stagedFrames * channels);
        next += run;
        stagedFrames += run;
    }
}

// Fills `piece` with up to `count` converted frames; fewer only at the end of
// a sound played once, or when the converter failed.
std::size_t TLiveRatePlayer::Convert(std::size_t count) {
    const unsigned channels = frames.Channels();
    std::size_t made = 0;
    while (made < count) {
        if (stagedUsed == stagedFrames && !inputEnded) Refill();
        TStreamResampler::TProgress progress;
        const int error = resampler->Process(
            staged.data() + stagedUsed * channels, static_cast<long>(stagedFrames - stagedUsed),
            piece.data() + made * channels, static_cast<long>(count - made), ratio, inputEnded,
            progress);
        if (error != 0) {
            failure.store(error, std::memory_order_relaxed);
            break;
        }
        stagedUsed += static_cast<std::size_t>(progress.inputUsed);
        made += static_cast<std::size_t>(progress.outputMade);
        // Nothing taken and nothing made: drained after the last input, or
        // (never seen) stuck, which must not spin on the audio thread.
        if (progress.inputUsed == 0 && progress.outputMade == 0 &&
            (inputEnded || stagedUsed < stagedFrames))
            break;
    }
    return made;
}

std::size_t TLiveRatePlayer::Render(std::int16_t* out, std::size_t count) {
    const unsigned channels = frames.Channels();
    std::size_t done = 0;
    while (done < count && !finished.load(std::memory_order_relaxed)) {
        const bool stop = stopping.load(std::memory_order_relaxed);
        const bool quiet = stop || paused.load(std::memory_order_relaxed);
        if (quiet && gain == 0) {
            if (stop) {
                finished.store(true, std::memory_order_release);
                break;
            }
            std::fill(out + done * channels, out + count * channels, std::int16_t{0});
            return count;  // paused: silence, but the sound goes on
        }
        FollowRate();
        const std::size_t wanted = std::min(kPieceFrames, count - done);
        const std::size_t made = Convert(wanted);
        for (std::size_t f = 0; f < made; ++f) {
            gain = quiet ? std::max(0.0f, gain - fadeStep) : std::min(1.0f, gain + fadeStep);
            for (unsigned c = 0; c < channels; ++c)
                out[(done + f) * channels + c] = ToPcm16(piece[f * channels + c] * gain);
        }
        done += made;
        position.store(next >= stagedFrames - stagedUsed ? next - (stagedFrames - stagedUsed) : 0,
                       std::memory_order_relaxed);
        if (made < wanted) finished.store(true, std::memory_order_release);
    }
    std::fill(out + done * channels, out + count * channels, std::int16_t{0});
    return done;
}
