// AIFF and AIFF-C files (.aif, .aiff, .aifc): big-endian PCM of 8 to 32
// bits, little-endian PCM ("sowt"), IEEE float ("fl32", "fl64") read by our
// own code, the compressed kinds (µ-law, A-law, IMA ADPCM ...) by libsndfile;
// the loop from "INST" and "MARK", the volume from "INST"'s gain, the name
// from "NAME"; a sustain loop and a release loop as the sustain loop and the
// loop.
//
// Load reads what aifflayout.h finds. 8- and 16-bit PCM that the load's form
// holds are taken as they stand (signed bytes made unsigned, words swapped
// to little-endian); any other kind is decoded and narrowed. Save writes
// 8- or 16-bit PCM, with the loop as the sustain loop of "INST" between two
// markers of "MARK" (or, beside a sustain loop, as the release loop), the
// volume as its gain, and "NAME". Failures are kept in the outcome and leave
// `valid` 0 (codes 1, 5 and 8 for Load, 4 for Save).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/aifflayout.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

// The sound of `layout` in a new buffer that is a view of `file` (which it
// keeps), as a load for `widest` holds it, from its start and at most
// `mostFrames` frames of it; `description` gets the rate, channels and bits of
// what the buffer holds, nothing else. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadAiffData(std::unique_ptr<TInputFile> file,
                                         const TAiffLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames = UINT64_MAX);

// The frames a load takes of `layout`'s sound: "COMM"'s count cut to what
// "SSND" holds, or, for a compressed kind, what libsndfile reads of it (the
// header it is shown says, bounded by the file's size). Throws TXFile as a
// load fails.
std::uint64_t AiffFrames(TInputFile& file, const TAiffLayout& layout, const std::string& name);
// The coding's name, for info: "PCM", "IEEE float", "µ-law" ...
std::string AiffCodingName(TInputFile& file, const TAiffLayout& layout, const std::string& name);

// What Save writes before the sound of `frames` frames (`dataSize` bytes)
// of `held`: the FORM header and every chunk up to the sound of "SSND".
// Null for a sample beyond the 4 GiB a FORM holds.
std::optional<std::vector<std::uint8_t>> AiffFileHeader(const TSampleDescription& held,
                                                        std::uint32_t frames,
                                                        std::uint32_t dataSize);

class TAIFFFile : public TSampleFile {
public:
    TAIFFFile() = default;
    // Load: data that `widest` holds are taken as they stand, any other kind
    // decoded and narrowed to `widest`'s bits and at most its channels.
    explicit TAIFFFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8,
                       std::uint64_t mostFrames = UINT64_MAX);

    void Save() override;
};
