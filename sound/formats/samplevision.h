// Turtle Beach SampleVision files (.smp, the same extension as ScreamTracker
// 3's): a 116-byte header beginning "SOUND SAMPLE DATA " with the version,
// a comment, the sample's name (30 characters, padded with spaces) and the
// count of samples; the samples, 16-bit signed little-endian mono; then a
// trailer of eight loops (start, end, type: 0 off, 1 forward, 2 forward and
// back), eight markers, the MIDI unity note and the rate.
//
// Read only: a conversion to .smp writes ScreamTracker 3. The first loop
// that plays is the loop, its end the frame after it, as sox writes it. A
// file cut before its trailer loads what it holds at the rate given, with
// a note. Failures are kept in the outcome and leave `valid` 0 (codes 1 and
// 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/samplefile.h"
#include "sound/narrowing/narrow.h"

inline constexpr std::size_t kSampleVisionHeaderSize = 116;

// True when a file's first bytes, `head`, are a SampleVision header.
bool IsSampleVisionHead(const std::uint8_t* head, std::size_t size);

// What a SampleVision file says of its sample.
struct TSampleVisionLayout {
    std::string name;
    std::uint32_t count = 0;   // the samples the header counts
    std::uint64_t frames = 0;  // those the file holds
    std::uint32_t rate = 0;    // the trailer's, else the rate given
    std::optional<TSampleLoop> loop;
    std::vector<std::string> notes;
};

// Reads the header and trailer of `file`; `rate` stands for the rate of a
// file cut before its trailer. Throws TXFile code 8 for a file without the
// header, code 1 when it cannot be read.
TSampleVisionLayout ReadSampleVisionLayout(TInputFile& file, const std::string& name,
                                           std::uint32_t rate);
// The samples in a new buffer that is a view of `file` (which it keeps),
// 16-bit or narrowed to `widest`, at most `mostFrames` of them;
// `description` gets the rate, channels and bits.
std::unique_ptr<TBigBuffer> LoadSampleVisionData(std::unique_ptr<TInputFile> file,
                                                 const TSampleVisionLayout& layout,
                                                 const std::string& name, TNarrowTarget widest,
                                                 TSampleDescription& description,
                                                 std::uint64_t mostFrames = UINT64_MAX);

class TSampleVisionFile : public TSampleFile {
public:
    // Load; `rate` stands for the rate of a file cut before its trailer.
    TSampleVisionFile(const std::string& fileName, std::uint32_t rate,
                      TNarrowTarget widest = kNarrowMono8, std::uint64_t mostFrames = UINT64_MAX);

    // Nothing is written in this format: Save refuses with code 4.
    void Save() override;
};
