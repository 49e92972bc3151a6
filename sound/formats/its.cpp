/*
 * Loads and saves a single sample behind an IT sample header. A load first runs ReadItsLayout,
 * which parses the header and measures how many whole frames the data hold, then LoadItsData,
 * which turns that layout into a buffer and a description. A save goes the other way: the loops
 * are cut to the buffer's frames, ItsFileHeader packs the description, and the samples follow it,
 * one channel's run after the other. In both directions a TXFile thrown on the way ends in Fail.
 */
#include "sound/formats/its.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/endian.h"
#include "platform/fileio.h"
#include "platform/pathtext.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/decodedload.h"
#include "sound/formats/itsample.h"
#include "sound/formats/storedwrite.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

using namespace it_sample;

// The default pan byte: centre, its "use" bit off.
constexpr std::uint8_t kNoPan = 32;

}  // namespace

// The array starts zeroed, so short names end in zeros and a field left unset reads as 0. The
// loops go in as they come: the caller cuts them to `frames` first, as Save does.
std::array<std::uint8_t, kITSampleHeaderSize> ItsFileHeader(const std::string& path,
                                                            const TSampleDescription& held,
                                                            std::uint32_t frames) {
    std::array<std::uint8_t, kITSampleHeaderSize> header{};
    std::memcpy(&header[kMarkerAt], "IMPS", 4);
    const std::string dosName = DosNameField(path);
    std::copy_n(dosName.begin(), std::min(dosName.size(), kDosNameWidth),
                header.begin() + kDosNameAt);
    header[kGlobalVolumeAt] = kFullVolume;
    std::uint8_t flags = frames > 0 ? kFlagHasSample : 0;
    if (held.bits == 16) flags |= kFlag16Bit;
    if (held.channels == 2) flags |= kFlagStereo;
    // Both loops with their kinds; a backward loop, which the format does not
    // know, plays forward.
    const auto putLoop = [&](const std::optional<TSampleLoop>& loop, std::size_t beginAt,
                             std::size_t endAt, std::uint8_t on, std::uint8_t pingPong) {
        // Without a loop both its flags and its two positions stay 0.
        if (!loop) return;
        flags |= on;
        if (loop->kind == TLoopKind::kPingPong) flags |= pingPong;
        PutLE32(&header[beginAt], loop->begin);
        PutLE32(&header[endAt], loop->end);
    };
    putLoop(held.loop, kLoopBeginAt, kLoopEndAt, kFlagLoop, kFlagPingPongLoop);
    putLoop(held.sustainLoop, kSustainBeginAt, kSustainEndAt, kFlagSustain, kFlagPingPongSustain);
    header[kFlagsAt] = flags;
    // A volume of 100 is written as 64.
    header[kVolumeAt] = std::min(held.volume, kFullVolume);
    // At most 25 of the field's 26 bytes are filled, so the last one stays the closing zero.
    std::copy_n(held.name.begin(), std::min(held.name.size(), kITSNameLength),
                header.begin() + kNameAt);
    header[kConvertAt] = kConvertSigned;
    header[kConvertAt + 1] = kNoPan;
    PutLE32(&header[kLengthAt], frames);
    PutLE32(&header[kC5SpeedAt], held.rate);
    // The data follow the header directly, so their offset is the header's own size, 80.
    PutLE32(&header[kDataAt], kITSampleHeaderSize);
    return header;
}

// The size is tested first, so memcmp does not read past a shorter head.
bool IsITSHead(const std::uint8_t* head, std::size_t size) {
    return size >= 4 && std::memcmp(head, "IMPS", 4) == 0;
}

TItsLayout ReadItsLayout(TInputFile& file, const std::string& name) {
    std::array<std::uint8_t, kITSampleHeaderSize> bytes{};
    // A file shorter than the whole header is refused here too, even when it begins with the
    // marker.
    if (!file.Seek(0) || file.Read(bytes.data(), bytes.size()) != bytes.size() ||
        !IsITSHead(bytes.data(), bytes.size()))
        throw TXFile(kErrNotFormat, name, "no IT sample header ('IMPS')");
    TItsLayout layout;
    layout.header = ParseITSampleHeader(bytes.data());
    const TITSampleHeader& header = layout.header;
    // An .its file is always of a tracker whose stereo flag means stereo.
    layout.form = ITStoredForm(header, true);
    // With the sample flag off or a length of 0, `frames` stays 0 and the data offset is not
    // looked at.
    if (header.HasSample()) {
        const std::uint64_t length = file.Length();
        if (layout.form.encoding == TSampleEncoding::kIT214 ||
            layout.form.encoding == TSampleEncoding::kIT215) {
            TStoredBytes measured(file, name);
            bool broken = false;
            // `layout.form` is passed itself, not a copy: the measuring also fills in its channel
            // stride, which a load of stereo data needs to find the second stream.
            layout.frames =
                ITCompressedFrames(measured, header.dataAt, header.length, layout.form, broken);
            if (broken)
                layout.notes.push_back(
                    "a block of its compressed data is too short for its samples");
        } else {
            // The subtraction is unsigned. Data said to begin at 500 in a file of 300 bytes would
            // wrap to a huge count; the test makes it 0 bytes, and so 0 frames.
            layout.frames = ITFramesHeld(header, layout.form,
                                         length > header.dataAt ? length - header.dataAt : 0);
        }
        if (layout.frames < header.length)
            layout.notes.push_back("it holds " + std::to_string(layout.frames) + " of the " +
                                   std::to_string(header.length) + " frames its header counts");
    }
    if (header.globalVolume < kFullVolume)
        layout.notes.push_back("its global volume " + std::to_string(header.globalVolume) +
                               " (of 64) is not kept");
    return layout;
}

