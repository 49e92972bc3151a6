// The conversions. Each makes the destination one more owner of the
// source's buffer, hands it the source's description and saves it; the
// destination writes what its format can hold of it. No sample byte is
// copied. The source must be valid; the destination fresh, with its name
// (and, for .smp, its sample name) set. A failed save is reported by the
// destination and leaves the source untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/formats/filetype.h"
#include "sound/formats/sam.h"
#include "sound/formats/smp.h"
#include "sound/formats/wav.h"

// Any source into any destination.
void ConvertSample(TSampleFile& source, TSampleFile& destination);

// What a file of `destination`'s type cannot hold of `held` (as its row of
// the format table says) and drops or changes, in words for the user
// ('dropped the volume 40 and the name "Lead": a .sam file holds no loop,
// volume or name'); empty when it holds everything.
std::vector<std::string> ConversionNotes(const TSampleDescription& held, FileType destination);

// The six pairs. A .sam file does not know its rate: the `rate` given here
// stands for it.
void ConvertSAMToWAV(TSAMFile& source, TWAVFile& destination, std::uint16_t rate);
void ConvertSMPToWAV(TSMPFile& source, TWAVFile& destination);
void ConvertSAMToSMP(TSAMFile& source, TSMPFile& destination, std::uint16_t rate);
void ConvertWAVToSMP(TWAVFile& source, TSMPFile& destination);
void ConvertWAVToSAM(TWAVFile& source, TSAMFile& destination);
void ConvertSMPToSAM(TSMPFile& source, TSAMFile& destination);
