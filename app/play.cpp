/*
 * Loads a sound file according to its type, plays it, and reports the rate and length of what was
 * played. Each case builds its own source object, gives up if that is not valid, and otherwise
 * measures the object's buffer while the object still exists.
 */
#include "play.h"

#include "filetype.h"
#include "sound/sam.h"
#include "sound/smp.h"
#include "sound/wav.h"
#include "sound/waveout.h"

namespace {

TPlayOutcome Played(const TBigBuffer* buffer, std::uint32_t rate, std::uint32_t bytesPerFrame) {
    TPlayOutcome outcome;
    outcome.result = TPlayOutcome::kPlayed;
    outcome.rate = rate;
    const std::uint32_t bytes = buffer != nullptr ? buffer->Size() : 0;
    // Integer division drops an incomplete last frame: 44101 bytes at 4 per frame are 11025
    // frames, 1 second at 11025 Hz. A zero divisor leaves the length unset.
    if (rate != 0 && bytesPerFrame != 0)
        outcome.seconds = static_cast<double>(bytes / bytesPerFrame) / rate;
    return outcome;
}

}  // namespace

// Each load reports its own failure; an invalid object simply plays nothing.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate) {
    switch (type) {
        case kTypeWav: {
            TWAVFile source(path, TWavLoad::kForPlayback);
            if (!source.valid) break;
            source.Play();
            return Played(source.buffer, source.format.nSamplesPerSec, source.format.nBlockAlign);
        }
        case kTypeSam: {
            TSAMFile source(path);
            if (!source.valid) break;
            source.Play(nullptr, rate);
            return Played(source.buffer, rate, 1);
        }
        case kTypeSmp: {
            TSMPFile source(path, rate);
            if (!source.valid) break;
            source.Play();
            return Played(source.buffer, source.c2Speed, 1);
        }
        default:  // no type selected
            break;
    }
    // Reached after a failed load or an unknown type; the outcome is then never marked kPlayed.
    return {};
}
