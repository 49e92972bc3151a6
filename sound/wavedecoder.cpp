/*
 * Sets exactly one of `pcm` and `codec`; the forwarding methods test `pcm` and otherwise
 * dereference `codec`.
 */
#include "wavedecoder.h"

TWaveDecoder::TWaveDecoder(TInputFile& file, const TWaveLayout& layout, const std::string& name) {
    if (const auto kind = PcmKindOf(file, layout, name))
        pcm = std::make_unique<TPcmDecoder>(file, layout, *kind, name);
    else
        codec = std::make_unique<TSndfileReader>(file, DecoderView(file, layout, name), name);
}
