// The chunk layout of an AIFF or AIFF-C file: its "COMM" record, where its
// sound stands in "SSND", and what its "MARK", "INST" and "NAME" chunks say
// of the instrument, found by one walk over the chunks. Knows nothing of how
// the sound is decoded.
//
// Everything in the family is big-endian. The chunks may come in any order
// ("SSND" before "COMM" is allowed), so the walk notes where each stands and
// the layout is put together afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/sampledescription.h"

// How the sound of "SSND" is coded, from the AIFF-C compression type (plain
// AIFF is big-endian PCM).
enum class TAiffCoding : std::uint8_t {
    kBigEndian,     // "NONE", "twos", "in24", "in32": signed PCM
    kLittleEndian,  // "sowt", "23ni": signed PCM
    kUnsigned8,     // "raw ": unsigned 8-bit PCM
    kFloat,         // "fl32", "fl64": IEEE float, big-endian
    kCodec,         // µ-law, A-law, IMA ADPCM and the like: libsndfile's
};

// One loop of "INST": how it plays and the ids of its two markers.
struct TAiffLoop {
    std::uint16_t playMode = 0;  // 0 none, 1 forward, 2 forward and back
    std::uint16_t beginMarker = 0;
    std::uint16_t endMarker = 0;
};

struct TAiffLayout {
    bool compressedForm = false;                // FORM type "AIFC"
    std::array<std::uint8_t, 4> compression{};  // "NONE" for plain AIFF
    TAiffCoding coding = TAiffCoding::kBigEndian;

    std::uint16_t channels = 0;
    std::uint32_t declaredFrames = 0;  // "COMM"'s count
    std::uint16_t bits = 0;            // "COMM"'s sample size
    double rate = 0;                   // as the 80-bit field says it
    std::uint32_t wholeRate = 0;       // rounded to a whole number, at least 1
    std::uint64_t commOffset = 0;      // the "COMM" chunk's body
    std::uint32_t commSize = 0;

    std::uint64_t dataOffset = 0;    // the first byte of sound in "SSND"
    std::uint32_t declaredSize = 0;  // the bytes of sound as "SSND"'s size gives them
    std::uint32_t dataSize = 0;      // cut to what the file holds

    // The markers' ids and positions, a position being the frame it stands
    // before; the first few of them.
    struct TMarker {
        std::uint16_t id;
        std::uint32_t position;
    };
    std::vector<TMarker> markers;
    std::optional<std::int16_t> gain;  // "INST", in dB
    TAiffLoop sustainLoop;
    TAiffLoop releaseLoop;
    std::string name;  // "NAME"

    // Things the walk found wrong and passed over, in words for the user.
    std::vector<std::string> notes;

    // The bytes one sample takes in the file for the PCM codings.
    unsigned BytesPerSample() const;
    // The frames a load takes: "COMM"'s count, cut to the whole frames
    // "SSND" holds (for the PCM and float codings).
    std::uint64_t Frames() const;
    // The position of the marker `id`; none when no marker has it.
    std::optional<std::uint32_t> MarkerPosition(std::uint16_t id) const;
    // The loops a sample gets from "INST", cut to `frames`: the release
    // loop as the loop and the sustain loop as such, or, without a release
    // loop, the sustain loop as the loop (the one a tracker plays for ever).
    // A loop whose markers are missing is none, and a note says so.
    struct TLoops {
        std::optional<TSampleLoop> loop;
        std::optional<TSampleLoop> sustainLoop;
    };
    TLoops Loops(std::uint64_t frames, std::vector<std::string>* notes) const;
};

// Walks the chunks of `file` from its start; throws TXFile code 8 when it is
// no AIFF or AIFF-C file with a "COMM" chunk (and "SSND", for a sound of any
// frames), or its rate is no rate, code 5 for a coding nothing reads.
TAiffLayout ReadAiffLayout(TInputFile& file, const std::string& name);

// True when the first 12 bytes of a file, `head`, begin an AIFF or AIFF-C
// file.
bool IsAiffHead(const std::uint8_t* head, std::size_t size);
