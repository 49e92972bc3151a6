// The chunk layout of an IFF 8SVX or 16SV file: its "VHDR" record, the
// sound in "BODY", the channels of "CHAN" and the texts of "NAME" and
// "ANNO", found by one walk over the chunks.
//
// "VHDR" counts the first octave's samples in two parts, the one-shot part
// played once and the repeat part looped after it. A file of several
// octaves holds each after the one before, twice as long; a sample is the
// first. A stereo file ("CHAN" 6) holds the left channel's BODY bytes, then
// the right's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/sampledescription.h"

struct TSvxLayout {
    bool sixteenBit = false;  // FORM type "16SV": 16-bit big-endian samples
    std::uint32_t oneShotSamples = 0;
    std::uint32_t repeatSamples = 0;
    std::uint16_t rate = 0;
    std::uint8_t octaves = 1;
    std::uint8_t compression = 0;    // 0 none, 1 Fibonacci delta
    std::uint32_t volume = 0x10000;  // fixed point 16.16, 1.0 full
    unsigned channels = 1;
    std::uint64_t bodyOffset = 0;
    std::uint32_t declaredBodySize = 0;  // as its chunk header says
    std::uint32_t bodySize = 0;          // cut to what the file holds
    std::string name;                    // "NAME"
    std::string annotation;              // "ANNO"

    // Things the walk found wrong and passed over, in words for the user.
    std::vector<std::string> notes;

    bool Compressed() const { return compression == 1; }
    unsigned BytesPerSample() const { return sixteenBit ? 2 : 1; }
    // Where each channel's bytes begin, after the one before: half the
    // declared BODY for stereo.
    std::uint64_t ChannelDistance() const;
    // The frames a load takes: those of the first octave that every
    // channel's bytes hold (decoded, for a compressed file).
    std::uint64_t Frames() const;
    // The repeat part as the loop, cut to `frames`; none without one.
    std::optional<TSampleLoop> Loop(std::uint64_t frames) const;
    // The volume on our scale of 0 to 64.
    std::uint8_t Volume() const;
};

// Walks the chunks of `file` from its start; throws TXFile code 8 when it
// is no 8SVX or 16SV file with "VHDR" and "BODY" or its rate is 0, code 5
// for a compression nothing reads.
TSvxLayout ReadSvxLayout(TInputFile& file, const std::string& name);

// True when the first 12 bytes of a file, `head`, begin an 8SVX or 16SV file.
bool IsSvxHead(const std::uint8_t* head, std::size_t size);
