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
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

// True when a file's first bytes, `head`, begin an Ogg stream ("OggS").
bool IsOggHead(const std::uint8_t* head, std::size_t size);
// True when they begin an MPEG audio file: an ID3v2 tag, or the sync word
// of a layer I, II or III frame.
bool IsMpegHead(const std::uint8_t* head, std::size_t size);

// What libsndfile is shown of such a file: the whole of it.
TDecoderView CompressedView(std::uint64_t fileLength, TDecoderContainer container);
// The frames a load takes of what `reader` decodes of a file of
// `fileLength` bytes: what it says, bounded by the file's size.
std::uint64_t CompressedFrames(const TSndfileReader& reader, std::uint64_t fileLength);
// The sound in a new buffer that is a view of `file` (which it keeps), as a
// load for `widest` holds it, at most `mostFrames` frames; `description` gets
// the rate, channels and bits.
std::unique_ptr<TBigBuffer> LoadCompressedData(std::unique_ptr<TInputFile> file,
                                               TDecoderContainer container, const std::string& name,
                                               TNarrowTarget widest,
                                               TSampleDescription& description,
                                               std::uint64_t mostFrames = UINT64_MAX);

class TCompressedFile : public TSampleFile {
public:
    // Load of a file of `container` (kOgg or kMpeg).
    TCompressedFile(const std::string& fileName, TDecoderContainer container,
                    TNarrowTarget widest = kNarrowMono8, std::uint64_t mostFrames = UINT64_MAX);

    // Nothing is written in these formats: Save refuses with code 4.
    void Save() override;
};
