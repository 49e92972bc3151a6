#include "convert.h"

// Every conversion shares the source's buffer instead of copying it: the
// destination becomes one more owner, receives the format data its type can
// hold, and writes its file. The sign change for .sam happens in TSAMFile.

void ConvertSAMToWAV(TSAMFile& source, TWAVFile& destination, std::uint16_t rate) {
    source.buffer->AddRef();
    destination.SetData(source.buffer, TPCMWaveFormat::Mono8(rate));
    destination.Save();
}

void ConvertSMPToWAV(TSMPFile& source, TWAVFile& destination) {
    source.buffer->AddRef();
    destination.SetData(source.buffer, TPCMWaveFormat::Mono8(source.c2Speed));
    destination.Save();
}

void ConvertSAMToSMP(TSAMFile& source, TSMPFile& destination, std::uint16_t rate) {
    source.buffer->AddRef();
    destination.SetData(source.buffer, rate);
    destination.Save();
}

void ConvertWAVToSMP(TWAVFile& source, TSMPFile& destination) {
    source.buffer->AddRef();
    // Only the low 16 bits of the rate fit the header's C2 speed.
    destination.SetData(source.buffer, static_cast<std::uint16_t>(source.format.nSamplesPerSec));
    destination.Save();
}

void ConvertWAVToSAM(TWAVFile& source, TSAMFile& destination) {
    source.buffer->AddRef();
    destination.buffer = source.buffer;
    destination.Save();
}

void ConvertSMPToSAM(TSMPFile& source, TSAMFile& destination) {
    source.buffer->AddRef();
    destination.buffer = source.buffer;
    destination.Save();
}
