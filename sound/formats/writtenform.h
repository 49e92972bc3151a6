// Whether a file is already what its format's writer makes of its sample,
// so that a conversion to its own type has nothing to change (the rows'
// writtenForm, formattable.h). A file that is not (a 24-bit or float WAV,
// one with chunks the writer does not write, a 16-bit .smp for a
// conversion that keeps 8-bit mono, a SampleVision .smp) is converted to
// that form. The checks read headers only. What the destination's name puts
// in a header (a .smp's or .its's DOS file name) is not part of the form.
#pragma once

#include <string>

// `keepFormat`: the conversion keeps 16 bits and stereo where the format's
// row keeps them only with --keep-format (.smp, 8SVX).
bool WavInWrittenForm(const std::string& path, bool keepFormat);
bool SmpInWrittenForm(const std::string& path, bool keepFormat);
bool AiffInWrittenForm(const std::string& path, bool keepFormat);
bool FlacInWrittenForm(const std::string& path, bool keepFormat);
bool SvxInWrittenForm(const std::string& path, bool keepFormat);
bool ItsInWrittenForm(const std::string& path, bool keepFormat);
