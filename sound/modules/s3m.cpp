/*
 * Builds the sample listing of a ScreamTracker 3 module without reading any sample data. ReadS3M
 * goes from the fixed header to the parapointer table behind the order list, and from each pointer
 * to a record, which Instrument turns into a slot and the place of its data; the TStoredModule
 * keeps both for loading later. Damage is noted instead of thrown, in the listing for the header
 * and table and in the slot for a single record. Slots are numbered by table position, so an empty
 * or unreadable one still uses up its number.
 */
#include "sound/modules/s3m.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "sound/formats/st3sample.h"
#include "sound/modules/storedmodule.h"

namespace {

constexpr std::uint64_t kParagraph = 16;

std::string Numbered(unsigned number, const std::string& rest) {
    return "sample " + std::to_string(number) + rest;
}

// One instrument record, and where its data lie. `fileLength` decides how
// much of the data the file holds.
TModuleSample Instrument(unsigned number, const std::uint8_t* bytes, std::uint64_t fileLength,
                         bool signedData, TStoredData& where) {
    const TST3SampleRecord record = TST3SampleRecord::Read(bytes);
    TModuleSample sample;
    sample.number = number;
    // Set before the type is looked at, so an empty slot or an AdLib instrument still shows its
    // name.
    sample.description.name = record.name;
    if (record.type == TST3SampleRecord::kTypeEmpty) return sample;
    if (record.type != TST3SampleRecord::kTypeSample) {
        sample.remarks.push_back(
            Numbered(number, " is an AdLib instrument, which holds no samples"));
        return sample;
    }
    // Describing no frames is enough for a packed sample, which returns below with `where`
    // untouched; a readable one is described again once its frames are counted.
    sample.description = record.Describe(0);
    if (record.IsPacked()) {
        sample.damage.push_back(
            Numbered(number, record.pack == smp_header::kPackedADPCM
                                 ? " skipped: its data are packed (ADPCM), which cannot be read"
                                 : " skipped: its data are packed (pack byte " +
                                       std::to_string(record.pack) + "), which cannot be read"));
        return sample;
    }

    // The record is a .smp header whose data begin at its memory segment
    // instead of 80: what the file holds after that point counts as it does
    // after a .smp header, and only frames whose every channel is there count.
    const std::uint64_t dataAt = record.DataOffset();
    // The test keeps the unsigned subtraction from wrapping: data said to begin at 5000 in a file
    // of 4000 bytes have 0 bytes, not a huge count.
    sample.frames = record.FramesHeld(fileLength > dataAt ? fileLength - dataAt : 0);
    NoteMissingFrames(sample, record.length);
    sample.description = record.Describe(sample.frames);
    where.offset = dataAt;
    where.form = record.Form(signedData);
    return sample;
}

}  // namespace

bool HasS3MMarker(const std::uint8_t* head, std::size_t size) {
    return size >= s3m_header::kMarkerAt + 4 &&
           std::memcmp(head + s3m_header::kMarkerAt, "SCRM", 4) == 0;
}

std::unique_ptr<TModule> ReadS3M(std::unique_ptr<TInputFile> file, const std::string& path) {
    using namespace s3m_header;
    auto module = std::make_unique<TStoredModule>(std::move(file), path);
    TModuleListing& listing = module->Contents();
    listing.format = "S3M (ScreamTracker 3)";
    const std::vector<std::uint8_t> header = module->ReadSpan(0, kSize);
    // The counts lie behind the title, so a cut header gives only as much of the title as it
    // holds, and no slots.
    if (header.size() < kSize) {
        listing.title = FieldText(header.data(), std::min(header.size(), kTitleWidth));
        listing.damage.push_back("the header is cut: the file ends");
        return module;
    }
    listing.title = FieldText(header.data() + kTitleAt, kTitleWidth);
    const unsigned orders = GetLE16(&header[kOrderCountAt]);
    const unsigned count = GetLE16(&header[kInstrumentCountAt]);
    // Any value but 1 is read as unsigned data.
    const bool signedData = header[kSampleFormatAt] == kSignedSamples;

    // The parapointers follow the order list.
    const std::vector<std::uint8_t> table = module->ReadSpan(kSize + orders, count * 2u);
    // Half a pointer at the cut is dropped: with 10 declared, 13 bytes give 6 whole ones, and 4
    // are reported missing.
    const unsigned present = static_cast<unsigned>(table.size() / 2);
    if (present < count)
        listing.damage.push_back(
            "the file ends inside the instrument table: " + std::to_string(count - present) +
            " of " + std::to_string(count) + " samples are missing");

    const std::uint64_t fileLength = module->FileLength();
    for (unsigned i = 0; i < present; ++i) {
        const unsigned number = i + 1;
        const std::uint64_t recordAt = GetLE16(&table[2 * i]) * kParagraph;
        TStoredData where;
        // A parapointer of 0 is a slot that a tracker left without a record.
        TModuleSample slot;
        slot.number = number;
        if (recordAt == 0) {
            module->Add(std::move(slot), where);
            continue;
        }
        const std::vector<std::uint8_t> record = module->ReadSpan(recordAt, kSMPHeaderSize);
        // Each record is found by its own pointer, so one that is cut costs only its slot and the
        // loop goes on.
        if (record.size() < kSMPHeaderSize) {
            slot.damage.push_back(
                Numbered(number, " skipped: the file ends before its record does"));
            module->Add(std::move(slot), where);
            continue;
        }
        TModuleSample sample = Instrument(number, record.data(), fileLength, signedData, where);
        module->Add(std::move(sample), where);
    }
    return module;
}
