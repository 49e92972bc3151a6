// The one reader of stored samples, and the one writer: every format and
// module reader describes how its file holds a sound (a TStoredForm, where
// it begins, how many frames) and reads it through TStoredReader; every
// writer turns the buffer's bytes into its file's form through
// TStoredWriter. None of them decodes a layout by hand.
//
// The reader gives the frames in one of two ways:
// - as the buffer holds them (ReadHeld): 8-bit unsigned, 16-bit signed
//   little-endian, interleaved; for 8- and 16-bit integer forms, which a
//   buffer takes as they are;
// - in the forms the narrowing takes (narrow.h): 16-bit values for 16 bits or
//   fewer (an 8-bit value v as v × 256), left-justified 32-bit integers for
//   wider integers (64-bit ones cut to their top 32 bits), double for float.
//
// Pieces of any size are read in order from the first frame on; Rewind
// starts again. Delta coding is undone on the way; a packed encoding is
// decoded by its codec (OpenPackedChannel), one channel at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/buffer.h"
#include "sound/sample/sampleform.h"
#include "sound/sample/storedform.h"

// Where stored samples are read from: a file, or bytes in memory (what
// libxmp holds of a module). `name` names the source in failures.
class TStoredBytes {
public:
    TStoredBytes(TInputFile& file, std::string name) : file(&file), name(std::move(name)) {}
    TStoredBytes(const std::uint8_t* bytes, std::uint64_t size, std::string name)
        : memory(bytes), size(size), name(std::move(name)) {}

    // The `count` bytes at `offset`; throws TXFile code 1 when the source
    // holds fewer (the file shrank, a read failed).
    void Read(std::uint64_t offset, void* to, std::size_t count);
    const std::string& Name() const { return name; }
    // How many bytes the source holds, for a codec whose data may end early.
    std::uint64_t Length() const { return file != nullptr ? file->Length() : size; }

private:
    TInputFile* file = nullptr;
    const std::uint8_t* memory = nullptr;
    std::uint64_t size = 0;
    std::string name;
};

// One channel of a packed sample, decoded in order: what the codec of a
// packed encoding gives the reader.
class TPackedChannel {
public:
    virtual ~TPackedChannel() = default;
    // The channel's next `count` samples as PCM of the form's bits, signed
    // and little-endian, to `out`. Throws TXFile as a read does (code 1), or
    // code 5 for data the codec cannot make sense of.
    virtual void Read(std::uint8_t* out, std::size_t count) = 0;
};

// The codec of `form`'s packed encoding for `channel` of a sample of
// `frames` frames whose stored data begin at `offset` of `bytes`; null for
// an encoding no codec reads yet. Each codec adds its case here.
std::unique_ptr<TPackedChannel> OpenPackedChannel(TStoredBytes& bytes, std::uint64_t offset,
                                                  const TStoredForm& form, unsigned channel,
                                                  std::uint64_t frames);

class TStoredReader {
public:
    // The `frames` frames of `form` whose data begin at `offset` of `bytes`
    // (for split channels, channel c's run at offset + c × channelStride).
    // Throws TXFile code 5 for a packed encoding that no codec reads, or a
    // form that is none (a container of other than 8 to 64 bits, float of
    // other than 32 or 64).
    TStoredReader(TStoredBytes bytes, std::uint64_t offset, const TStoredForm& form,
                  std::uint64_t frames);
    ~TStoredReader();
    TStoredReader(const TStoredReader&) = delete;
    TStoredReader& operator=(const TStoredReader&) = delete;

    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return form.channels; }
    const TStoredForm& Form() const { return form; }
    // The form the narrowing takes the samples in.
    TSampleForm SampleForm() const;

    // Up to `count` frames as the buffer holds them, to `out` (count ×
    // FrameBytes bytes); fewer only at the end of the sample. For 8- and
    // 16-bit integer forms only.
    std::size_t ReadHeld(std::uint8_t* out, std::size_t count);
    // Up to `count` frames, interleaved, in the narrowing's forms.
    std::size_t Read(std::int16_t* samples, std::size_t count);
    std::size_t Read(std::int32_t* samples, std::size_t count);
    std::size_t Read(double* samples, std::size_t count);
    // Passes over up to `count` frames; returns how many. Samples stored as
    // they are are not read for it; coded ones are decoded and dropped.
    std::uint64_t Skip(std::uint64_t count);
    // Back to the first frame.
    void Rewind();

