// Impulse Tracker samples (.its): the 80-byte sample header of an IT module
// ("IMPS", read by itsample.h, the same unit the IT module reader uses),
// then the data it points to: 8- or 16-bit, mono or stereo (the left
// channel's samples, then the right's), plain, delta-coded, big-endian, IT
// 2.14 or 2.15 compressed, or ModPlug's ADPCM4; the loop and the sustain
// loop with their kinds, the C5 speed as the rate, the default volume, the
// name.
//
// Load takes what the load's form holds as it stands and narrows the rest.
// Save writes the header (global volume full, the volume as the default
// volume, the name cut to 25 characters) and the data uncompressed, signed,
// little-endian. Failures are the object's outcome and leave `valid` 0
// (codes 1, 5 and 8 for Load, 4 for Save).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/itsample.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

// The longest name the header holds: its field of 26 ends in a zero byte.
inline constexpr std::size_t kITSNameLength = 25;

// True when a file's first bytes, `head`, begin an IT sample header.
bool IsITSHead(const std::uint8_t* head, std::size_t size);

// What an .its file's header says of its sample, and the frames a load
// takes: those its data hold whole (measured by their blocks when they are
// compressed).
struct TItsLayout {
    TITSampleHeader header;
    TStoredForm form;
    std::uint64_t frames = 0;
    // Things the reading found wrong or leaves behind, in words for the user.
    std::vector<std::string> notes;
};

// Reads the header of `file` and measures its data; throws TXFile code 8 for
// a file without the "IMPS" header, code 1 when it cannot be read.
TItsLayout ReadItsLayout(TInputFile& file, const std::string& name);

// The sample of `layout` in a new buffer that is a view of `file` (which it
// keeps), as a load for `widest` holds it, at most `mostFrames` frames from its
// start; `description` gets the header's (DescribeITSample) with what the
// buffer holds. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadItsData(std::unique_ptr<TInputFile> file, const TItsLayout& layout,
                                        const std::string& name, TNarrowTarget widest,
                                        TSampleDescription& description,
                                        std::uint64_t mostFrames = UINT64_MAX);

// The header Save writes for `frames` frames of `held` into a file at `path`
// (whose name gives the DOS file name).
std::array<std::uint8_t, kITSampleHeaderSize> ItsFileHeader(const std::string& path,
                                                            const TSampleDescription& held,
                                                            std::uint32_t frames);

class TITSFile : public TSampleFile {
public:
    TITSFile() = default;
    explicit TITSFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8,
                      std::uint64_t mostFrames = UINT64_MAX);

    void Save() override;
};
