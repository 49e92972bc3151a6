#include "convert.h"

// Every conversion shares the source's buffer instead of copying it: the
// destination becomes one more owner, receives the format data its type can
// hold, and writes its file. The sign change for .sam happens in TSAMFile;
// a WAV or .smp source that is not 8-bit mono was narrowed by its load.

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
    // The header's C2 speed is 32 bits wide: a 96000 Hz sound stays 96000.
    destination.SetData(source.buffer, source.format.nSamplesPerSec);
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
