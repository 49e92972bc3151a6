#include "play.h"

#include "sound/sampleload.h"
#include "sound/waveout.h"

namespace {

TPlayOutcome::Result ResultOf(TPlayEnd end) {
    switch (end) {
        case TPlayEnd::kPlayed: return TPlayOutcome::kPlayed;
        case TPlayEnd::kStopped: return TPlayOutcome::kStopped;
        default: return TPlayOutcome::kFailed;
    }
}

}  // namespace

// The load reports its own failure; an invalid file plays nothing.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate,
                            TPlayWait* wait) {
    const std::unique_ptr<TSampleFile> source =
        LoadSample(path, type, TLoadPurpose::Playback(rate));
    if (!source || !source->valid) return {};  // no type selected, or reported
    TPlayOutcome outcome;
    outcome.rate = source->description.rate;
    outcome.seconds = source->Seconds();
    TSleepWait sleep;
    outcome.result = ResultOf(source->Play(wait != nullptr ? *wait : sleep));
    return outcome;
}
