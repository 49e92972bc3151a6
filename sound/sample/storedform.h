// How a file or a module stores the samples of one sound: the one
// description that every reader fills from its headers, and that the reader
// of stored samples (codecs/storedsamples.h) turns into the buffer's
// conventions (sampledescription.h) or into the forms the narrowing takes.
//
// A form names the container of one sample (8 to 64 bits), how its value is
// coded (two's complement or offset binary, integer or IEEE float), the byte
// order, the channels and whether they are interleaved frame by frame or
// stored one after the other, and the encoding: the samples as they are, as
// differences, or packed by one of the trackers' and Amiga formats' schemes.
#pragma once

#include <cstdint>

enum class TSampleEncoding : std::uint8_t {
    // Each sample as it is.
    kPcm,
    // Each sample the difference from the one before it in its channel (the
    // first from 0), wrapping at the container's width, as XM and IT store
    // theirs.
    kDelta,
    // The packed encodings. Each is decoded by a codec of its own, which
    // gives the samples of one channel at a time; an encoding that no codec
    // reads yet is refused as a kind of sample that cannot be read.
    kModPlugADPCM4,   // 4-bit steps through a table of 16 (.smp, S3M, MOD)
    kIT214,           // Impulse Tracker 2.14 compression, 8 or 16 bits
    kIT215,           // the same with 2.15's second delta
    kFibonacciDelta,  // IFF 8SVX: 4-bit Fibonacci deltas
};

enum class TByteOrder : std::uint8_t { kLittle, kBig };

struct TStoredForm {
    // The container of one sample: 8, 16, 24, 32 or 64 bits.
    unsigned bits = 8;
    // Integer samples: two's complement when signed, else offset binary (the
    // zero line at half the range, as 8-bit WAV data have it). Float samples
    // are signed.
    bool isSigned = false;
    // IEEE float of 32 or 64 bits, full scale ±1.
    bool isFloat = false;
    TByteOrder order = TByteOrder::kLittle;
    unsigned channels = 1;
    // Each channel's samples in a run of their own, the runs `channelStride`
    // bytes apart (first byte to first byte), instead of frame by frame.
    bool split = false;
    std::uint64_t channelStride = 0;
    TSampleEncoding encoding = TSampleEncoding::kPcm;

    unsigned BytesPerSample() const { return bits / 8; }
    unsigned FrameBytes() const { return channels * BytesPerSample(); }
    bool IsPacked() const {
        return encoding != TSampleEncoding::kPcm && encoding != TSampleEncoding::kDelta;
    }
    // True when the bytes are already the buffer's: PCM, 8 bits unsigned or
    // 16 bits signed little-endian, frames interleaved.
    bool IsBufferConvention() const {
        return encoding == TSampleEncoding::kPcm && !isFloat && (channels == 1 || !split) &&
               ((bits == 8 && !isSigned) ||
                (bits == 16 && isSigned && order == TByteOrder::kLittle));
    }

    // Plain interleaved PCM of `bits` and `channels`, little-endian.
    static TStoredForm Pcm(unsigned bits, bool isSigned, unsigned channels = 1) {
        TStoredForm form;
        form.bits = bits;
        form.isSigned = isSigned;
        form.channels = channels;
        return form;
    }
    // What a buffer holds of samples of `bits` (8 or 16) and `channels`.
    static TStoredForm BufferConvention(unsigned bits, unsigned channels) {
        return Pcm(bits, bits == 16, channels);
    }

    friend bool operator==(const TStoredForm&, const TStoredForm&) = default;
};
