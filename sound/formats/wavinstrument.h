// What makes a WAV file an instrument, in the chunks trackers and samplers
// read and write beside "fmt " and "data":
//
// - "smpl": loop points. Its loops name their last frame (an inclusive end);
//   ours name the frame after it, as ScreamTracker does. A sample with a
//   sustain loop and a loop holds two, the sustain loop first, as OpenMPT and
//   Schism Tracker write and read them; the type says forward (0), ping-pong
//   (1) or backward (2). A sustain loop alone is one loop whose sampler data
//   are the four bytes "sust", so that this program reads it back as a
//   sustain loop and any other reader as the loop.
// - "inst": the gain in whole dB.
// - "xtra": the tracker chunk that OpenMPT and Schism Tracker keep, with the
//   default volume on a scale of 0 to 256 (four times ours).
// - "LIST" of type "INFO" with an "INAM": the sample's name.
//
// The reading side takes each chunk's body as the walk found it; a chunk cut
// short gives what it holds and no more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/sample/sampledescription.h"

struct TWaveInstrument {
    std::optional<TSampleLoop> loop;         // "smpl": the loop
    std::optional<TSampleLoop> sustainLoop;  // and the sustain loop
    std::optional<std::int8_t> gain;         // "inst"
    std::optional<std::uint8_t> volume;      // "xtra", on our scale of 0 to 64
    std::string name;                        // "INAM"; empty when there is none

    // Takes the `size` bytes of a "smpl", "inst", "xtra" or "LIST" chunk's
    // body (or as much of it as was read); other ids are passed over.
    void Take(const char (&id)[5], const std::uint8_t* body, std::size_t size);
    // The volume a .smp gets: the "xtra" volume where there is one, else the
    // "inst" gain turned back into a volume, else full volume.
    std::uint8_t Volume() const;
};

// True for the ids TWaveInstrument::Take reads.
bool IsInstrumentChunk(const std::uint8_t* id);
// The chunks (headers, bodies and pad bytes) that carry what a WAV file can
// hold of `description` beyond its sound: "smpl" for the loops, "inst" and
// "xtra" for a volume below 64, "LIST" for a name. Empty for a plain sample.
std::vector<std::uint8_t> InstrumentChunks(const TSampleDescription& description);

// The volume on our scale for a gain in dB, and back: 64 is 0 dB, and 0 is
// -64 dB (the lowest gain the chunk's byte is taken to mean).
std::uint8_t VolumeOfGain(int gain);
std::int8_t GainOfVolume(std::uint8_t volume);
