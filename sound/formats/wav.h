// RIFF WAVE files (.wav): the PCM format record and the sample data.
//
// Load reads any RIFF WAVE file with a "fmt " chunk of at least 16 bytes before
// its "data" chunk, skipping other chunks. 8-bit mono PCM is taken byte for
// byte; every other kind is decoded (wavedecoder.h) into the form the load
// is for, and the description then says what the buffer holds. Save writes
// the canonical 44-byte header, the data and a pad byte after odd data. Failures
// are kept in the outcome and leave `valid` 0 (codes 1, 2 and 5 for Load, 4
// for Save).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/formats/samplefile.h"
#include "sound/formats/waveformat.h"
#include "sound/formats/wavelayout.h"
#include "sound/formats/wavinstrument.h"
#include "sound/narrowing/narrow.h"

// True when a load whose data may be at most `widest` takes this kind as it
// stands in the file: PCM of 8 or 16 bits that `widest` holds. With 8-bit
// mono that is the one kind a conversion carries byte for byte; with 16-bit
// stereo, what the sound device plays.
bool HeldAsItStands(const TPCMWaveFormat& format, TNarrowTarget widest);

// The sound of `layout` in a new buffer, as a load for `widest` holds it
// (HeldAsItStands: a view of the file, which the buffer takes; else decoded
// and narrowed), from its start and at most `mostFrames` frames of it;
// `description` gets the rate, channels and bits of what the buffer holds,
// nothing else. Throws TXFile as a load fails.
std::unique_ptr<TBigBuffer> LoadWaveData(std::unique_ptr<TInputFile> file,
                                         const TWaveLayout& layout, const std::string& name,
                                         TNarrowTarget widest, TSampleDescription& description,
                                         std::uint64_t mostFrames = UINT64_MAX);

// The rates a WAV file is written with: those that the common readers
// (libsndfile, which keeps a rate in a signed int, and sox, which refuses 0)
// open. Outside them a save fails and writes nothing; a .smp holds any.
inline constexpr std::uint32_t kLowestWaveRate = 1;
inline constexpr std::uint32_t kHighestWaveRate = 2147483647;

class TWAVFile : public TSampleFile {
public:
    TWAVFile() = default;
    // Load: constructs the object from the file `fileName`. Data that
    // `widest` holds are taken as they stand; any other kind is decoded and
    // narrowed to `widest`'s bits and at most its channels.
    explicit TWAVFile(const std::string& fileName, TNarrowTarget widest = kNarrowMono8,
                      std::uint64_t mostFrames = UINT64_MAX);

    using TSampleFile::SetData;
    // Takes a buffer already counted for this object (AddRef) and the PCM
    // format of its data.
    void SetData(TBigBuffer* data, const TPCMWaveFormat& format);
    // The PCM format record of the data, as Save writes it.
    TPCMWaveFormat Format() const { return TPCMWaveFormat::Of(description); }

    // Writes the canonical 44-byte header for the description's PCM format,
    // the data and a pad byte after odd data. A rate outside the ones above
    // fails with code 4 before anything is written.
    void Save() override;
};
