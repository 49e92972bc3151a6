// IFF 8SVX and 16SV files (.8svx, .iff, .16sv): signed 8-bit (8SVX, also
// Fibonacci-delta compressed) or 16-bit big-endian (16SV) samples, mono or
// stereo (the left channel's samples, then the right's); the loop from the
// one-shot and repeat parts of "VHDR", its rate and volume, the name from
// "NAME" (or, without one, "ANNO").
//
// Load reads what svxlayout.h finds: mono data that the load's form holds
// are taken as they stand (signed bytes made unsigned, words swapped), the
// rest decoded and narrowed. Save writes 8-bit data as 8SVX and 16-bit data
// as 16SV, uncompressed, one octave, the loop as the repeat part. Failures
// are kept in the outcome and leave `valid` 0 (codes 1, 5 and 8 for Load, 4
// for Save).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/samplefile.h"
#include "sound/formats/svxlayout.h"
#include "sound/narrowing/narrow.h"

// The sound of `layout` in a new buffer that is a view of `file` (which it
// keeps), as a load for `widest` holds it, at most `mostFrames` frames from its
// start; `description` gets the rate, channels and bits of what the buffer
// holds. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadSvxData(std::unique_ptr<TInputFile> file, const TSvxLayout& layout,
                                        const std::string& name, TNarrowTarget widest,
                                        TSampleDescription& description,
                                        std::uint64_t mostFrames = UINT64_MAX);

// What Save writes before the sound of `frames` frames of `held`: the FORM
// header and every chunk up to the sound of "BODY". Null for a sample
// beyond the 4 GiB a FORM holds.
std::optional<std::vector<std::uint8_t>> SvxFileHeader(const TSampleDescription& held,
                                                       std::uint32_t frames);

class TSVXFile : public TSampleFile {
public:
    TSVXFile() = default;
    explicit TSVXFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8,
                      std::uint64_t mostFrames = UINT64_MAX);

    void Save() override;
};
