// Loads any bytes as each of the formats beside WAV, .sam and .smp: AIFF
// and AIFF-C, 8SVX and 16SV, FLAC, ITS, SampleVision, Ogg and MP3 (each reader
// refuses the others' files by their first bytes, so one target learns them
// all).
//
// A load either fails with code 1, 5 or 8 and holds nothing, or holds 8-bit
// mono frames (the form a conversion to .smp loads) no more than the file
// can make: one a byte (half of one for SampleVision's 16-bit samples), two
// a byte for Fibonacci-delta 8SVX, eight a byte for IT-compressed ITS and
// what libsndfile decodes of an AIFF-C, 8192 for FLAC, 1024 for Ogg and MP3; its loop lies within
// them. Saving and loading again gives the same data, loop points and name
// (as far as the format holds it) and the volume (which AIFF keeps only as
// whole dB).
//
// Info's look at the header says what such a load holds (the same frames,
// rate, loop, volume and name) and refuses what it refuses with the same
// code; the start info reads for the pitch is the load's first frames. The
// content probes take the bytes too.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "sound/formats/aiff.h"
#include "sound/formats/compressedfile.h"
#include "sound/formats/flac.h"
#include "sound/formats/formattable.h"
#include "sound/formats/its.h"
#include "sound/formats/sampleinfo.h"
#include "sound/formats/sampleload.h"
#include "sound/formats/samplevision.h"
#include "sound/formats/svx.h"
#include "sound/sample/errors.h"

namespace {

// `longestName`: the characters a written name keeps (0: all of them).
template <typename File, typename... Arguments>
void Check(const std::string& path, std::size_t size, std::uint64_t framesPerByte, bool keepsVolume,
           std::size_t longestName, Arguments... arguments) {
    File loaded(path, arguments...);
    if (!loaded.valid) {
        FUZZ_CHECK(loaded.buffer == nullptr);
        const std::uint16_t code = loaded.outcome.Code();
        FUZZ_CHECK(code == kErrOpen || code == kErrUnreadable || code == kErrNotFormat);
        return;
    }
    FUZZ_CHECK(loaded.buffer != nullptr);
    FUZZ_CHECK(loaded.description.IsMono8());
    // A load that succeeded reads whole, views of the file too (an unchanged
    // file has every byte the load counted).
    const std::vector<std::uint8_t> data = BufferBytes(*loaded.buffer);
    FUZZ_CHECK(data.size() <= framesPerByte * size);
    if (loaded.description.loop) {
        FUZZ_CHECK(loaded.description.loop->begin < loaded.description.loop->end);
        FUZZ_CHECK(loaded.description.loop->end <= data.size());
    }
    const std::string copyPath = ScratchDirectory() + "/copy";
    loaded.SetName(copyPath);
    loaded.Save();
    if (!loaded.valid) {
        FUZZ_CHECK(loaded.outcome.Code() == kErrWrite);
        return;
    }
    File again(copyPath, arguments...);
    FUZZ_CHECK(again.valid);
    FUZZ_CHECK(again.description.rate == loaded.description.rate);
    // The loop's points; its kind is what the writer's format holds of it.
    const auto& loop = loaded.description.loop;
    FUZZ_CHECK(again.description.loop.has_value() == loop.has_value());
    if (loop) {
        FUZZ_CHECK(again.description.loop->begin == loop->begin);
        FUZZ_CHECK(again.description.loop->end == loop->end);
    }
    const std::string& name = loaded.description.name;
    FUZZ_CHECK(again.description.name ==
               (longestName == 0 ? name : name.substr(0, std::min(name.size(), longestName))));
    if (keepsVolume) FUZZ_CHECK(again.description.volume == loaded.description.volume);
    FUZZ_CHECK(BufferBytes(*again.buffer) == data);
}

// Info of `path` as a file of `kind` against a conversion's load of it to
// .smp (8-bit mono, a file without header loaded as raw data).
void CheckInfo(const std::string& path, FileType kind) {
    constexpr std::uint16_t kRate = 8363;
    TSampleInfo info;
    const TSoundOutcome described = ReadSampleInfo(path, kind, kRate, info);
    TLoadPurpose purpose = TLoadPurpose::ConversionTo(kTypeSmp, kRate);
    purpose.signed16 = info.signedData;
    purpose.ask = [](const TXSound&) { return kAnswerYes; };
    const std::unique_ptr<TSampleFile> loaded = LoadSample(path, kind, purpose);
    FUZZ_CHECK(loaded != nullptr);
    // Info counts IT-compressed blocks by their byte counts, as a module's
    // listing does, and does not decode them: a block whose bits end before
    // its samples do is found by the load alone.
    const bool decodedOnLoad = kind == kTypeIts && described && info.codec.rfind("IT 2.1", 0) == 0;
    if (decodedOnLoad && !loaded->valid && loaded->outcome.Code() == kErrOpen) return;
    if (!loaded->valid || !described) {
        FUZZ_CHECK(loaded->valid == static_cast<bool>(described));
        FUZZ_CHECK(loaded->outcome.Code() == described.Code());
        return;
    }
    const std::vector<std::uint8_t> data = BufferBytes(*loaded->buffer);
    const TSampleDescription& held = loaded->description;
    FUZZ_CHECK(held.rate == info.rate);
    // What libsndfile decodes has the frames its header counts, unless its
    // frames break off before: info does not decode them.
    const bool libsndfileDecodes =
        kind == kTypeFlac || kind == kTypeOgg || kind == kTypeMp3 ||
        (kind == kTypeAiff && info.codec.rfind("PCM", 0) != 0 && info.codec != "IEEE float");
    if (libsndfileDecodes && data.size() < info.frames) return;
    FUZZ_CHECK(data.size() == info.frames);
    FUZZ_CHECK(held.loop == info.instrumentLoop);
    FUZZ_CHECK(held.volume == info.instrumentVolume);
    FUZZ_CHECK(held.name == info.instrumentName);

    constexpr std::uint64_t kStartFrames = 100;
    TSampleStart start;
    FUZZ_CHECK(ReadSampleStart(path, info, kStartFrames, start));
    FUZZ_CHECK(start.buffer->Size() ==
               std::min(info.frames, kStartFrames) * start.description.BytesPerFrame());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static TFuzzFile input("formats-input");
    input.Fill(bytes, size);
    Check<TAIFFFile>(input.Path(), size, 8, false, 0);
    Check<TSVXFile>(input.Path(), size, 2, true, 0);
    Check<TFLACFile>(input.Path(), size, 8192, true, 0);
    Check<TITSFile>(input.Path(), size, 8, true, kITSNameLength);
    Check<TSampleVisionFile>(input.Path(), size, 1, true, 0, 8363u);
    Check<TCompressedFile>(input.Path(), size, 1024, true, 0, TDecoderContainer::kOgg);
    Check<TCompressedFile>(input.Path(), size, 1024, true, 0, TDecoderContainer::kMpeg);
    for (const FileType kind :
         {kTypeSmp, kTypeAiff, kTypeFlac, kType8svx, kTypeIts, kTypeOgg, kTypeMp3})
        CheckInfo(input.Path(), kind);
    if (const std::optional<FileType> found = TypeByContent(input.Path()))
        FUZZ_CHECK(FormatOf(*found) != nullptr);
    return 0;
}
