#include "convert.h"

// Every conversion shares the source's buffer instead of copying it. The
// sign change for .sam happens in TSAMFile; a source that is wider than its
// destination holds was narrowed by its load, which was told what it was for.

void ConvertSample(TSampleFile& source, TSampleFile& destination) {
    // Counted before the destination takes the pointer: each file object then has its own share to
    // release, and neither deletes the buffer under the other. If AddRef throws at 255 owners, the
    // destination has not been touched yet.
    source.buffer->AddRef();
    destination.SetData(source.buffer, source.description);
    destination.Save();
}

namespace {

// The rate goes into the source's own description, so it stays there after the call; it must be
// set before ConvertSample passes that description on.
void ConvertSAM(TSAMFile& source, TSampleFile& destination, std::uint16_t rate) {
    source.description.rate = rate;
    ConvertSample(source, destination);
}

}  // namespace

void ConvertSAMToWAV(TSAMFile& source, TWAVFile& destination, std::uint16_t rate) {
    ConvertSAM(source, destination, rate);
}

void ConvertSMPToWAV(TSMPFile& source, TWAVFile& destination) {
    ConvertSample(source, destination);
}

void ConvertSAMToSMP(TSAMFile& source, TSMPFile& destination, std::uint16_t rate) {
    ConvertSAM(source, destination, rate);
}

void ConvertWAVToSMP(TWAVFile& source, TSMPFile& destination) {
    ConvertSample(source, destination);
}

void ConvertWAVToSAM(TWAVFile& source, TSAMFile& destination) {
    ConvertSample(source, destination);
}

void ConvertSMPToSAM(TSMPFile& source, TSAMFile& destination) {
    ConvertSample(source, destination);
}
