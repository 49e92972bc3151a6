// The buffer's frames turned into a file's stored form on the way out, as
// the segment writers of sampleio.h take a change: all channels interleaved
// (TStoreAs), or one channel's samples alone (TStoreChannel), for a form
// that keeps each channel in a run of its own.
#pragma once

#include <cstdint>

#include "sound/codecs/storedsamples.h"

struct TStoreAs {
    TStoredWriter writer;
    unsigned frameBytes;

    std::uint32_t operator()(std::uint8_t* out, const std::uint8_t* frames, std::uint32_t count) {
        return static_cast<std::uint32_t>(writer.Store(frames, count / frameBytes, out));
    }
};

struct TStoreChannel {
    TStoredWriter writer;
    unsigned channel;
    unsigned frameBytes;

    std::uint32_t operator()(std::uint8_t* out, const std::uint8_t* frames, std::uint32_t count) {
        return static_cast<std::uint32_t>(
            writer.StoreChannel(channel, frames, count / frameBytes, out));
    }
};
