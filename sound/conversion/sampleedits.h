// Edits of a sample on its way to a destination: a loop set or removed, the
// volume, the name or the rate set, the data resampled to another rate, one
// channel of a stereo sample taken (or both mixed), a range of frames kept.
// Each ends in the sample description (and the data where they change), so
// that every destination writes what it holds of the result.
//
// The edits act on a sample as a load holds it (8 or 16 bits, one or two
// channels, the buffer's conventions), before it is narrowed to what its
// destination holds, in this order: the range, the channel, the loop, the
// volume and name, the rate, the resampling. Points are frames of the sample
// as the edit before left it, or seconds at its own rate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/sample/buffer.h"
#include "sound/sample/sampledescription.h"

enum class TChannelPick : std::uint8_t { kLeft, kRight, kMix };

// A place in a sample: a frame, or a time in seconds.
struct TSamplePoint {
    double value = 0;
    bool seconds = false;

    // The frame it names in a sample at `rate` (seconds rounded to the
    // nearest frame).
    std::uint64_t Frame(std::uint32_t rate) const;
    // As the user wrote it: "400" or "1.5s".
    std::string Text() const;
};

// From `begin` up to, not including, `end`; an end not given is the end of
// the sample.
struct TSampleRange {
    TSamplePoint begin = {};
    std::optional<TSamplePoint> end = {};
};

struct TSampleEdits {
    std::optional<TSampleRange> trim = {};       // --trim: the frames kept
    std::optional<TChannelPick> channel = {};    // --channel, for a stereo sample
    std::optional<TSampleRange> loop = {};       // --loop: a forward loop
    bool removeLoop = false;                     // --loop none
    std::optional<std::uint8_t> volume = {};     // --volume, 0 to 64
    std::optional<std::string> name = {};        // --name
    std::optional<std::uint32_t> retune = {};    // --retune: the rate, samples untouched
    std::optional<std::uint32_t> resample = {};  // --resample: the samples made at this rate

    // The loop in place of the sample's own: `frames` (begin and the frame
    // after the end), or none at all; what the window's strip sets.
    void ReplaceLoop(const std::optional<TSampleLoop>& frames);

    bool Any() const;
    // The trim, the channel and the resampling change the data: the sample is
    // held wide (16 bits, two channels) for them and narrowed after.
    bool ChangesData() const;
};

// How the edits turned out, for -v: what they did that was not asked for in
// so many words, or that the sample made of them ("--trim 0:9000 ends at the
// sample's end, frame 6000"; "the loop 100 to 500 moved to 0 to 400 by
// --trim"; "resampled 44100 -> 22050 Hz").
struct TEditResult {
    bool ok = true;
    std::string reason;  // why not, when not ok
    std::vector<std::string> notes;
    // The edited data, where they change; null where `data` stays the sample.
    // A view of `data` (editedframes.h), which holds a share of it: the edits
    // are made a piece at a time as it is read, or whole by its first walk.
    // A read may throw TXFile as `data`'s own reads do, and code 4 when
    // resampling fails on the way.
    std::unique_ptr<TBigBuffer> data;
};

// Applies `edits` to the sample held in `data` as `description` says, which
// then describes the result. `name` is the sample's file, for the messages
// of a failure. A trim that leaves no frame, and a resampling that cannot be
// done (no libsoxr, more frames than a sample holds), fail with the reason,
// and the description is then as it was.
TEditResult EditSample(TBigBuffer& data, TSampleDescription& description, const TSampleEdits& edits,
                       const std::string& name);
