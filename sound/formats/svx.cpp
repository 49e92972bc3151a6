#include "sound/formats/svx.h"

#include <algorithm>
#include <array>

#include "platform/endian.h"
#include "sound/codecs/fibonaccidelta.h"
#include "sound/formats/bigendiandata.h"
#include "sound/formats/decodedload.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

constexpr std::uint32_t kStereo = 6;
constexpr std::uint32_t kFullVolumeFixed = 0x10000;
constexpr std::uint64_t kDeltaStart = 2;  // the pad byte and the first value

void PutId(std::vector<std::uint8_t>& bytes, const char (&id)[5]) {
    bytes.insert(bytes.end(), id, id + 4);
}
void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    PutBE16(&bytes[bytes.size() - 2], value);
}
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutBE32(&bytes[bytes.size() - 4], value);
}
void PutChunk(std::vector<std::uint8_t>& bytes, const char (&id)[5],
              const std::vector<std::uint8_t>& body) {
    PutId(bytes, id);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes.push_back(0);
}

// The samples of each channel's run, read a chunk of frames at a time and
// interleaved as 16-bit values (8-bit ones as v × 256), for the narrowing.
// A compressed run is decoded as it is read, keeping each channel's last
// value and the second code of a byte half used.
class TSvxSamples {
public:
    TSvxSamples(TInputFile& file, const TSvxLayout& layout, const std::string& name)
        : file(file), layout(layout), name(name) {
        Rewind();
    }

    unsigned Channels() const { return layout.channels; }
    std::uint32_t Rate() const { return layout.rate; }

    std::size_t Read(std::int16_t* samples, std::size_t count) {
        for (unsigned channel = 0; channel < layout.channels; ++channel) {
            if (layout.Compressed())
                ReadDelta(channel, count);
            else
                ReadPlain(channel, count);
            for (std::size_t i = 0; i < count; ++i)
                samples[i * layout.channels + channel] = values[i];
        }
        return count;
    }

    void Rewind() {
        for (unsigned channel = 0; channel < layout.channels; ++channel) {
            TRun& run = runs[channel];
            run = {};
            run.at = layout.bodyOffset + channel * layout.ChannelDistance();
            if (layout.Compressed()) {
                std::array<std::uint8_t, kDeltaStart> start{};
                ReadAt(run.at, start.data(), start.size());
                run.delta = TFibonacciDelta(start[1]);
                run.at += kDeltaStart;
            }
        }
    }

private:
    struct TRun {
        std::uint64_t at = 0;  // the next byte of the file
        TFibonacciDelta delta;
        bool pending = false;  // the low code of the byte before is still to come
        std::uint8_t pendingCode = 0;
    };

    void ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
        if (!file.Seek(offset) || file.Read(bytes, count) != count)
            throw TXFile(kErrOpen, name, ShortReadReason(file));
    }

    void ReadPlain(unsigned channel, std::size_t count) {
        TRun& run = runs[channel];
        const unsigned width = layout.BytesPerSample();
        raw.resize(count * width);
        values.resize(count);
        ReadAt(run.at, raw.data(), raw.size());
        run.at += raw.size();
        for (std::size_t i = 0; i < count; ++i)
            values[i] = width == 2
                            ? static_cast<std::int16_t>(GetBE16(&raw[2 * i]))
                            : static_cast<std::int16_t>(static_cast<std::int8_t>(raw[i]) * 256);
    }

    void ReadDelta(unsigned channel, std::size_t count) {
        TRun& run = runs[channel];
        values.resize(count);
        std::size_t made = 0;
        if (run.pending && count > 0) {
            values[made++] = static_cast<std::int16_t>(run.delta.Step(run.pendingCode) * 256);
            run.pending = false;
        }
        const std::size_t bytes = (count - made + 1) / 2;
        raw.resize(bytes);
        ReadAt(run.at, raw.data(), bytes);
        run.at += bytes;
        for (std::size_t i = 0; i < bytes; ++i) {
            values[made++] = static_cast<std::int16_t>(run.delta.Step(raw[i] >> 4) * 256);
            if (made < count) {
                values[made++] = static_cast<std::int16_t>(run.delta.Step(raw[i]) * 256);
            } else {
                run.pending = true;
                run.pendingCode = raw[i];
            }
        }
    }

    TInputFile& file;
    const TSvxLayout& layout;
    const std::string& name;
    std::array<TRun, 2> runs{};
    std::vector<std::uint8_t> raw;
    std::vector<std::int16_t> values;
};

// One channel's samples out of interleaved frames, in the file's form:
// 8-bit ones signed, 16-bit ones big-endian.
struct TTakeSvxChannel {
    unsigned channel;
    unsigned channels;
    unsigned width;

    std::uint32_t operator()(std::uint8_t* out, const std::uint8_t* frames,
                             std::uint32_t count) const {
        const unsigned frameBytes = channels * width;
        const std::uint32_t taken = count / frameBytes;
        const std::uint8_t* sample = frames + channel * width;
        for (std::uint32_t i = 0; i < taken; ++i, sample += frameBytes) {
            if (width == 1) {
                out[i] = sample[0] ^ 0x80u;
            } else {
                out[2 * i] = sample[1];
                out[2 * i + 1] = sample[0];
            }
        }
        return taken * width;
    }
};

}  // namespace

