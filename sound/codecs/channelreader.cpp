/*
 * Reads a sample's channels one after another and spreads their values across an interleaved
 * buffer. For each channel ReadStoredChannels seeks to the data, has SourceFor pick a decoder,
 * then walks the buffer's segments, asking the decoder for one value per frame. The decoders read
 * on from the file's current position, so the seek comes before a decoder is built and nothing
 * else may move the file until the channel is done. MeasureItStream works apart from this: it
 * follows the block headers of one compressed stream to find how much of it the file holds.
 */
#include "sound/codecs/channelreader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/endian.h"
#include "sound/codecs/delta.h"
#include "sound/codecs/modplugadpcm.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// One channel's samples in order, as signed values of the channel's width
// (-128 to 127 for 8-bit samples).
class TChannelSource {
public:
    virtual ~TChannelSource() = default;
    // The next `count` samples; throws TXFile when they cannot be had.
    virtual void Next(std::int16_t* out, std::size_t count) = 0;
};

// Turns a short read into an exception, so callers can use the whole of `into` without checking a
// count.
void ReadExactly(TInputFile& file, std::uint8_t* into, std::size_t count,
                 const std::string& name) {
    if (file.Read(into, count) != count) throw TXFile(kErrOpen, name, ShortReadReason(file));
}

class TPlainSource : public TChannelSource {
public:
    TPlainSource(TInputFile& file, TStoredChannels stored, const std::string& name)
        : file(file), stored(stored), name(name) {}

    void Next(std::int16_t* out, std::size_t count) override {
        const unsigned width = stored.bits / 8;
        raw.resize(count * width);
        ReadExactly(file, raw.data(), raw.size(), name);
        if (width == 1) {
            // Unsigned bytes have their midpoint at 128: stored 0, 128 and 255 become -128, 0 and
            // 127.
            const int offset = stored.isSigned ? 0 : 128;
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int16_t>(
                    stored.isSigned ? static_cast<std::int8_t>(raw[i]) : raw[i] - offset);
        } else {
            // Flipping the top bit is the 16-bit form of subtracting the midpoint: unsigned 0x8000
            // becomes 0 and 0x0000 becomes -32768.
            const std::uint16_t flip = stored.isSigned ? 0 : 0x8000;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* word = &raw[2 * i];
                const auto value = static_cast<std::uint16_t>(
                    stored.bigEndian ? (word[0] << 8 | word[1]) : GetLE16(word));
                out[i] = static_cast<std::int16_t>(value ^ flip);
            }
        }
    }

protected:
    TInputFile& file;
    TStoredChannels stored;
    // Held by reference, like the file, so both must outlive the source; ReadStoredChannels drops
    // each source before it returns.
    const std::string& name;
    std::vector<std::uint8_t> raw;
};

// Differences stored as plain signed values of the channel's width.
class TDeltaSource : public TPlainSource {
public:
    TDeltaSource(TInputFile& file, const TStoredChannels& stored, const std::string& name)
        : TPlainSource(file, Signed(stored), name) {}

    void Next(std::int16_t* out, std::size_t count) override {
        TPlainSource::Next(out, count);
        // The base class has already widened the bytes to 16 bits, but the sum must wrap at 8: 127
        // followed by a difference of 1 gives -128, not 128. So each value is narrowed and decoded
        // by itself, while `bytes` carries the sum from sample to sample and from call to call.
        if (stored.bits == 8) {
            for (std::size_t i = 0; i < count; ++i) {
                auto value = static_cast<std::int8_t>(out[i]);
                bytes.Decode(&value, 1);
                out[i] = value;
            }
        } else {
            words.Decode(out, count);
        }
    }

private:
    // Differences are signed whatever the caller's flag says. Read as unsigned, a stored
    // difference of 1 would come out as -127 and spoil every later sum.
    static TStoredChannels Signed(TStoredChannels stored) {
        stored.isSigned = true;
        return stored;
    }
    TDeltaDecoder<std::int8_t> bytes;
    TDeltaDecoder<std::int16_t> words;
};

class TAdpcmSource : public TChannelSource {
public:
    // Building the source already reads from the file: the step table stands before the codes, so
    // the position is at the first code once the constructor is done.
    TAdpcmSource(TInputFile& file, const std::string& name)
        : file(file), name(name), decoder(ReadTable(file, name).data()) {}

