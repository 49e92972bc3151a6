// Error numbers of the wave output layer (platform/waveout.h) and their texts.
// Kept apart from the device code so that the sound library's core can word a
// device failure without linking the audio system.
#pragma once

#include <cstdint>
#include <string>

enum TWaveError : std::uint16_t {
    kWaveOk = 0,
    kWaveFailed = 1,         // the audio system failed for a reason of its own
    kWaveNoDevice = 2,       // no output device could be opened
    kWaveBadFormat = 3,      // the device cannot play this format
    kWaveUnprepared = 4,     // a block was written without being prepared
    kWaveStillPlaying = 5,   // a block is still queued or playing
    kWaveInvalidHandle = 6,  // no open device behind the handle
    kWaveInvalidParam = 7,   // a block without data or with a bad length
    kWaveStalled = 8,        // the device stopped taking data in the middle of a sound
};

// The text for an error number; unknown numbers get a text that names them.
std::string WaveOutErrorText(std::uint16_t error);
