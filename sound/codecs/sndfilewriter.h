// Sound encoded by libsndfile into a kind of file that our own writers do
// not encode (FLAC). The library is opened the first time it is needed.
//
// The encoder seeks back to finish its header, so it writes into a scratch
// file of its own, never to the destination: the container's writer reads
// the finished stream back (Size, Read) and makes the file from it with the
// metadata it adds, so that what reaches the destination is whole or
// nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sound/codecs/sndfilereader.h"

class TSndfileWriter {
public:
    // An encoder of 16-bit values (written as `bits`, 8 or 16, of
    // `channels`) at `rate` into a stream of `container`'s kind. Throws
    // TXFile code 4, named `name`, when libsndfile cannot be loaded or
    // refuses the form, or the scratch file cannot be made.
    TSndfileWriter(TDecoderContainer container, unsigned bits, unsigned channels,
                   std::uint32_t rate, const std::string& name);
    ~TSndfileWriter();
    TSndfileWriter(const TSndfileWriter&) = delete;
    TSndfileWriter& operator=(const TSndfileWriter&) = delete;

    // Encodes `frames` frames of interleaved values (an 8-bit sample v as
    // v × 256); throws code 4 when that fails.
    void Write(const std::int16_t* values, std::size_t frames);
    // Ends the stream; throws code 4 when the encoder reports a failure.
    void Finish();

    // The finished stream's bytes.
    std::uint64_t Size() const;
    // `count` bytes of it from `offset`; throws code 4 when they cannot be
    // read back.
    void Read(std::uint64_t offset, void* to, std::size_t count);

private:
    struct TState;
    std::unique_ptr<TState> state;
    std::string name;
};
