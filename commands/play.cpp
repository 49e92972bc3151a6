#include "play.h"

#include "sound/filetype.h"
#include "sound/sam.h"
#include "sound/smp.h"
#include "sound/wav.h"
#include "sound/waveout.h"

namespace {

TPlayOutcome::Result ResultOf(TPlayEnd end) {
    switch (end) {
        case TPlayEnd::kPlayed: return TPlayOutcome::kPlayed;
        case TPlayEnd::kStopped: return TPlayOutcome::kStopped;
        default: return TPlayOutcome::kFailed;
    }
}

// 8-bit mono at `rate`, taken whole whatever width the rate has on its way.
TPCMWaveFormat Mono8At(std::uint32_t rate) {
    return {TPCMWaveFormat::kTagPCM, 1, rate, rate, 1, 8};
}

// As the file classes' Play does it, but with the caller's wait and telling
// how the sound ended. Nothing to play opens no device and counts as played.
TPlayOutcome PlayData(TBigBuffer* buffer, const TPCMWaveFormat& format, TPlayWait* wait) {
    TPlayOutcome outcome;
    outcome.rate = format.nSamplesPerSec;
    const std::uint32_t bytesPerFrame = format.nChannels * (format.wBitsPerSample / 8u);
    const std::uint32_t bytes = buffer != nullptr ? buffer->Size() : 0;
    if (outcome.rate != 0 && bytesPerFrame != 0)
        outcome.seconds = static_cast<double>(bytes / bytesPerFrame) / outcome.rate;
    if (buffer == nullptr || buffer->SegmentCount() == 0) {
        outcome.result = TPlayOutcome::kPlayed;
        return outcome;
    }
    TWaveOut device(format);
    outcome.result = ResultOf(device.PlayBuffer(*buffer, wait));
    return outcome;
}

}  // namespace

// Each load reports its own failure; an invalid object plays nothing.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate,
                            TPlayWait* wait) {
    switch (type) {
        case kTypeWav: {
            // 8/16-bit PCM of one or two channels whatever the file holds.
            TWAVFile source(path, TWavLoad::kForPlayback);
            if (!source.valid) break;
            return PlayData(source.buffer, source.format, wait);
        }
        case kTypeSam: {
            TSAMFile source(path);
            if (!source.valid) break;
            return PlayData(source.buffer, Mono8At(rate), wait);
        }
        case kTypeSmp: {
            TSMPFile source(path, rate);
            if (!source.valid) break;
            return PlayData(source.buffer, Mono8At(source.c2Speed), wait);
        }
        default:  // no type selected
            break;
    }
    return {};
}
