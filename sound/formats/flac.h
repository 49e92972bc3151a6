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
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

struct TFlacLayout;

// The frames a load takes: what libsndfile reads of the stream (STREAMINFO
// says), bounded by the file's size.
std::uint64_t FlacFrames(TInputFile& file, const TFlacLayout& layout, const std::string& name);
// The sound of `layout` in a new buffer that is a view of `file` (which it
// keeps), as a load for `widest` holds it (8-bit sound staying 8 bits), at most
// `mostFrames` frames from its start; `description` gets the rate, channels and
// bits of what the buffer holds. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadFlacData(std::unique_ptr<TInputFile> file,
                                         const TFlacLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames = UINT64_MAX);

class TFLACFile : public TSampleFile {
public:
    TFLACFile() = default;
    explicit TFLACFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8,
                       std::uint64_t mostFrames = UINT64_MAX);

    void Save() override;
};
