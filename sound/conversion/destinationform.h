// A held sample (at most 16-bit stereo) made what its destination holds:
// the data as they are where the destination holds them, else narrowed by
// the rule every conversion follows (channels averaged, each value rounded),
// with the dither and normalising the options ask for.
#pragma once

#include <memory>
#include <string>

#include "sound/narrowing/narrow.h"
#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

// `widest` is what the destination holds (TLoadPurpose::ConversionTo's), its
// options those of the run; `description` follows the data.
std::unique_ptr<TBigBuffer> InDestinationForm(std::unique_ptr<TBigBuffer> data,
                                              TSampleDescription& description, TNarrowTarget widest,
                                              const std::string& name);
