// ScreamTracker 3 sample files (.smp): an 80-byte header marked "SCRS" at
// offset 76 (st3sample.h), then unsigned data: 8-bit mono as this program
// writes it, or, as the header's flags say, 16-bit (little-endian) and stereo
// (all left samples, then all right ones), or 8-bit mono packed as ModPlug's
// ADPCM4. A load keeps what the form it is for holds and narrows the rest
// (narrow.h); a sample packed otherwise cannot be read (code 5).
//
// A file without the marker can be loaded as raw data if the user agrees: the
// question goes to the callback the caller passes in (which remembers Always
// and Never for the rest of its run, TRememberedAnswer in errors.h). Failures
// are kept in the outcome and leave `valid` 0 (codes 1, 3 and 5 for Load, 4
// for Save).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/formats/samplefile.h"
#include "sound/formats/st3sample.h"
#include "sound/narrowing/narrow.h"

class TInputFile;

// True when the 80 bytes at `header` are a sample record: marked "SCRS", or
// "SCRI" with the type byte of a sample (1).
bool HasSMPMarker(const std::uint8_t* header);

// 16-bit .smp data come unsigned (ScreamTracker 3, and the S3M modules it
// saves) or signed (some trackers' sample writers). The files this program
// writes say which in their header (TST3SampleRecord::SignOfTag); for the
// others the data do: read with the wrong sign, a waveform jumps by half the
// range at every zero crossing, so of the two readings the one whose
// neighbouring samples differ less in total is taken; unsigned on a tie.
//
// A step between neighbours that keeps the top bit of the word is the same
// step in both readings; one that changes it is a step of d in one reading
// and 65536 - d in the other. So the signed reading is the smoother one
// exactly when the steps that change the top bit go more than half the range
// on average, read as unsigned.
class TSMPSignTest {
public:
    // The next `count` samples of `channel` (0 or 1), little-endian words as
    // the file holds them.
    void AddRun(unsigned channel, const std::uint8_t* raw, std::size_t count);
    // The next run of `channel` does not follow the last one.
    void Restart(unsigned channel);
    bool Signed() const;
    // True when the two readings are close: the rougher one's steps add up
    // to less than 5/4 of the smoother one's (or neither moves at all), so
    // that the data tell the sign only weakly.
    bool Close() const;

private:
    void Step(std::uint16_t before, std::uint16_t now);

    std::int64_t crossingExcess = 0;
    std::uint64_t unsignedTotal = 0;  // every step's distance, read as unsigned
    std::uint16_t previous[2] = {};
    bool seen[2] = {};
};

// How the sign of a file's 16-bit data was found.
struct TSignReading {
    bool isSigned = false;
    bool tagged = false;     // the header says it
    bool uncertain = false;  // the two readings are close (TSMPSignTest::Close)
};
// The sign of the first `frames` frames of a file's 16-bit data (the record
// at its start): as its header says, else by the test, over all of them or,
// when they are more than `mostBytes`, over windows spread through them that
// add up to at most that. Unsigned for 8-bit data. Throws code 1 when the
// data cannot be read.
TSignReading ReadSMPSign(TInputFile& file, const TST3SampleRecord& record, std::uint64_t frames,
                         const std::string& name, std::uint64_t mostBytes = UINT64_MAX);
// True when the file `path` opens and begins with a marked 80-byte header;
// reads the header alone. A file that cannot be opened gives false.
bool SMPFileHasHeader(const std::string& path);

// The sample of a file whose header is `record` (marked, not packed) in a
// new buffer, as a load for `widest` holds it, from its start and at most
// `mostFrames` frames of it; `description` gets the record's (the loop cut to
// the whole sample) with what the buffer holds. 16-bit data are read as
// `signedData` says, else as the sign test of the data read finds them.
// Throws TXFile as a load fails.
// Data the buffer holds as they are stay in the file, the buffer a view of it
// (buffer.h), which takes the file.
std::unique_ptr<TBigBuffer> LoadSMPSamples(std::unique_ptr<TInputFile> file,
                                           const TST3SampleRecord& record, TNarrowTarget widest,
                                           const std::string& name, TSampleDescription& description,
                                           std::uint64_t mostFrames = UINT64_MAX,
                                           std::optional<bool> signedData = std::nullopt);

class TSMPFile : public TSampleFile {
public:
    TSMPFile() = default;
    // Load; `rate` is the C2 speed of a file without header, which says
    // nothing else of its sample, and `ask` is asked whether such a file is
    // loaded (empty: it is not). Data that `widest` holds are kept; wider
    // data are narrowed to it. 16-bit data are read as `signedData` says
    // when given, else as ReadSMPSign finds them.
    TSMPFile(const std::string& fileName, std::uint16_t rate, TNarrowTarget widest = kNarrowMono8,
             std::optional<bool> signedData = std::nullopt, const TQuestionReporter& ask = {},
             std::uint64_t mostFrames = UINT64_MAX);

    // Takes the last component of a path: the name a tracker shows.
    void SetSampleName(const std::string& newSampleName);
    // The header's DOS file name field (at most 12 characters), in place of
    // the one made of the file's name (DosNameField).
    void SetDosName(const std::string& field) { dosName = field; }
    using TSampleFile::SetData;
    // Takes a buffer of 8-bit mono data already counted for this object
    // (AddRef) and its C2 speed.
    void SetData(TBigBuffer* data, std::uint32_t speed);
    // Writes the header, with the sign of 16-bit data in it, and the data.
    void Save() override;

private:
    std::optional<std::string> dosName;
};