std::unique_ptr<TBigBuffer> LoadItsData(std::unique_ptr<TInputFile> file, const TItsLayout& layout,
                                        const std::string& name, TNarrowTarget widest,
                                        TSampleDescription& description, std::uint64_t mostFrames) {
    const TStoredForm& form = layout.form;
    const std::uint64_t frames = std::min(layout.frames, mostFrames);
    description = DescribeITSample(layout.header, form, layout.frames);
    std::unique_ptr<TBigBuffer> loaded;
    // Both bits and channels must fit for the file to be viewed as it is stored. With a `widest`
    // of 8 bits and one channel, a 16-bit mono sample fails the first test and is decoded and
    // narrowed instead.
    if (form.bits <= widest.bits && form.channels <= widest.channels) {
        loaded = ViewOfFile(std::move(file), name, layout.header.dataAt, form, frames);
    } else {
        // The decoder is built in a statement of its own because it needs `*file` before the
        // pointer is moved from. The move hands on only the pointer; the TInputFile stays at its
        // address.
        auto decoder = std::make_unique<TStoredDecoder>(
            TStoredBytes(*file, name), layout.header.dataAt, form, frames, layout.header.c5Speed);
        loaded =
            LoadDecoded(std::move(file), std::move(decoder), frames, widest, name, description);
    }
    // IT compression is measured by its blocks' byte counts alone: a block
    // whose bits end before its samples do is found only by decoding it. It
    // is decoded through once here, in pieces, so that the load fails with
    // what is wrong rather than a save reading the view later.
    const bool compressed =
        form.encoding == TSampleEncoding::kIT214 || form.encoding == TSampleEncoding::kIT215;
    if (THeldFrames* view = loaded->View(); compressed && view != nullptr) {
        // Skipping every frame forces the decoding, and Rewind then puts the view back at its
        // first frame for whoever reads it next.
        view->Skip(view->Frames());
        view->Rewind();
    }
    return loaded;
}

TITSFile::TITSFile(const std::string& fileName, TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        const TItsLayout layout = ReadItsLayout(*file, name);
        outcome.notes = layout.notes;
        // `buffer` is assigned last, once the load has returned; release() gives up the
        // unique_ptr's ownership to it.
        buffer =
            LoadItsData(std::move(file), layout, name, widest, description, mostFrames).release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TITSFile::Save() {
    try {
        // A copy, so that cutting the loops for the file leaves the object's own description as it
        // was.
        TSampleDescription held = description;
        // At least 1, as the next line divides by it.
        const std::uint32_t frameBytes = std::max(1u, held.BytesPerFrame());
        // A partial frame at the end is not counted: 10 bytes of 4-byte frames make 2 frames.
        // Without a buffer the count is 0, and the header's sample flag stays off.
        const std::uint32_t frames = buffer != nullptr ? buffer->Size() / frameBytes : 0;
        held.loop = LoopWithin(held.loop, frames);
        held.sustainLoop = LoopWithin(held.sustainLoop, frames);
        const auto header = ItsFileHeader(name, held, frames);
        // Each channel's samples in a run of their own, signed.
        TStoredForm form = TStoredForm::Pcm(held.bits, true, held.channels);
        // Matches what ITStoredForm says of a stereo sample, so that a load finds the channels
        // where this puts them.
        form.split = held.channels > 1;
        WriteSampleFileWith(name, header.data(), header.size(), buffer, [&](TSampleSink& sink) {
            // Each channel takes its own pass over the whole buffer, with a fresh writer: frames
            // L0 R0 L1 R1 go out as L0 L1 R0 R1. A false from either call ends the writing before
            // the next channel starts.
            for (unsigned channel = 0; channel < held.channels; ++channel) {
                TStagedSegmentWrite<TStoreChannel> write{
                    TStoreChannel{TStoredWriter(form), channel, frameBytes}};
                if (!WriteSegments(sink, buffer, write)) return false;
                if (!sink.Finish()) return false;
            }
            return true;
        });
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
