/*
 * Turns an Impulse Tracker module into a TStoredModule whose listing has an entry for each sample
 * offset read, empty and damaged slots included. ReadIT reads the header first, since its counts
 * say where the offset tables stand, then follows each sample offset to a header and from there to
 * the data's place, form and frame count. Damage does not stop the reading: what concerns the
 * module goes into the listing's notes, what concerns one sample into that sample's own.
 */
#include "sound/modules/it.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "sound/codecs/itcompression.h"
#include "sound/codecs/storedsamples.h"
#include "sound/formats/itsample.h"
#include "sound/modules/storedmodule.h"

namespace {

// `rest` is joined on as it stands, so it brings its own space or punctuation: " skipped" as well
// as "'s global volume".
std::string Numbered(unsigned number, const std::string& rest) {
    return "sample " + std::to_string(number) + rest;
}

// The 32-bit offsets of a table at `at`, as many of `count` as the file
// holds; `what` names the table in the note for a cut one.
std::vector<std::uint32_t> ReadOffsets(TStoredModule& module, std::uint64_t at, unsigned count,
                                       const std::string& what) {
    const std::vector<std::uint8_t> bytes = module.ReadSpan(at, std::size_t{count} * 4);
    std::vector<std::uint32_t> offsets;
    // A trailing fragment of an offset is dropped: 10 bytes of a table of 4 give two offsets, and
    // the note then says 2 of 4 are missing.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) offsets.push_back(GetLE32(&bytes[i]));
    if (offsets.size() < count)
        module.Contents().damage.push_back("the file ends inside the " + what +
                                           " table: " + std::to_string(count - offsets.size()) +
                                           " of " + std::to_string(count) + " are missing");
    return offsets;
}

// For each sample number (from 1), the name of the first instrument whose
// keyboard plays it.
std::vector<std::string> InstrumentNames(TStoredModule& module,
                                         const std::vector<std::uint32_t>& instruments,
                                         unsigned samples) {
    using namespace it_header;
    // Indexed by sample number, so entry 0 stays unused. `named` is kept apart from the names
    // because an instrument with an empty name still claims its samples; a later one must not
    // replace it.
    std::vector<std::string> names(samples + 1);
    std::vector<bool> named(samples + 1, false);
    for (const std::uint32_t at : instruments) {
        // A zero offset stands for no instrument; followed, it would take the module's own header
        // for a record.
        if (at == 0) continue;
        const std::vector<std::uint8_t> record =
            module.ReadSpan(at, kKeyboardAt + 2 * kKeyboardNotes);
        // A cut record names nothing; the samples need no instrument.
        if (record.size() < kKeyboardAt + 2 * kKeyboardNotes) continue;
        const std::string name = FieldText(&record[kInstrumentNameAt], kInstrumentNameWidth);
        for (std::size_t note = 0; note < kKeyboardNotes; ++note) {
            // The keyboard holds two bytes a note, the second being the sample number.
            const unsigned sample = record[kKeyboardAt + 2 * note + 1];
            // The number comes from the file, so it is held to the table's size before it indexes
            // `named` and `names`; 0 means the note plays no sample.
            if (sample == 0 || sample > samples || named[sample]) continue;
            named[sample] = true;
            names[sample] = name;
        }
    }
    return names;
}

// The frames a compressed sample holds, and where its second channel
// begins; `broken` when a block of either channel is too short for its
// samples.
std::uint64_t CompressedFrames(TStoredModule& module, std::uint64_t offset, std::uint64_t declared,
                               TStoredForm& form, bool& broken) {
    TStoredBytes bytes(module.File(), module.Path());
    return ITCompressedFrames(bytes, offset, declared, form, broken);
}

// The note for a compressed sample whose blocks break off before its end.
std::string BrokenNote(unsigned number, std::uint64_t frames, std::uint64_t declared) {
    const std::string why = ": a block of its compressed data is too short for its samples";
    return frames == 0 ? Numbered(number, " skipped" + why)
                       : Numbered(number, " cut to " + std::to_string(frames) + " of " +
                                              std::to_string(declared) + " frames" + why);
}

}  // namespace

bool HasITMarker(const std::uint8_t* head, std::size_t size) {
    return size >= 4 && std::memcmp(head, "IMPM", 4) == 0;
}