    void Next(std::int16_t* out, std::size_t count) override {
        // Two codes share a byte, so 5 samples take 3 bytes. Every call begins on a fresh byte,
        // which means that only a channel's last run may have an odd count.
        packed.resize((count + 1) / 2);
        ReadExactly(file, packed.data(), packed.size(), name);
        values.resize(count);
        decoder.Decode(packed.data(), count, values.data());
        std::copy(values.begin(), values.end(), out);
    }

private:
    static std::array<std::uint8_t, kAdpcm4TableBytes> ReadTable(TInputFile& file,
                                                                  const std::string& name) {
        std::array<std::uint8_t, kAdpcm4TableBytes> table;
        ReadExactly(file, table.data(), table.size(), name);
        return table;
    }

    TInputFile& file;
    const std::string& name;
    TAdpcm4Decoder decoder;
    std::vector<std::uint8_t> packed;
    std::vector<std::int8_t> values;
};

class TItSource : public TChannelSource {
public:
    TItSource(TInputFile& file, const TStoredChannels& stored, const std::string& name)
        : file(file),
          bits(stored.bits),
          kind(stored.encoding == TChannelEncoding::kIt215 ? TItCompression::k215
                                                           : TItCompression::k214),
          undecoded(stored.declaredFrames),
          name(name),
          decoded(ItBlockSamples(stored.bits)) {}

    // Blocks and requests need not line up: what a request leaves of a block stays in `decoded`
    // between `at` and `held` for the next call.
    void Next(std::int16_t* out, std::size_t count) override {
        while (count > 0) {
            if (at == held) NextBlock();
            const std::size_t step = std::min(count, held - at);
            std::copy_n(decoded.begin() + static_cast<std::ptrdiff_t>(at), step, out);
            at += step;
            out += step;
            count -= step;
        }
    }

private:
    void NextBlock() {
        // Checked only when more samples are wanted, so a block that decoded short still hands out
        // what it gave before this throws. It also ends the loop in Next when a block gave nothing
        // at all.
        if (broken || undecoded == 0)
            throw TXFile(kErrOpen, name,
                         "its compressed data break off in block " + std::to_string(blocks) +
                             " of a channel");
        std::uint8_t header[kItBlockHeaderBytes];
        ReadExactly(file, header, sizeof header, name);
        block.resize(GetLE16(header));
        // A block cut by the end of the file gives what its bytes decode to.
        block.resize(file.Read(block.data(), block.size()));
        ++blocks;
        // The last block holds only the rest of the declared frames. The count comes from the
        // declared length, not from the frames requested, because that is what fixed the block's
        // size when it was stored.
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ItBlockSamples(bits), undecoded));
        undecoded -= wanted;
        held = bits == 8 ? DecodeBytes(wanted) : DecodeWords(wanted);
        broken = held < wanted;
        at = 0;
    }
    std::size_t DecodeBytes(std::size_t wanted) {
        // The 8-bit decoder writes bytes while `decoded` holds 16-bit values, so they go through a
        // buffer of their own and are widened by the copy.
        std::vector<std::int8_t> bytes(wanted);
        const std::size_t got = DecodeItBlock8(block.data(), block.size(), kind, bytes.data(), wanted);
        std::copy_n(bytes.begin(), got, decoded.begin());
        return got;
    }
    std::size_t DecodeWords(std::size_t wanted) {
        return DecodeItBlock16(block.data(), block.size(), kind, decoded.data(), wanted);
    }

    TInputFile& file;
    unsigned bits;
    TItCompression kind;
    std::uint64_t undecoded;  // samples of the channel in blocks not yet read
    const std::string& name;
    std::vector<std::uint8_t> block;
    std::vector<std::int16_t> decoded;
    std::size_t at = 0, held = 0;
    unsigned blocks = 0;
    bool broken = false;  // the last block decoded to fewer samples than it holds
};

