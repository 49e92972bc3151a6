/*
 * Division drops a cut last frame: 10 bytes of 4-byte frames make 2.
 */
#include "sound/codecs/pcmdecoder.h"

TPcmDecoder::TPcmDecoder(TInputFile& file, std::uint64_t dataOffset, std::uint64_t dataSize,
                         const TPcmKind& kind, const std::string& name)
    : reader(TStoredBytes(file, name), dataOffset, kind.form, dataSize / kind.form.FrameBytes()),
      rate(kind.rate) {}
