/*
 * Keeps a sample's buffer share, description and failure state; the destructor releases whatever
 * `buffer` still points to, so code that takes the share must null it.
 */
#include "sound/formats/samplefile.h"

TSampleFile::~TSampleFile() { ReleaseBuffer(buffer); }

void TSampleFile::Fail(const TXFile& failure) {
    valid = 0;
    outcome.failure = failure;
}

void TSampleFile::SetName(const std::string& newName) { name = newName; }

void TSampleFile::SetData(TBigBuffer* data, const TSampleDescription& newDescription) {
    buffer = data;
    // Moved out first, since the assignment below overwrites the whole description, name included.
    std::string ownName = std::move(description.name);
    description = newDescription;
    if (description.name.empty()) description.name = std::move(ownName);
}

double TSampleFile::Seconds() const {
    return SecondsOf(buffer != nullptr ? buffer->Size() : 0, description.BytesPerFrame(),
                     description.rate);
}