// Takes over the file and gives back a module even when the header is cut. The "IMPM" marker is
// not tested here; HasITMarker does that.
std::unique_ptr<TModule> ReadIT(std::unique_ptr<TInputFile> file, const std::string& path) {
    using namespace it_header;
    auto module = std::make_unique<TStoredModule>(std::move(file), path);
    TModuleListing& listing = module->Contents();
    listing.format = "IT (Impulse Tracker)";
    const std::vector<std::uint8_t> header = module->ReadSpan(0, kSize);
    if (header.size() < kSize) {
        // The sizes are unsigned, so the subtraction below needs this test: a header ending before
        // the title would wrap to a huge length.
        if (header.size() > kTitleAt)
            listing.title =
                FieldText(&header[kTitleAt], std::min(header.size() - kTitleAt, kTitleWidth));
        listing.damage.push_back("the header is cut: the file ends");
        return module;
    }
    listing.title = FieldText(&header[kTitleAt], kTitleWidth);
    const unsigned orders = GetLE16(&header[kOrderCountAt]);
    const unsigned instrumentCount = GetLE16(&header[kInstrumentCountAt]);
    const unsigned sampleCount = GetLE16(&header[kSampleCountAt]);
    const std::uint16_t createdWith = GetLE16(&header[kCreatedWithAt]);
    const bool useInstruments = (GetLE16(&header[kFlagsAt]) & kFlagInstruments) != 0;

    // The order list takes a byte an entry and the tables after it four: with 10 orders and 3
    // instruments the sample table begins 22 bytes after the header.
    const std::uint64_t instrumentsAt = kSize + orders;
    const std::uint64_t samplesAt = instrumentsAt + 4ull * instrumentCount;
    const std::vector<std::uint32_t> samples =
        ReadOffsets(*module, samplesAt, sampleCount, "sample");
    // Sized by the offsets actually read, not by the header's count, so that every number the loop
    // below reaches has an entry, empty where instruments are not in use.
    std::vector<std::string> instrumentNames(samples.size() + 1);
    if (useInstruments)
        instrumentNames = InstrumentNames(
            *module, ReadOffsets(*module, instrumentsAt, instrumentCount, "instrument"),
            static_cast<unsigned>(samples.size()));

    const std::uint64_t fileLength = module->FileLength();
    const bool stereoMeansStereo = createdWith >= it_sample::kFirstStereoVersion;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto number = static_cast<unsigned>(i + 1);
        TModuleSample sample;
        sample.number = number;
        sample.instrumentName = instrumentNames[number];
        TStoredData where;
        if (samples[i] == 0) {  // no header: an empty slot
            module->Add(std::move(sample), where);
            continue;
        }
        const std::vector<std::uint8_t> bytes = module->ReadSpan(samples[i], kITSampleHeaderSize);
        if (bytes.size() < kITSampleHeaderSize) {
            sample.damage.push_back(
                Numbered(number, " skipped: the file ends before its header does"));
            module->Add(std::move(sample), where);
            continue;
        }
        const TITSampleHeader record = ParseITSampleHeader(bytes.data());
        if (!record.marked) {
            sample.damage.push_back(
                Numbered(number, " skipped: its header is not marked as a sample's (IMPS)"));
            module->Add(std::move(sample), where);
            continue;
        }
        where.offset = record.dataAt;
        where.form = ITStoredForm(record, stereoMeansStereo);
        if (record.HasSample()) {
            const bool compressed = where.form.encoding == TSampleEncoding::kIT214 ||
                                    where.form.encoding == TSampleEncoding::kIT215;
            bool broken = false;
            // Blocks have to be walked to count compressed frames, which also completes
            // `where.form`, so this comes before the form is used below. Plain data are measured
            // against the rest of the file; an offset past its end leaves 0 bytes, where the bare
            // subtraction would wrap.
            sample.frames =
                compressed
                    ? CompressedFrames(*module, where.offset, record.length, where.form, broken)
                    : ITFramesHeld(record, where.form,
                                   fileLength > where.offset ? fileLength - where.offset : 0);
            // One note at most: a broken block already explains the missing frames.
            if (broken)
                sample.damage.push_back(BrokenNote(number, sample.frames, record.length));
            else
                NoteMissingFrames(sample, record.length);
        }
        sample.description = DescribeITSample(record, where.form, sample.frames);
        if (!sample.IsEmpty() && record.globalVolume < 64)
            sample.remarks.push_back(Numbered(number, "'s global volume " +
                                                          std::to_string(record.globalVolume) +
                                                          " (of 64) is not kept"));
        module->Add(std::move(sample), where);
    }
    return module;
}
