// What the sample-file classes share: the file's path, the sample's
// description, one share of its buffer, the `valid` flag and the outcome of
// the last load or save.
//
// A load (each class's constructor from a file name) fills the description
// from its file; Save writes the description as far as the class's format can
// hold it; a conversion hands the buffer and the description from one object
// to the other (convert.h). Load and Save catch their own failures, keep them
// in `outcome` and leave `valid` 0 after one; they report nothing, so a load
// is quiet unless its caller shows the outcome (ReportOutcome, errors.h).
#pragma once

#include <cstdint>
#include <string>

#include "sound/sample/buffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampledescription.h"

class TWaveOut;
class TPlayWait;
enum class TPlayEnd;

class TSampleFile {
public:
    virtual ~TSampleFile();
    TSampleFile(const TSampleFile&) = delete;
    TSampleFile& operator=(const TSampleFile&) = delete;

    void SetName(const std::string& newName);
    // Takes a buffer already counted for this object (AddRef) and what it
    // holds. The name stays this object's own when `newDescription` has none.
    void SetData(TBigBuffer* data, const TSampleDescription& newDescription);
    // Writes the whole file `name` anew.
    virtual void Save() = 0;

    // Plays the data as the description says: through `device`, which keeps
    // the format it was opened with, or through a device of its own; `wait`
    // runs while the sound plays. Nothing to play opens nothing and counts as
    // played.
    TPlayEnd Play(TPlayWait& wait, TWaveOut* device = nullptr);
    // The same, sleeping until the sound has ended.
    TPlayEnd Play(TWaveOut* device = nullptr);

    // The length of the sound in seconds; 0 without a rate.
    double Seconds() const;

    std::string name;
    TSampleDescription description;
    TBigBuffer* buffer = nullptr;
    std::uint16_t valid = 1;
    // What the last Load or Save did; its failure is set exactly when
    // `valid` is 0.
    TSoundOutcome outcome;

    // What a Load or Save (or the load around it) does with the failure it
    // caught: `valid` 0 and the failure in the outcome.
    void Fail(const TXFile& failure);

protected:
    TSampleFile() = default;
    explicit TSampleFile(const std::string& fileName) : name(fileName) {}
};
