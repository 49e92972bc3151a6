// Reads any bytes as an S3M, a MOD, an IT or an XM with our own readers. The
// input's first byte picks the reader (S3M, MOD of 31 samples, MOD of 15, IT,
// XM), whatever the file's marker or tag says; the rest is the file.
//
// Every listed sample has 1 or 2 channels of 8 or 16 bits, a volume of at
// most 64, loops within its frames, and no more frames than the file's bytes
// can hold; an empty one gives no data. The data of the first samples are
// read: those of S3M, MOD and plain IT samples are compared with the file's
// bytes at the place the format gives them, worked out here on its own (a
// MOD's after its patterns, one after the other; an S3M's at its record's
// memory segment and an IT's at its header's pointer, channel after channel),
// all in the buffer's conventions. Compressed and coded data either read
// whole or fail with code 1 (a block that breaks off). Nothing is reported
// otherwise: every damage is a note.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "platform/endian.h"
#include "platform/fileio.h"
#include "sound/modules/it.h"
#include "sound/modules/mod.h"
#include "sound/modules/s3m.h"
#include "sound/modules/xm.h"
#include "sound/sample/errors.h"

namespace {

// Reading the data of every one of 65535 instruments that point at the same
// bytes shows nothing more than reading the first ones.
constexpr std::size_t kSamplesRead = 48;

// The expected bytes of a sample, `frames` frames of `channels` runs of
// `width`-byte samples from `offset`, the runs `stride` apart, interleaved
// and turned to the buffer's conventions (8-bit unsigned, 16-bit signed).
std::vector<std::uint8_t> Expected(const std::uint8_t* file, std::uint64_t offset,
                                   std::uint64_t stride, std::uint64_t frames, unsigned channels,
                                   unsigned width, bool isSigned) {
    const bool flip = (width == 1) == isSigned;
    std::vector<std::uint8_t> out;
    for (std::uint64_t frame = 0; frame < frames; ++frame)
        for (unsigned channel = 0; channel < channels; ++channel)
            for (unsigned byte = 0; byte < width; ++byte) {
                const std::uint8_t value = file[offset + channel * stride + frame * width + byte];
                out.push_back(flip && byte == width - 1 ? value ^ 0x80 : value);
            }
    return out;
}

std::uint16_t GetBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Where a MOD's sample `index` begins, and its declared bytes.
void ModPlace(const std::uint8_t* file, bool fifteen, std::size_t index, std::uint64_t& offset,
              std::uint64_t& declared) {
    const std::size_t ordersAt = fifteen ? 472 : 952;
    const std::size_t patternsAt = fifteen ? 600 : 1084;
    TModTag tag;
    if (!fifteen) tag = ParseModTag(file + 1080).value_or(TModTag{});
    unsigned highest = 0;
    for (std::size_t i = 0; i < 128 && file[ordersAt + i] < 128; ++i)
        highest = std::max<unsigned>(highest, file[ordersAt + i]);
    std::uint64_t patterns = tag.pairedPatterns ? highest / 2 + 1 : highest + 1;
    offset = patternsAt + patterns * 64 * 4 * tag.channels;
    for (std::size_t i = 0; i <= index; ++i) {
        declared = 2u * GetBE16(file + 20 + 30 * i + 22);
        if (i < index) offset += declared;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    static TFuzzFile input("module-input");
    enum { kS3M, kMOD31, kMOD15, kIT, kXM, kReaders };
    const unsigned reader = bytes[0] % kReaders;
    const std::uint8_t* file = bytes + 1;
    const std::size_t fileSize = size - 1;
    input.Fill(file, fileSize);

    auto opened = std::make_unique<TInputFile>();
    FUZZ_CHECK(opened->Open(input.Path()));
    std::unique_ptr<TModule> module;
    try {
        switch (reader) {
            case kS3M: module = ReadS3M(std::move(opened), input.Path()); break;
            case kMOD31:
            case kMOD15:
                module = ReadMOD(std::move(opened), input.Path(),
                                 reader == kMOD31 ? TModForm::k31Samples : TModForm::k15Samples);
                break;
            case kIT: module = ReadIT(std::move(opened), input.Path()); break;
            default: module = ReadXM(std::move(opened), input.Path()); break;
        }
    } catch (const TXFile& failure) {
        // Only an XM of an older version is refused whole.
        FUZZ_CHECK(reader == kXM && failure.code == kErrNotModule);
        return 0;
    }
    FUZZ_CHECK(module != nullptr);
    const TModuleListing& listing = module->Listing();
    if (reader == kS3M && fileSize >= 96) FUZZ_CHECK(listing.samples.size() <= GetLE16(file + 34));
    if (reader == kIT && fileSize >= 0xC0)
        FUZZ_CHECK(listing.samples.size() <= GetLE16(file + 0x24));
    if (reader == kMOD31 || reader == kMOD15)
        FUZZ_CHECK(listing.samples.empty() ||
                   listing.samples.size() == (reader == kMOD31 ? 31u : 15u));
    // The fewest bits a frame takes in the file: one bit a channel (IT
    // compression at its narrowest); 4 bits of ADPCM; a byte otherwise.
    const std::uint64_t mostBytesPerFileByte = reader == kIT ? 2 * 2 * 8 : reader == kXM ? 2 : 1;

    std::size_t read = 0;
    for (std::size_t i = 0; i < listing.samples.size(); ++i) {
        const TModuleSample& sample = listing.samples[i];
        const TSampleDescription& description = sample.description;
        FUZZ_CHECK(sample.number == i + 1);
        FUZZ_CHECK(description.channels == 1 || description.channels == 2);
        FUZZ_CHECK(description.bits == 8 || description.bits == 16);
        FUZZ_CHECK(description.volume <= 64);
        for (const auto& loop : {description.loop, description.sustainLoop})
            FUZZ_CHECK(!loop || (loop->begin < loop->end && loop->end <= sample.frames));
        FUZZ_CHECK(sample.DataBytes() <= mostBytesPerFileByte * fileSize);
        if (sample.IsEmpty()) {
            TSoundOutcome nothing;
            FUZZ_CHECK(module->ReadData(i, nothing) == nullptr && nothing.Ok());
            continue;
        }
        if (read++ == kSamplesRead) break;
        TSoundOutcome outcome;
        const std::unique_ptr<TBigBuffer> data = module->ReadData(i, outcome);
        if (reader == kIT || reader == kXM) {
            // Compressed data may break off inside a block the file holds whole.
            FUZZ_CHECK(data != nullptr ? outcome.Ok() : outcome.Code() == kErrOpen);
            if (data == nullptr) continue;
        }
        FUZZ_CHECK(data != nullptr);
        FUZZ_CHECK(data->Size() == sample.DataBytes());
        FUZZ_CHECK(outcome.Ok());

        std::uint64_t offset = 0, stride = 0;
        bool isSigned = true;
        if (reader == kXM) continue;
        if (reader == kIT) {
            // The header the slot's pointer names; only plain little-endian
            // data are compared byte for byte.
            const std::uint8_t* header = file + GetLE32(file + 0xC0 + GetLE16(file + 0x20) +
                                                        4 * GetLE16(file + 0x22) + 4 * i);
            const std::uint8_t flags = header[18], convert = header[46];
            if ((flags & 8) != 0 || convert == 0xFF || (convert & 6) != 0) continue;
            offset = GetLE32(header + 72);
            stride = std::uint64_t{GetLE32(header + 48)} * (description.bits / 8);
            isSigned = (convert & 1) != 0;
        } else if (reader == kS3M) {
            const std::uint8_t* record =
                file + GetLE16(file + 96 + GetLE16(file + 32) + 2 * i) * 16;
            offset = ((std::uint64_t{record[13]} << 16) | GetLE16(record + 14)) * 16;
            stride = std::uint64_t{GetLE32(record + 16)} * (description.bits / 8);
            isSigned = file[42] == 1;
        } else {
            std::uint64_t declared = 0;
            ModPlace(file, reader == 2, i, offset, declared);
            FUZZ_CHECK(sample.frames == std::min<std::uint64_t>(
                                            declared, fileSize > offset ? fileSize - offset : 0));
        }
        FUZZ_CHECK(BufferBytes(*data) == Expected(file, offset, stride, sample.frames,
                                                  description.channels, description.bits / 8,
                                                  isSigned));
    }
    return 0;
}
