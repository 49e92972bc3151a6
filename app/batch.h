// The Convert run, free of the window toolkit so that the window and the
// command line share it: the file search, the source path of each match, the
// destination name, the conversion matrix and the per-file sequence.
// Failures are reported by the sound library's installed reporters; the run
// goes on with the next match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "filetype.h"

struct TConvertRequest {
    std::string sourcePattern;
    std::uint8_t sourceType = kTypeWav;
    std::uint16_t rate = 11025;
    std::string destinationPattern;
    std::uint8_t destinationType = kTypeSmp;
};

struct TFileOutcome {
    // kSourceFailed: not opened, not of its type, or a headerless .smp that
    // was declined. kPassedOver: equal types or a type index outside 0..2;
    // nothing was read or written.
    enum Result { kConverted, kSourceFailed, kWriteFailed, kPassedOver };
    std::string sourcePath;
    std::string destinationPath;
    Result result = kPassedOver;
};

struct TConvertTotals {
    unsigned matched = 0;
    unsigned converted = 0;
    unsigned failed = 0;  // sources that did not load and destinations not written
};

// Called once for each match, after it was handled.
using TConvertObserver = std::function<void(const TFileOutcome&)>;

TConvertTotals RunBatchConversion(const TConvertRequest& request,
                                  const TConvertObserver& observer = {});

// The source path of a match: the pattern with what follows its last `\` or
// `/` replaced by the found name, or the found name alone. A `\` in the
// directory part is written as `/`, as the search read it.
std::string SourcePathOf(const std::string& sourcePattern, const std::string& foundName);

// The rate box's text as an unsigned number: 0 to 65535, anything else 0.
std::uint16_t ReadRateText(const std::string& text);
