/*
 * Maps each wave output error number to a fixed English sentence through a single switch, keeping
 * no state and calling nothing in the audio system.
 */
#include "waveerrors.h"

std::string WaveOutErrorText(std::uint16_t error) {
    switch (error) {
        case kWaveOk: return "The command completed without an error.";
        case kWaveFailed: return "The sound system reported an error.";
        case kWaveNoDevice: return "No sound output device is available.";
        case kWaveBadFormat: return "The sound output device cannot play this format.";
        case kWaveUnprepared: return "The sound block was not prepared.";
        case kWaveStillPlaying: return "The sound block is still playing.";
        case kWaveInvalidHandle: return "The sound output device is not open.";
        case kWaveInvalidParam: return "The sound block is not valid.";
        case kWaveStalled: return "The sound output device stopped taking data.";
        // Reached by numbers outside TWaveError, since the parameter is a plain 16-bit integer: 9
        // gives "Unknown sound output error 9."
        default: return "Unknown sound output error " + std::to_string(error) + ".";
    }
}
