// The metadata of a FLAC stream, found by one walk over its blocks: the
// sound's form from STREAMINFO, and the instrument from where trackers keep
// it: APPLICATION blocks of id "riff", each holding one RIFF chunk ("smpl",
// "xtra", "LIST"/"INFO"/"INAM", read as a WAV's), and, without such a block,
// the Vorbis comments LOOPSTART and LOOPLENGTH (frames) and TITLE. The
// frames themselves are libsndfile's to decode: it is shown the stream as
// STREAMINFO and the frames alone (FlacDecoderView), so that metadata it
// would refuse (a block that lies about its size, comments cut short) or an
// ID3 tag in front never keep the sound from being read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/wavinstrument.h"
#include "sound/sample/sampledescription.h"

struct TFlacLayout {
    std::uint64_t streamOffset = 0;  // "fLaC", after any ID3v2 tag
    std::uint32_t rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::uint64_t totalFrames = 0;              // STREAMINFO's count; 0 when unknown
    std::array<std::uint8_t, 34> streamInfo{};  // the block's body
    std::uint64_t framesOffset = 0;             // the first frame

    bool hasRiffChunks = false;
    TWaveInstrument instrument;  // from the "riff" blocks
    // From the Vorbis comments: the vendor string (the writer's name), the title.
    std::string vendor;
    std::string title;
    std::optional<std::uint32_t> loopStart;
    std::optional<std::uint32_t> loopLength;

    // Things the walk found wrong and passed over, in words for the user.
    std::vector<std::string> notes;

    // The loop the riff blocks give, else the comments', cut to `frames`.
    std::optional<TSampleLoop> Loop(std::uint64_t frames) const;
    // The sustain loop, which only a riff block's "smpl" gives.
    std::optional<TSampleLoop> SustainLoop(std::uint64_t frames) const {
        return LoopWithin(instrument.sustainLoop, frames);
    }
    std::uint8_t Volume() const { return instrument.Volume(); }
    std::string Name() const { return !instrument.name.empty() ? instrument.name : title; }
};

// Walks the metadata of `file`; throws TXFile code 8 when it is no FLAC
// stream with a STREAMINFO block.
TFlacLayout ReadFlacLayout(TInputFile& file, const std::string& name);

// What libsndfile is shown of the stream: "fLaC", the STREAMINFO block,
// then the file's frames.
TDecoderView FlacDecoderView(const TFlacLayout& layout, std::uint64_t fileLength);

// True when a file's first bytes, `head`, begin a FLAC stream (or an ID3v2
// tag, which a FLAC file may carry before it).
bool IsFlacHead(const std::uint8_t* head, std::size_t size);
// The size of an ID3v2 tag at the start of `head`, 0 when there is none.
std::uint64_t Id3TagSize(const std::uint8_t* head, std::size_t size);