private:
    // The stored bytes of the next `count` frames: one interleaved run, or
    // one run per channel; `runs`/`steps` say where each channel's first
    // sample is and how far apart its samples are.
    void ReadRaw(std::size_t count);
    template <typename Out>
    std::size_t ReadConverted(Out* out, std::size_t count);
    std::size_t Take(std::size_t count) const;

    TStoredBytes bytes;
    std::uint64_t offset;
    TStoredForm form;
    std::uint64_t frames;
    std::uint64_t next = 0;  // the next frame
    std::unique_ptr<std::uint8_t[]> raw;
    std::size_t rawBytes = 0;
    std::vector<const std::uint8_t*> runs;
    unsigned step = 0;
    std::vector<std::uint64_t> deltaBase;  // the last value of each channel
    std::vector<std::unique_ptr<TPackedChannel>> packed;
};

// All of `reader`'s frames as the buffer holds them, in a new buffer. A sample
// beyond what a buffer can count (2 GiB) fails with code 1, named `name`.
std::unique_ptr<TBigBuffer> ReadHeldSamples(TStoredReader& reader, const std::string& name);

// The frames of a stored sample as the buffer holds them, read from their own
// file piece by piece: what a buffer that is a view of its file reads from.
// The view keeps the file open.
class TFileFrames : public THeldFrames {
public:
    // The `frames` frames of `form` (8 or 16 bits) from `offset` of `file`.
    TFileFrames(std::unique_ptr<TInputFile> file, const std::string& name, std::uint64_t offset,
                const TStoredForm& form, std::uint64_t frames)
        : file(std::move(file)), reader(TStoredBytes(*this->file, name), offset, form, frames) {}

    unsigned FrameBytes() const override { return reader.Form().FrameBytes(); }
    std::uint64_t Frames() const override { return reader.Frames(); }
    std::size_t Read(std::uint8_t* out, std::size_t count) override {
        return reader.ReadHeld(out, count);
    }
    std::uint64_t Skip(std::uint64_t count) override { return reader.Skip(count); }
    void Rewind() override { reader.Rewind(); }

private:
    std::unique_ptr<TInputFile> file;
    TStoredReader reader;
};

// A buffer that is a view of the `frames` frames of `form` at `offset` of
// `file`; a sample beyond what a buffer can count (2 GiB) fails with code 1.
std::unique_ptr<TBigBuffer> ViewOfFile(std::unique_ptr<TInputFile> file, const std::string& name,
                                       std::uint64_t offset, const TStoredForm& form,
                                       std::uint64_t frames);

// Turns frames as the buffer holds them into a stored form: PCM or delta of
// 8 or 16 bits, any sign and byte order, interleaved or one channel at a time.
class TStoredWriter {
public:
    // Throws std::invalid_argument for a form it cannot write (packed,
    // float, or other than 8 or 16 bits).
    explicit TStoredWriter(const TStoredForm& form);

    // `count` frames of the buffer's bytes (the form's bits and channels) to
    // `out` in the stored form, interleaved; returns the bytes made.
    std::size_t Store(const std::uint8_t* held, std::size_t count, std::uint8_t* out);
    // Only `channel`'s samples of the frames, for a form whose channels are
    // stored in runs of their own; returns the bytes made.
    std::size_t StoreChannel(unsigned channel, const std::uint8_t* held, std::size_t count,
                             std::uint8_t* out);
    // Delta coding starts again from 0.
    void Rewind();

private:
    TStoredForm form;
    std::vector<std::uint32_t> deltaBase;
};

// The byte-level changes between the buffer's conventions and the common
// stored forms, for whoever moves such bytes in bulk. `destination` may be
// `source` itself; the ranges must not overlap otherwise.
//
// 8-bit samples, signed to unsigned and back (bit 7 of each byte).
void CopySignInverted(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count);
void InvertSignBits(std::uint8_t* bytes, std::uint32_t count);
