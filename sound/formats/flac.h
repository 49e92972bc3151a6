// FLAC files (.flac), read and written through libsndfile, which is loaded
// the first time such a file is met. The loop, volume and name are kept
// where trackers keep them (flaclayout.h): a "riff" APPLICATION block for
// each of the WAV instrument chunks "smpl", "xtra" and "LIST", and the Vorbis
// comments TITLE, LOOPSTART and LOOPLENGTH.
//
// Load decodes the frames and narrows them to the load's form, 8-bit FLAC
// staying 8 bits. Save encodes 8- or 16-bit data and writes our metadata
// blocks after libsndfile's STREAMINFO in place of its comments. Failures
// are kept in the outcome and leave `valid` 0 (codes 1, 5 and 8 for Load, 4
// for Save).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

class TFLACFile : public TSampleFile {
public:
    TFLACFile() = default;
    explicit TFLACFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8);

    void Save() override;
};
