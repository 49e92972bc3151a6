/*
 * Reads 16-bit mono samples that stand behind a fixed header, and a trailer whose place follows
 * from the header's sample count. ReadSampleVisionLayout checks the header and gathers name,
 * length, rate and loop into a layout; LoadSampleVisionData then makes the buffer from it, with
 * the samples as stored or narrowed. The constructor runs the two in that order, since loading
 * takes the file over. Failures travel as TXFile up to the constructor, which hands them to Fail,
 * so they do not reach its caller as exceptions.
 */
#include "sound/formats/samplevision.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/endian.h"
#include "platform/fileio.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/decodedload.h"
#include "sound/sample/errors.h"

namespace {

constexpr char kMarker[] = "SOUND SAMPLE DATA ";
// Leaves out the literal's terminating zero, which is no part of the marker: 18 bytes are
// compared, the last one a space.
constexpr std::size_t kMarkerSize = sizeof kMarker - 1;
constexpr std::size_t kNameAt = 82;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kCountAt = 112;

// The trailer after the samples: a reserved word, eight loops of start,
// end (32 bits each), type and count, eight markers of a 10-character name
// and a position, the MIDI note, the rate.
constexpr std::size_t kLoops = 8;
constexpr std::size_t kLoopSize = 11;
constexpr std::size_t kLoopsAt = 2;
// 2 + 88 + 112 + 1 = 203.
constexpr std::size_t kRateAt = kLoopsAt + kLoops * kLoopSize + 8 * 14 + 1;
// 215 bytes. A file that ends anywhere inside them, even after the rate, counts as having no
// trailer.
constexpr std::size_t kTrailerSize = kRateAt + 4 + 8;
constexpr std::uint8_t kLoopForward = 1;
constexpr std::uint8_t kLoopForwardBackward = 2;

std::string NameOf(const std::uint8_t* field) {
    std::string name(field, std::find(field, field + kNameWidth, 0));
    // For a name of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

}  // namespace

bool IsSampleVisionHead(const std::uint8_t* head, std::size_t size) {
    // The size is tested first, so that memcmp does not read past a short head.
    return size >= kMarkerSize && std::memcmp(head, kMarker, kMarkerSize) == 0;
}

TSampleVisionLayout ReadSampleVisionLayout(TInputFile& file, const std::string& name,
                                           std::uint32_t rate) {
    std::array<std::uint8_t, kSampleVisionHeaderSize> header{};
    if (!file.Seek(0) || file.Read(header.data(), header.size()) != header.size() ||
        !IsSampleVisionHead(header.data(), header.size()))
        throw TXFile(kErrNotFormat, name, "no SampleVision header ('SOUND SAMPLE DATA')");
    TSampleVisionLayout layout;
    layout.name = NameOf(&header[kNameAt]);
    layout.count = GetLE32(&header[kCountAt]);
    // The full header was read, so the subtraction cannot wrap. A file of 1116 bytes with a count
    // of 1000 holds 500. In a whole file this also counts the trailer's bytes, which the minimum
    // below cuts off.
    const std::uint64_t held = (file.Length() - kSampleVisionHeaderSize) / 2;
    layout.frames = std::min<std::uint64_t>(layout.count, held);
    if (layout.frames < layout.count)
        layout.notes.push_back("it holds " + std::to_string(layout.frames) + " of the " +
                               std::to_string(layout.count) + " samples its header counts");

    // The trailer, where the file holds it whole.
    std::array<std::uint8_t, kTrailerSize> trailer{};
    // Placed by the declared count, not by the frames held, and widened first because twice a
    // 32-bit count may not fit in 32 bits.
    const std::uint64_t trailerAt = kSampleVisionHeaderSize + 2 * std::uint64_t{layout.count};
    const bool hasTrailer =
        file.ReadAt(trailerAt, trailer.data(), trailer.size()) == trailer.size();
    layout.rate = hasTrailer ? GetLE32(&trailer[kRateAt]) : 0;
    if (layout.rate == 0) {
        layout.rate = rate;
        layout.notes.push_back(hasTrailer
                                   ? "its trailer gives a rate of 0: the rate given was taken"
                                   : "it ends before its trailer: the rate given was taken");
    }
    // An entry that LoopWithin turns down leaves layout.loop empty, so the search goes on to the
    // next one.
    for (std::size_t i = 0; hasTrailer && i < kLoops && !layout.loop; ++i) {
        const std::uint8_t* loop = &trailer[kLoopsAt + i * kLoopSize];
        const std::uint8_t type = loop[8];
        if (type != kLoopForward && type != kLoopForwardBackward) continue;
        layout.loop = LoopWithin(
            TSampleLoop{GetLE32(loop), GetLE32(loop + 4),
                        type == kLoopForward ? TLoopKind::kForward : TLoopKind::kPingPong},
            layout.frames);
    }
    return layout;
}

std::unique_ptr<TBigBuffer> LoadSampleVisionData(std::unique_ptr<TInputFile> file,
                                                 const TSampleVisionLayout& layout,
                                                 const std::string& name, TNarrowTarget widest,
                                                 TSampleDescription& description,
                                                 std::uint64_t mostFrames) {
    // The samples are the buffer's own 16-bit form, narrowed for a load that
    // holds 8 bits.
    const TStoredForm form = TStoredForm::Pcm(16, true);
    const std::uint64_t frames = std::min(layout.frames, mostFrames);
    description.rate = layout.rate;
    // The data are mono already, so the width alone decides whether they can stay as they are in
    // the file.
    if (widest.bits >= 16) {
        description.bits = 16;
        description.channels = 1;
        return ViewOfFile(std::move(file), name, kSampleVisionHeaderSize, form, frames);
    }
    // Made before the call below moves `file` away, after which *file could no longer be used
    // here.
    auto decoder = std::make_unique<TStoredDecoder>(
        TStoredBytes(*file, name), kSampleVisionHeaderSize, form, frames, layout.rate);
    return LoadDecoded(std::move(file), std::move(decoder), frames, widest, name, description);
}

TSampleVisionFile::TSampleVisionFile(const std::string& fileName, std::uint32_t rate,
                                     TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TSampleVisionLayout layout = ReadSampleVisionLayout(*file, name, rate);
        outcome.notes = layout.notes;
        std::unique_ptr<TBigBuffer> loaded =
            LoadSampleVisionData(std::move(file), layout, name, widest, description, mostFrames);
        description.name = layout.name;
        description.loop = layout.loop;
        // Set last, so a load that throws TXFile never gets here; release() passes ownership to
        // the raw pointer.
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TSampleVisionFile::Save() {
    Fail(TXFile(kErrWrite, name, "SampleVision files are read, not written"));
}