std::unique_ptr<TChannelSource> SourceFor(TInputFile& file, const TStoredChannels& stored,
                                          const std::string& name) {
    switch (stored.encoding) {
        case TChannelEncoding::kPlain: return std::make_unique<TPlainSource>(file, stored, name);
        case TChannelEncoding::kDelta: return std::make_unique<TDeltaSource>(file, stored, name);
        case TChannelEncoding::kIt214:
        case TChannelEncoding::kIt215: return std::make_unique<TItSource>(file, stored, name);
        case TChannelEncoding::kAdpcm4: return std::make_unique<TAdpcmSource>(file, name);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TBigBuffer> ReadStoredChannels(TInputFile& file, const TStoredChannels& stored,
                                               std::uint64_t frames, const std::string& name) {
    const unsigned width = stored.bits / 8;
    // The bytes of one interleaved frame, and so the distance between two samples of the same
    // channel: 4 for 16-bit stereo.
    const unsigned step = stored.channels * width;
    auto buffer = NewSampleBuffer(frames * step, name);
    std::vector<std::int16_t> values;
    for (unsigned channel = 0; channel < stored.channels; ++channel) {
        if (!file.Seek(stored.offset + channel * stored.channelStride))
            throw TXFile(kErrOpen, name, file.Reason());
        // A new source for each channel starts the delta sums, ADPCM state and block counts
        // afresh; none of it may carry over from the channel before.
        const std::unique_ptr<TChannelSource> source = SourceFor(file, stored, name);
        // Each channel walks the buffer from its start again and fills only its own slots.
        TBufferWalk walk(*buffer);
        std::uint32_t size = 0;
        std::uint8_t* storage = nullptr;
        // Segments hold whole frames: 64000 is a multiple of every frame size.
        while (walk.Next(size, storage)) {
            const std::uint32_t count = size / step;
            values.resize(count);
            source->Next(values.data(), count);
            // In 16-bit stereo, channel 1 starts at byte 2 and goes on at 6, 10 and so on, between
            // the samples of channel 0.
            std::uint8_t* out = storage + channel * width;
            if (width == 1) {
                // The buffer keeps 8-bit samples unsigned, so -128 to 127 is moved up to 0 to 255.
                for (std::uint32_t i = 0; i < count; ++i)
                    out[i * step] = static_cast<std::uint8_t>(values[i] + 128);
            } else {
                for (std::uint32_t i = 0; i < count; ++i)
                    PutLE16(out + i * step, static_cast<std::uint16_t>(values[i]));
            }
        }
    }
    return buffer;
}

// Skips from header to header and decodes at most one block, the one cut by the end of the file.
// With 2-byte headers, offset 100, a file of 400 bytes and blocks of 200 and 150 bytes, the first
// block ends at 302 and the second would end at 454; its 96 remaining bytes are decoded, and the
// extent is 300 bytes.
TItStreamExtent MeasureItStream(TInputFile& file, std::uint64_t offset, std::uint64_t samples,
                                unsigned bits, TItCompression kind, const std::string& name) {
    const std::uint64_t length = file.Length();
    TItStreamExtent extent;
    std::uint64_t at = offset;
    while (samples > 0 && at + kItBlockHeaderBytes <= length) {
        std::uint8_t header[kItBlockHeaderBytes];
        if (!file.Seek(at)) throw TXFile(kErrOpen, name, file.Reason());
        ReadExactly(file, header, sizeof header, name);
        const std::uint64_t size = GetLE16(header);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(ItBlockSamples(bits), samples));
        at += kItBlockHeaderBytes;
        // A block that lies whole in the file is credited with its full count of samples
        // undecoded; if its data are damaged, that shows only when TItSource reads them.
        if (at + size <= length) {
            extent.samples += wanted;
            samples -= wanted;
            at += size;
            continue;
        }
        // The end of the file cuts this block: what its bytes decode to.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(length - at));
        ReadExactly(file, block.data(), block.size(), name);
        std::vector<std::int16_t> values(wanted);
        std::vector<std::int8_t> bytes(bits == 8 ? wanted : 0);
        extent.samples += bits == 8
                              ? DecodeItBlock8(block.data(), block.size(), kind, bytes.data(), wanted)
                              : DecodeItBlock16(block.data(), block.size(), kind, values.data(),
                                                wanted);
        at = length;
        break;
    }
    // Once all samples are accounted for, `at` is just past the last block, which is where a
    // following channel's stream starts.
    extent.bytes = std::min(at, length) - offset;
    return extent;
}
