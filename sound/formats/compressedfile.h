// Files of the lossy codecs that libsndfile reads where the installed
// version does (1.1 and later): Ogg Vorbis and Ogg Opus (.ogg, .oga, .opus)
// and MPEG audio (.mp3). libsndfile is shown the whole file and decodes it;
// none of them keeps a loop, a volume or a name that a tracker would use.
//
// Read only. Load decodes and narrows the sound to the load's form.
// Failures are kept in the outcome and leave `valid` 0 (code 1 when the file
// cannot be read, 5 when libsndfile is missing or does not read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/codecs/sndfilereader.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

// True when a file's first bytes, `head`, begin an Ogg stream ("OggS").
bool IsOggHead(const std::uint8_t* head, std::size_t size);
// True when they begin an MPEG audio file: an ID3v2 tag, or the sync word
// of a layer I, II or III frame.
bool IsMpegHead(const std::uint8_t* head, std::size_t size);

class TCompressedFile : public TSampleFile {
public:
    // Load of a file of `container` (kOgg or kMpeg).
    TCompressedFile(const std::string& fileName, TDecoderContainer container,
                    TNarrowTarget widest = kNarrowMono8);

    // Nothing is written in these formats: Save refuses with code 4.
    void Save() override;
};
