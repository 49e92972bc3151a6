// The samples of a tracker module, as this library holds samples: for each a
// TSampleDescription and, when asked for, its data in a TBigBuffer.
//
// A module is opened once. Opening reads the module's own account of itself
// and of every sample (the listing) and checks it against what the file
// holds; the data of a sample are read only when ReadData asks for them, so
// that a listing reads no sample data and an extraction holds one sample at a
// time.
//
// S3M, MOD, IT and XM are read by our own readers straight from the file
// (s3m.h, mod.h, it.h, xm.h); every other format that libxmp knows goes
// through libxmp (xmpmodule.h), which is opened the first time such a module
// is met.
// Which reader opens a file is the table's business (modulereaders.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampledescription.h"

// One sample slot of a module.
struct TModuleSample {
    // Its place in the module's sample list, from 1: the instrument of an
    // S3M, the sample of a MOD or an IT, an XM's samples counted over its
    // instruments in order, libxmp's sample index + 1 for the others.
    // Empty slots keep their numbers, so the numbers of the others never move.
    unsigned number = 0;
    // rate: what the sample plays at as the tracker's middle C (the C2 speed
    // of an S3M, the finetune's rate for a MOD, C-4 of an XM, C-5 of an IT);
    // channels and bits: the data as the module stores them; loop: begin and
    // exclusive end in frames, within `frames`, and the kind the tracker
    // plays; volume: 0 to 64; name: as the module holds it, up to its first
    // zero byte (the slot's name even when the slot is empty).
    TSampleDescription description;
    // The frames the module holds of the sample; 0 for an empty slot, and for
    // one that was skipped (then `damage` says why).
    std::uint64_t frames = 0;
    // The name of the first instrument that plays the sample, where the
    // module has instruments of their own (IT, XM); empty otherwise.
    std::string instrumentName;
    // What the file lacks of this sample, one sentence each, the sample named:
    // "sample 3 cut to 1200 of 5000 frames: the file ends".
    std::vector<std::string> damage;
    // What the module holds of this sample that the description cannot
    // carry, or that the reader leaves out, one sentence each.
    std::vector<std::string> remarks;

    bool IsEmpty() const { return frames == 0; }
    // The bytes ReadData gives: frames times the bytes of one frame.
    std::uint64_t DataBytes() const { return frames * description.BytesPerFrame(); }
};

// What a module says of itself and of its samples; no sample data.
struct TModuleListing {
    std::string format;  // "S3M (ScreamTracker 3)", "MOD (M.K., 4 channels)", libxmp's name
    std::string title;   // the song's name, up to its first zero byte
    std::vector<TModuleSample> samples;  // every slot in number order, the empty ones too
    // What the file lacks of the module as a whole (a cut sample table, a cut
    // pattern area); each sample's own damage is with the sample.
    std::vector<std::string> damage;

    // True when the module or any of its samples is damaged.
    bool IsDamaged() const;
};

class TModule {
public:
    virtual ~TModule() = default;
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    const TModuleListing& Listing() const { return listing; }
    const std::string& Path() const { return path; }

    // The data of Listing().samples[index] in the buffer's conventions (8-bit
    // unsigned, 16-bit signed little-endian, frames interleaved), DataBytes()
    // bytes of them. Null for an empty sample, and for one whose read failed
    // (the file shrank, an I/O error), which `outcome` then says with code 1.
    std::unique_ptr<TBigBuffer> ReadData(std::size_t index, TSoundOutcome& outcome);

    // A module whose listing is kept for later (an extraction's plan) lets go
    // of its file meanwhile: true when ReopenFile can take it up again, false
    // for a module that cannot (libxmp's, which is loaded anew).
    virtual bool CloseFile() { return false; }
    // Opens the file again: true when it is the very file the listing was
    // read from, unchanged (the same file, length and times); false, the
    // file closed, when it cannot be opened or has changed.
    virtual bool ReopenFile() { return false; }

protected:
    explicit TModule(std::string path) : path(std::move(path)) {}
    // The data of a non-empty sample; may throw TXFile.
    virtual std::unique_ptr<TBigBuffer> LoadData(std::size_t index) = 0;

    TModuleListing listing;

private:
    std::string path;
};
