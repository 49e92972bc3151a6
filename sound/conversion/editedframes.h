// The edits that change a sample's data, as views of it: each reads the
// frames of the sample before it a piece at a time and hands out the edited
// frames in order, so that a sample of any length is edited in the memory of
// a few pieces and the filter's state. Frames come and go as a buffer holds
// them (8-bit unsigned or 16-bit signed, one or two channels interleaved).
// The bytes are those the edit gives the whole sample in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/resampling/rateconverter.h"
#include "sound/sample/buffer.h"

// What is kept of a sample's channels.
enum class TKeptChannels : std::uint8_t { kBoth, kLeft, kRight, kMix };

// The `count` frames from frame `first` of `from` (of `bits` and `channels`),
// all their channels or one of them, or both mixed into one: averaged and
// rounded as any narrowing does (narrow.h).
class TTrimmedFrames : public THeldFrames {
public:
    TTrimmedFrames(std::unique_ptr<THeldFrames> from, unsigned bits, unsigned channels,
                   std::uint64_t first, std::uint64_t count, TKeptChannels kept);

    unsigned FrameBytes() const override;
    std::uint64_t Frames() const override { return count; }
    std::size_t Read(std::uint8_t* out, std::size_t frames) override;
    void Rewind() override;

private:
    std::unique_ptr<THeldFrames> from;
    unsigned bits;
    unsigned channels;
    std::uint64_t first;
    std::uint64_t count;
    TKeptChannels kept;
    bool skipped = false;    // the frames before `first` are passed over
    std::uint64_t next = 0;  // frames handed out
    std::vector<std::uint8_t> piece;
    std::vector<std::int16_t> values;
};

// The frames of `from` (of `bits` and `channels`) made at `ratio` times their
// rate by libsoxr (rateconverter.h) as 16-bit samples, exactly `count` of
// them: what the converter makes, cut or padded with silence (its length is
// the ratio's to within a frame or two).
class TResampledFrames : public THeldFrames {
public:
    // Throws TXFile code 4 with libsoxr's reason, named `name`, when a
    // converter cannot be had, here or on a Rewind.
    TResampledFrames(std::unique_ptr<THeldFrames> from, unsigned bits, unsigned channels,
                     double ratio, std::uint64_t count, std::string name);
    ~TResampledFrames() override;

    unsigned FrameBytes() const override { return 2 * channels; }
    std::uint64_t Frames() const override { return count; }
    std::size_t Read(std::uint8_t* out, std::size_t frames) override;
    void Rewind() override;

private:
    void Open();
    // Feeds the converter until `frames` frames are made or the input is done.
    void Make(std::size_t frames);
    [[noreturn]] void Fail(const std::string& reason) const;

    std::unique_ptr<THeldFrames> from;
    unsigned bits;
    unsigned channels;
    double ratio;
    std::uint64_t count;
    std::string name;
    std::unique_ptr<TRateConverter> converter;
    bool finished = false;   // the converter has had the whole input
    std::uint64_t next = 0;  // frames handed out
    std::vector<std::uint8_t> input;
    std::vector<float> floats;
    std::vector<float> made;  // made and not yet handed out, from `taken` on
    std::size_t taken = 0;
    std::vector<double> wide;
};
