#include "play.h"

#include "filetype.h"
#include "sound/sam.h"
#include "sound/smp.h"
#include "sound/wav.h"
#include "sound/waveout.h"

// Each load reports its own failure; an invalid object simply plays nothing.
void PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate) {
    switch (type) {
        case kTypeWav: {
            TWAVFile source(path);
            if (source.valid) source.Play();
            break;
        }
        case kTypeSam: {
            TSAMFile source(path);
            if (source.valid) source.Play(nullptr, rate);
            break;
        }
        case kTypeSmp: {
            TSMPFile source(path, rate);
            if (source.valid) source.Play();
            break;
        }
        default:  // no type selected
            break;
    }
}