std::unique_ptr<TBigBuffer> LoadSvxData(TInputFile& file, const TSvxLayout& layout,
                                        const std::string& name, TNarrowTarget widest,
                                        TSampleDescription& description, std::uint64_t mostFrames) {
    const std::uint64_t frames = std::min(layout.Frames(), mostFrames);
    const unsigned width = layout.BytesPerSample();
    const bool held = layout.channels == 1 && !layout.Compressed() && width * 8 <= widest.bits;
    if (!held) {
        TSvxSamples samples(file, layout, name);
        // 8-bit data stay 8 bits where the load holds more.
        TNarrowTarget target = widest;
        target.bits = std::min(widest.bits, 8 * width);
        return LoadDecodedAs<std::int16_t>(samples, frames, target, name, description);
    }
    description.rate = layout.rate;
    description.channels = 1;
    description.bits = static_cast<std::uint16_t>(8 * width);
    if (!file.Seek(layout.bodyOffset)) throw TXFile(kErrOpen, name, file.Reason());
    const std::uint64_t length = frames * width;
    if (width == 2) return ReadSampleDataThrough(file, length, name, TCopyWordsSwapped{});
    return ReadSampleDataThrough(file, length, name, TCopySignInverted{});
}

TSVXFile::TSVXFile(const std::string& fileName, TNarrowTarget widest) : TSampleFile(fileName) {
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        const TSvxLayout layout = ReadSvxLayout(file, name);
        notes = layout.notes;
        std::unique_ptr<TBigBuffer> loaded = LoadSvxData(file, layout, name, widest, description);
        description.loop = layout.Loop(loaded->Size() / description.BytesPerFrame());
        description.volume = layout.Volume();
        description.name = !layout.name.empty() ? layout.name : layout.annotation;
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}

void TSVXFile::Save() {
    try {
        if (description.rate > UINT16_MAX)
            throw TXFile(kErrWrite, name, "an 8SVX or 16SV file holds a rate of at most 65535 Hz");
        const std::uint32_t size = buffer != nullptr ? buffer->Size() : 0;
        const unsigned width = description.bits / 8u;
        const std::uint32_t frameBytes = std::max(1u, description.BytesPerFrame());
        const std::uint32_t frames = size / frameBytes;
        const std::optional<TSampleLoop> loop = LoopWithin(description.loop, frames);

        std::vector<std::uint8_t> voice;
        // The one-shot part is what comes before the loop, the repeat part
        // the loop; frames after the loop stay in BODY, after the octave's
        // two parts, where a player that loops never reaches them.
        Put32(voice, loop ? loop->begin : frames);
        Put32(voice, loop ? loop->end - loop->begin : 0);
        Put32(voice, 0);  // samples per cycle: not a periodic wave
        Put16(voice, static_cast<std::uint16_t>(description.rate));
        voice.push_back(1);  // one octave
        voice.push_back(0);  // no compression
        Put32(voice, description.volume >= kFullVolume
                         ? kFullVolumeFixed
                         : (std::uint32_t{description.volume} << 16) / kFullVolume);
        std::vector<std::uint8_t> chunks;
        PutChunk(chunks, "VHDR", voice);
        if (!description.name.empty())
            PutChunk(chunks, "NAME",
                     std::vector<std::uint8_t>(description.name.begin(), description.name.end()));
        if (description.channels == 2) {
            std::vector<std::uint8_t> stereo;
            Put32(stereo, kStereo);
            PutChunk(chunks, "CHAN", stereo);
        }
        const std::uint32_t bodySize = frames * frameBytes;
        PutId(chunks, "BODY");
        Put32(chunks, bodySize);
        const std::uint64_t formSize =
            4 + chunks.size() + std::uint64_t{bodySize} + (bodySize & 1u);
        if (formSize > UINT32_MAX) throw TXFile(kErrWrite, name, "an IFF file holds at most 4 GiB");
        std::vector<std::uint8_t> header;
        PutId(header, "FORM");
        Put32(header, static_cast<std::uint32_t>(formSize));
        if (width == 2)
            PutId(header, "16SV");
        else
            PutId(header, "8SVX");
        header.insert(header.end(), chunks.begin(), chunks.end());
        const std::vector<std::uint8_t> trailer(bodySize & 1u, 0);
        // Each channel's samples in a run of their own, one pass per channel.
        WriteSampleFileWith(
            name, header.data(), header.size(), buffer,
            [&](TSampleSink& sink) {
                for (unsigned channel = 0; channel < description.channels; ++channel) {
                    TStagedSegmentWrite<TTakeSvxChannel> write{
                        TTakeSvxChannel{channel, description.channels, width}};
                    if (!WriteSegments(sink, buffer, write)) return false;
                    if (!sink.Finish()) return false;
                }
                return true;
            },
            trailer);
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}
