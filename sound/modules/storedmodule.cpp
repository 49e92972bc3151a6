#include "sound/modules/storedmodule.h"

#include <algorithm>
#include <cstring>

#include "sound/formats/sam.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

// Whether the stored convention is the other one than the buffer's: the
// buffer holds 8-bit samples unsigned and 16-bit samples signed.
bool NeedsSignFlip(const TSampleDescription& description, const TStoredData& where) {
    return (description.bits == 8) == where.isSigned;
}

// Flips the sign of 16-bit little-endian samples: bit 7 of each high byte.
// `count` is even and the run starts on a sample.
void CopySignFlipped16(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; i += 2) {
        destination[i] = source[i];
        destination[i + 1] = static_cast<std::uint8_t>(source[i + 1] ^ 0x80);
    }
}

void CopyToBufferConvention(std::uint8_t* destination, const std::uint8_t* source,
                            std::uint32_t count, unsigned bits, bool flip) {
    if (!flip)
        std::memcpy(destination, source, count);
    else if (bits == 8)
        CopySignInverted(destination, source, count);
    else
        CopySignFlipped16(destination, source, count);
}

}  // namespace

TStoredModule::TStoredModule(std::unique_ptr<TInputFile> file, std::string path)
    : TModule(std::move(path)), file(std::move(file)) {}

void TStoredModule::Add(TModuleSample sample, const TStoredData& where) {
    listing.samples.push_back(std::move(sample));
    stored.push_back(where);
}

std::vector<std::uint8_t> TStoredModule::ReadSpan(std::uint64_t offset, std::size_t count) {
    const std::uint64_t length = file->Length();
    if (offset >= length) return {};
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset)));
    if (!file->Seek(offset) || file->Read(bytes.data(), bytes.size()) != bytes.size())
        throw TXFile(kErrOpen, Path(), ShortReadReason(*file));
    return bytes;
}

std::unique_ptr<TBigBuffer> TStoredModule::LoadData(std::size_t index) {
    const TModuleSample& sample = listing.samples[index];
    const TStoredData& where = stored[index];
    if (where.encoding != TChannelEncoding::kPlain || where.bigEndian)
        return LoadDecoded(sample, where);
    if (sample.description.channels > 1) return LoadInterleaved(sample, where);
    if (!file->Seek(where.offset)) throw TXFile(kErrOpen, Path(), file->Reason());
    if (!NeedsSignFlip(sample.description, where))
        return ReadSampleData(*file, sample.DataBytes(), Path());
    const unsigned bits = sample.description.bits;
    return ReadSampleDataThrough(
        *file, sample.DataBytes(), Path(),
        [bits](std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
            CopyToBufferConvention(destination, source, count, bits, true);
        });
}

// The channels lie one after the other in the file and go into the buffer
// frame by frame: each segment of the buffer takes its frames' run of every
// channel through one staging area.
std::unique_ptr<TBigBuffer> TStoredModule::LoadInterleaved(const TModuleSample& sample,
                                                           const TStoredData& where) {
    const unsigned channels = sample.description.channels;
    const unsigned width = sample.description.bits / 8u;
    const bool flip = NeedsSignFlip(sample.description, where);
    auto buffer = NewSampleBuffer(sample.DataBytes(), Path());
    std::vector<std::uint8_t> run(kSegmentCapacity);
    std::uint64_t firstFrame = 0;
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage)) {
        // Segments hold whole frames: 64000 is a multiple of every frame size.
        const std::uint32_t frames = size / (channels * width);
        const std::uint32_t runBytes = frames * width;
        for (unsigned channel = 0; channel < channels; ++channel) {
            const std::uint64_t at =
                where.offset + channel * where.channelStride + firstFrame * width;
            if (!file->Seek(at) || file->Read(run.data(), runBytes) != runBytes)
                throw TXFile(kErrOpen, Path(), ShortReadReason(*file));
            // The sign lives in the top bit of a sample's last byte.
            const std::uint8_t signFlip = flip ? 0x80 : 0;
            std::uint8_t* out = storage + channel * width;
            const std::uint32_t step = channels * width;
            if (width == 1) {
                for (std::uint32_t frame = 0; frame < frames; ++frame)
                    out[frame * step] = run[frame] ^ signFlip;
            } else {
                for (std::uint32_t frame = 0; frame < frames; ++frame) {
                    out[frame * step] = run[2 * frame];
                    out[frame * step + 1] = run[2 * frame + 1] ^ signFlip;
                }
            }
        }
        firstFrame += frames;
    }
    return buffer;
}

std::unique_ptr<TBigBuffer> TStoredModule::LoadDecoded(const TModuleSample& sample,
                                                       const TStoredData& where) {
    TStoredChannels channels;
    channels.offset = where.offset;
    channels.channelStride = where.channelStride;
    channels.declaredFrames = where.declaredFrames;
    channels.channels = sample.description.channels;
    channels.bits = sample.description.bits;
    channels.isSigned = where.isSigned;
    channels.bigEndian = where.bigEndian;
    channels.encoding = where.encoding;
    try {
        return ReadStoredChannels(*file, channels, sample.frames, Path());
    } catch (const TXFile& failure) {
        // Name the sample whose data broke off.
        throw TXFile(failure.code, failure.fileName,
                     "sample " + std::to_string(sample.number) + ": " + failure.reason);
    }
}

std::string FieldText(const std::uint8_t* field, std::size_t width) {
    if (width == 0) return {};  // a cut header may hold nothing of the field
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, width));
    return std::string(field, end != nullptr ? end : field + width);
}

std::string CutNote(unsigned number, std::uint64_t frames, std::uint64_t declared) {
    return "sample " + std::to_string(number) + " cut to " + std::to_string(frames) + " of " +
           std::to_string(declared) + " frames: the file ends";
}

std::string PastEndNote(unsigned number) {
    return "sample " + std::to_string(number) + " skipped: its data lie past the end of the file";
}

void NoteMissingFrames(TModuleSample& sample, std::uint64_t declared) {
    if (sample.frames >= declared) return;
    sample.damage.push_back(sample.frames == 0 ? PastEndNote(sample.number)
                                               : CutNote(sample.number, sample.frames, declared));
}
