// Playback: TWaveOut owns one open output device and plays a TBigBuffer on it
// as a queue of blocks, one block per segment, returning when the last block
// has been played. The file classes' Play operations (defined with it) open a
// device with their data's format, play and close it again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "buffer.h"
#include "platform/pcmformat.h"

struct TWaveDevice;

class TWaveOut {
public:
    // Opens the system's first output device for `format`. A refusal is
    // reported as code 201 through the error reporter; `handle` is then null
    // and the object plays nothing.
    explicit TWaveOut(const TPCMWaveFormat& format);
    ~TWaveOut();
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;

    // Queues every segment as one block before waiting, so the sound has no
    // gaps at the seams; returns when the last accepted block has played.
    void PlayBuffer(TBigBuffer& buffer);

    TWaveDevice* handle = nullptr;
};

// Shows a block failure during playback ("AAAAAAAHPrepare!" or
// "AAAAAAAHWrite!" with the device's text). These do not go through the error
// reporter. The default writes to standard error; the window layer installs
// its message boxes. An empty reporter puts the default back.
using TBlockFailureReporter =
    std::function<void(const std::string& caption, const std::string& text)>;
void SetBlockFailureReporter(TBlockFailureReporter reporter);
