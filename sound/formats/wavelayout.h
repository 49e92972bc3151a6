// The chunk layout of a RIFF WAVE file: where its format record, its sound
// and its instrument chunks stand, found by one walk over the chunks, and
// what a decoder is shown of it. Knows nothing of how the sound is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/waveformat.h"
#include "sound/formats/wavinstrument.h"

// Where a RIFF WAVE file keeps its sound, as the chunk walk finds it: the
// first "fmt " chunk and the first "data" chunk after it.
struct TWaveLayout {
    // RIFX: the same chunks with every field big-endian, samples wider than
    // 8 bits too (8-bit ones are unsigned, as in RIFF).
    bool bigEndian = false;
    TPCMWaveFormat format;
    std::uint64_t formatOffset = 0;  // the "fmt " chunk's body
    std::uint32_t formatSize = 0;    // and its size
    // The subformat's tag (the first two bytes of its GUID) of the extensible
    // form; 0 for other tags or an extensible chunk too short to hold one.
    std::uint16_t subformat = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t declaredSize = 0;  // the "data" chunk's size as written
    std::uint32_t dataSize = 0;      // cut to the bytes the file holds
    // The frame count of a "fact" chunk before "data" (compressed kinds).
    bool hasFact = false;
    std::uint32_t factFrames = 0;
    // The frames one block makes, for the kinds coded in blocks of
    // nBlockAlign bytes whose "fmt " chunk says so (wSamplesPerBlock: IMA and
    // MS ADPCM, GSM 6.10); 0 for the others.
    std::uint16_t framesPerBlock = 0;
    // What the instrument chunks (wavinstrument.h) before and after "data"
    // hold, every one of them read as the walk meets it (a RIFX file's
    // fields turned little-endian first).
    TWaveInstrument instrument;
};

// Walks the chunks of `file` from its start; throws TXFile code 2 when it is no
// RIFF (or RIFX) WAVE file with a "fmt " chunk before its "data" chunk.
TWaveLayout ReadWaveLayout(TInputFile& file, const std::string& name);

// The most frames any codec the decoder reads from a WAV makes of one byte
// (GSM 6.10 makes 320 of 65, the 4-bit ADPCMs 2 of 1), with room to spare: a
// header that promises more frames than the file can hold is not believed, so
// a small damaged file never makes a large buffer.
inline constexpr std::uint64_t kMostFramesPerByte = 8;

// How many frames a load decodes of a file that is not taken as it stands:
// what the decoder reports, bounded as above, and for a block-coded kind
// (ADPCM, GSM 6.10) by a "fact" chunk's count where it gives one and by the
// whole blocks the data hold. A coded last block is decoded whole, and its
// padding (a fragment of a block, for GSM 6.10) would otherwise become
// frames, noise in GSM's case; a block cut short by the end of the file is
// decoded from whatever the decoder's buffer held before, which is no sound
// at all.
std::uint64_t DecodedFrames(std::uint64_t decoderFrames, const TWaveLayout& layout,
                            std::uint64_t fileLength);

// What the decoder is shown of a file that is not taken as it stands: a
// header made of the first "fmt " chunk, the "fact" chunk and the "data"
// chunk's size, then the data. Throws code 5 for a "fmt " chunk too large
// to be one, code 1 when the file cannot be read.
TDecoderView DecoderView(TInputFile& file, const TWaveLayout& layout, const std::string& name);
