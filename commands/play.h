// The Play run, free of the window toolkit: loads one file as the given type
// and plays it. The path is used as it stands (no wildcard is expanded); the
// rate is for .sam data and .smp files without header.
#pragma once

#include <cstdint>
#include <string>

class TPlayWait;

struct TPlayOutcome {
    // kFailed: nothing was played (no type selected, or a failure that was
    // already reported), or the device failed on the way (reported too).
    enum Result { kPlayed, kStopped, kFailed };
    Result result = kFailed;
    std::uint32_t rate = 0;  // frames a second of what was played
    double seconds = 0;      // its whole length
};

// `wait` runs while the sound plays (null: sleep until it has ended); the
// sound it is handed knows its rate and length.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate,
                            TPlayWait* wait = nullptr);
