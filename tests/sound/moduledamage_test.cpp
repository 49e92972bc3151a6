// Damaged modules give what they hold: each sample cut to the frames the file
// has, a note for every sample cut or skipped, and never a read outside the
// file (the sanitizer build runs the same table). For S3M, MOD, IT and XM.
#include <gtest/gtest.h>

#include <functional>

#include "sound/moduletesting.h"
#include "support/fixtures.h"
#include "support/modules.h"

namespace {

using fixture::PutLE;

// What one slot must show: its length in frames, not bytes, and its notes word for word in order.
// An empty list of notes means the slot must come out whole.
struct SampleOutcome {
    std::uint64_t frames;
    std::vector<std::string> damage;
};

// One row of the table. The file is a function, so its bytes are built only when the row runs.
// Slots are listed from the first; a row has fewer than its valid module when the damage hides how
// many samples there are, as when an XM ends before an instrument.
struct DamageCase {
    const char* name;
    std::function<Bytes()> file;
    std::vector<std::string> moduleDamage;
    std::vector<SampleOutcome> samples;
};

// A sawtooth in the signed 8-bit range, -128 to 127. Seed 1 starts at 31 - 128 = -97 and climbs by
// 5, wrapping at 256. The seed shifts the start, so a sample read from a neighbour's data does not
// match its own values.
std::vector<int> Values(std::size_t count, int seed) {
    std::vector<int> values;
    for (std::size_t j = 0; j < count; ++j)
        values.push_back(static_cast<int>((seed * 31 + j * 5) % 256) - 128);
    return values;
}

// Three samples: 8-bit mono of 100 frames, 16-bit stereo of 50, 8-bit mono
// of 80; each one's data at a paragraph of its own.
fixture::S3mFile ValidS3m(std::int64_t lastLength = -1) {
    // The damage cases rely on the layout this gives: the records come before the data, and the
    // data follow in slot order, so a cut inside one sample also loses the samples after it.
    fixture::S3mModule module;
    fixture::S3mSample a;
    a.values = Values(100, 1);
    fixture::S3mSample b;
    b.flags = fixture::kSmpStereo | fixture::kSmp16Bit;
    // 100 values make 50 stereo frames. Times 200 they span -25600 to 25400, which fills both
    // bytes of a 16-bit sample without overflowing it.
    for (int v : Values(100, 2)) b.values.push_back(v * 200);
    fixture::S3mSample c;
    c.values = Values(80, 3);
    // Only the length in the record changes, not the 80 values stored. With the default of -1 the
    // record agrees with the values; 5000 makes it promise more than the file has.
    c.length = lastLength;
    module.samples = {a, b, c};
    return fixture::S3m(module);
}

// Three samples of 200, 100 and 60 bytes after two patterns.
fixture::ModFile ValidMod(std::uint16_t secondLengthWords = 50) {
    fixture::ModModule module;
    // The highest order entry sets the size of the pattern area: entries 0 and 1 mean two patterns
    // of 1024 bytes, so the samples begin 2048 bytes after the patterns do.
    module.orders = {0, 1};
    for (int i = 0; i < 3; ++i) {
        fixture::ModSample sample;
        sample.values = Values(i == 0 ? 200 : i == 1 ? 100 : 60, i);
        module.samples.push_back(sample);
    }
    fixture::ModFile file = fixture::Mod(module);
    // After a 20-byte title come records of 30 bytes, so the second starts at 50, with its length
    // at 22 inside it, high byte first and in words of two bytes. 50 words are the true 100 bytes.
    // 30000 words claim 60000, so sample 2 takes its own 100 bytes and the 60 of sample 3, giving
    // 160 frames and leaving sample 3 past the end.
    file.bytes[20 + 30 + 22] = static_cast<std::uint8_t>(secondLengthWords >> 8);
    file.bytes[20 + 30 + 23] = static_cast<std::uint8_t>(secondLengthWords);
    return file;
}

// Three samples: 8-bit mono of 100 frames; 16-bit stereo of 20000, IT 2.15
// compressed (two blocks a channel); 8-bit mono of 50000, IT 2.14 compressed
// (two blocks).
fixture::ItFile ValidIt() {
    fixture::ItModule module;
    module.samples.push_back({.values = Values(100, 1)});
    fixture::ItSample stereo{
        .sixteenBit = true, .stereo = true, .storage = fixture::ItStorage::kIt215};
    // 40000 values are 20000 stereo frames. A block holds 0x8000 bytes of unpacked data, which is
    // 16384 frames a channel at 16 bits and 32768 at 8 bits. So this sample needs blocks of 16384
    // and 3616 frames, and the next one blocks of 32768 and 17232.
    for (int v : Values(40000, 2)) stereo.values.push_back(v * 200);
    module.samples.push_back(stereo);
    module.samples.push_back({.storage = fixture::ItStorage::kIt214, .values = Values(50000, 3)});
    return fixture::It(module);
}

// The byte count of a compressed stream's block at `at`.
std::size_t BlockBytes(const Bytes& bytes, std::size_t at) { return fixture::GetLE(bytes, at, 2); }

// Three samples in two instruments: 8-bit mono of 100 frames and 16-bit
// stereo of 50, then 80 frames of ADPCM.
fixture::XmFile ValidXm() {
    fixture::XmModule module;
    fixture::XmSample stereo{.sixteenBit = true, .stereo = true};
    for (int v : Values(100, 2)) stereo.values.push_back(v * 200);
    // Slots are numbered across instruments: the first instrument holds samples 1 and 2, the
    // second holds sample 3. The ADPCM data are a table of 16 bytes and then two frames to a byte,
    // 56 bytes for these 80 frames.
    module.instruments = {{"first", {{.values = Values(100, 1)}, stereo}},
                          {"second", {{.values = fixture::Adpcm4Walk(80, 3), .adpcm = true}}}};
    return fixture::Xm(module);
}

// Works on its own copy, so the module it is given stays whole for other cases. The length must
// not exceed the size, since resize would then pad the file with zeros instead of cutting it.
Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Begins with a space because it is joined straight onto "sample N".
const std::string kPastEnd = " skipped: its data lie past the end of the file";

// The valid modules are built once, and the functions capture them by value because they run after
// these locals are gone. Changing one case's bytes therefore cannot affect another case.
std::vector<DamageCase> Cases() {
    const fixture::S3mFile s3m = ValidS3m();
    const fixture::ModFile mod = ValidMod();
    const fixture::ItFile it = ValidIt();
    const fixture::XmFile xm = ValidXm();
    return {
        {"S3M cut inside its last sample",
         [=] { return Cut(s3m.bytes, s3m.dataAt[2] + 30); },
         {},
         {{100, {}}, {50, {}}, {30, {"sample 3 cut to 30 of 80 frames: the file ends"}}}},
        {"S3M cut inside the right channel of a stereo sample",
         [=] { return Cut(s3m.bytes, s3m.dataAt[1] + 2 * 50 + 2 * 20 + 1); },
         {},
         {{100, {}},
          {20, {"sample 2 cut to 20 of 50 frames: the file ends"}},
          {0, {"sample 3" + kPastEnd}}}},
        {"S3M length that lies",
         [] { return ValidS3m(5000).bytes; },
         {},
         {{100, {}}, {50, {}}, {80, {"sample 3 cut to 80 of 5000 frames: the file ends"}}}},
        {"S3M data past the end",
         [=] {
             // This byte is the top of a 24-bit pointer counted in units of 16 bytes, so 0xFF
             // places the data at least 0xFF0000 * 16 = 267386880 bytes into the file. Only the
             // first slot is touched, and the other two must still read whole.
             Bytes bytes = s3m.bytes;
             bytes[s3m.recordAt[0] + 13] = 0xFF;  // the memory segment's high byte
             return bytes;
         },
         {},
         {{0, {"sample 1" + kPastEnd}}, {50, {}}, {80, {}}}},
        {"S3M record past the end",
         [=] {
             Bytes bytes = s3m.bytes;
             // Table entries are 16-bit numbers of 16-byte paragraphs, so slot 2 has its entry at
             // +2, and 0xFFFF points to byte 65535 * 16 = 1048560, past the end.
             PutLE(bytes, s3m.tableAt + 2, 0xFFFF, 2);
             return bytes;
         },
         {},
         {{100, {}}, {0, {"sample 2 skipped: the file ends before its record does"}}, {80, {}}}},
        {"S3M record cut",
         [=] { return Cut(s3m.bytes, s3m.recordAt[2] + 79); },
         {},
         {{0, {"sample 1" + kPastEnd}},
          {0, {"sample 2" + kPastEnd}},
          {0, {"sample 3 skipped: the file ends before its record does"}}}},
        {"S3M cut inside the instrument table",
         [=] { return Cut(s3m.bytes, s3m.tableAt + 3); },
         {"the file ends inside the instrument table: 2 of 3 samples are missing"},
         {{0, {"sample 1 skipped: the file ends before its record does"}}}},
        {"S3M cut inside its header",
         [=] { return Cut(s3m.bytes, 60); },
         {"the header is cut: the file ends"},
         {}},
        {"S3M packed sample",
         [=] {
             Bytes bytes = s3m.bytes;
             // Byte 30 of a record is its packing mark. The data are all there, so the slot is
             // skipped for their form and not for a missing end.
             bytes[s3m.recordAt[0] + 30] = 1;
             return bytes;
         },
         {},
         {{0, {"sample 1 skipped: its data are packed (ADPCM), which cannot be read"}},
          {50, {}},
          {80, {}}}},
        {"MOD cut inside its last sample",
         [=] { return Cut(mod.bytes, mod.dataAt + 200 + 100 + 10); },
         {},
         {{200, {}}, {100, {}}, {10, {"sample 3 cut to 10 of 60 frames: the file ends"}}}},
        {"MOD cut inside its pattern area",
         [=] { return Cut(mod.bytes, mod.patternsAt + 1500); },
         {"the pattern area is cut: the file ends 548 bytes before its end"},
         {{0, {"sample 1" + kPastEnd}},
          {0, {"sample 2" + kPastEnd}},
          {0, {"sample 3" + kPastEnd}}}},
        {"MOD length that lies",
         [] { return ValidMod(30000).bytes; },
         {},
         {{200, {}},
          {160, {"sample 2 cut to 160 of 60000 frames: the file ends"}},
          {0, {"sample 3" + kPastEnd}}}},
        {"MOD order entry beyond its patterns",
         [=] {
             Bytes bytes = mod.bytes;
             // The orders start at 952, after the title, 31 records and two more bytes: 20 + 930 +
             // 2. Entry 5 lies beyond the two orders in use but still counts towards the highest
             // pattern. Pattern 100 means 101 * 1024 = 103424 bytes of patterns, while the file
             // has 2048 + 360 = 2408 from there on, so 101016 are missing.
             bytes[952 + 5] = 100;
             return bytes;
         },
         {"the pattern area is cut: the file ends 101016 bytes before its end"},
         {{0, {"sample 1" + kPastEnd}},
          {0, {"sample 2" + kPastEnd}},
          {0, {"sample 3" + kPastEnd}}}},
        {"IT cut between two blocks of its last sample",
         [=] {
             // Each block starts with a 2-byte count that leaves itself out, hence the extra 2 to
             // reach the next block. The cut keeps the second block's count but none of its data,
             // so only the first block's 32768 frames remain.
             const std::size_t second = it.dataAt[2] + 2 + BlockBytes(it.bytes, it.dataAt[2]);
             return Cut(it.bytes, second + 2);
         },
         {},
         {{100, {}},
          {20000, {}},
          {32768, {"sample 3 cut to 32768 of 50000 frames: the file ends"}}}},
        {"IT cut inside the right channel's stream",
         [=] {
             // Past the left stream's two blocks and the right one's first.
             std::size_t at = it.dataAt[1];
             for (int block = 0; block < 3; ++block) at += 2 + BlockBytes(it.bytes, at);
             // One byte of the next count is left, so the right channel has one whole block. A
             // frame needs both channels, so 16384 frames are kept although the left channel has
             // all 20000.
             return Cut(it.bytes, at + 1);
         },
         {},
         {{100, {}},
          {16384, {"sample 2 cut to 16384 of 20000 frames: the file ends"}},
          {0, {"sample 3" + kPastEnd}}}},
        {"IT block too short for its samples",
         [=] {
             Bytes bytes = it.bytes;
             // The file itself is not cut, so the note must blame the block and not the end of the
             // file. As it is the first block, no frames come before it and the sample is skipped,
             // not shortened.
             PutLE(bytes, it.dataAt[2], 1, 2);  // 8 bits for 32768 samples
             return bytes;
         },
         {},
         {{100, {}},
          {20000, {}},
          {0, {"sample 3 skipped: a block of its compressed data is too short for its samples"}}}},
        {"IT cut inside a plain sample",
         [=] { return Cut(it.bytes, it.dataAt[0] + 30); },
         {},
         {{30, {"sample 1 cut to 30 of 100 frames: the file ends"}},
          {0, {"sample 2" + kPastEnd}},
          {0, {"sample 3" + kPastEnd}}}},
        {"IT data pointer past the end",
         [=] {
             Bytes bytes = it.bytes;
             // The pointer is so near 2^32 that adding the sample's 100 bytes in 32 bits would
             // wrap to 84, back inside the file. The expected note holds only if the bounds check
             // does not wrap.
             PutLE(bytes, it.headerAt[0] + 72, 0xFFFFFFF0, 4);
             return bytes;
         },
         {},
         {{0, {"sample 1" + kPastEnd}}, {20000, {}}, {50000, {}}}},
        {"IT header pointer past the end, and a header not marked",
         [=] {
             Bytes bytes = it.bytes;
             // Pointers are 4 bytes each, so this is slot 2's. Slots 2 and 3 fail for different
             // reasons, and each must give its own note without stopping the listing.
             PutLE(bytes, it.samplePointersAt + 4, 0xFFFFFFF0, 4);
             fixture::PutText(bytes, it.headerAt[2], "IMPX");
             return bytes;
         },
         {},
         {{100, {}},
          {0, {"sample 2 skipped: the file ends before its header does"}},
          {0, {"sample 3 skipped: its header is not marked as a sample's (IMPS)"}}}},
        {"IT of 10,000 sample slots cut inside its table",
         [=] {
             Bytes bytes = it.bytes;
             PutLE(bytes, 0x24, 10000, 2);
             // Two whole pointers and one byte of a third are left, so 10000 - 2 = 9998 are
             // missing. The listing gets slots only for the two pointers read, and both point past
             // the cut.
             return Cut(bytes, it.samplePointersAt + 4 * 2 + 1);
         },
         {"the file ends inside the sample table: 9998 of 10000 are missing"},
         {{0, {"sample 1 skipped: the file ends before its header does"}},
          {0, {"sample 2 skipped: the file ends before its header does"}}}},
        {"IT cut inside its header",
         [=] { return Cut(it.bytes, 100); },
         {"the header is cut: the file ends"},
         {}},
        {"XM cut inside its ADPCM sample",
         [=] { return Cut(xm.bytes, xm.dataAt[2] + 16 + 10); },
         {},
         {{100, {}}, {50, {}}, {20, {"sample 3 cut to 20 of 80 frames: the file ends"}}}},
        {"XM cut inside the right channel of a stereo sample",
         [=] { return Cut(xm.bytes, xm.dataAt[1] + 2 * 50 + 2 * 20 + 1); },
         // The next instrument's header would follow the data.
         {"the file ends before instrument 2 and the ones after it"},
         {{100, {}}, {20, {"sample 2 cut to 20 of 50 frames: the file ends"}}}},
        {"XM sample length that lies",
         [=] {
             Bytes bytes = xm.bytes;
             // The length of an ADPCM sample counts frames, not stored bytes. The 40 bytes left
             // after the table give 80 frames of the 5000 claimed.
             PutLE(bytes, xm.sampleHeaderAt[2], 5000, 4);
             return bytes;
         },
         {},
         {{100, {}}, {50, {}}, {80, {"sample 3 cut to 80 of 5000 frames: the file ends"}}}},
        {"XM header size of 0",
         [=] {
             Bytes bytes = xm.bytes;
             PutLE(bytes, 60, 0, 4);
             return bytes;
         },
         {"the header gives its own size as 0 bytes, too few for its fields: the patterns and "
          "samples cannot be found"},
         {}},
        {"XM header size of 2^32 - 1",
         [=] {
             Bytes bytes = xm.bytes;
             // The size is counted from its own field at 60. Added in 32 bits, 60 + 0xFFFFFFFF
             // would wrap to 59 and the patterns would be sought inside the header; the note
             // expects a position past the end.
             PutLE(bytes, 60, 0xFFFFFFFF, 4);
             return bytes;
         },
         {"the file ends inside pattern 0: the samples cannot be found"},
         {}},
        {"XM pattern size that points past the end",
         [=] {
             Bytes bytes = xm.bytes;
             // The size of a pattern's packed data is at 7 in its header. Skipping 65535 bytes
             // passes the end of the file, so no instrument is reached and no slots are listed.
             PutLE(bytes, xm.patternsAt + 7, 0xFFFF, 2);
             return bytes;
         },
         {"the file ends before instrument 1"},
         {}},
        {"XM instrument header size of 0",
         [=] {
             Bytes bytes = xm.bytes;
             // The size is the first field of an instrument and is needed to find what follows it.
             // The samples of instrument 1 were already found and stay whole, while sample 3 gets
             // no slot at all.
             PutLE(bytes, xm.instrumentAt[1], 0, 4);
             return bytes;
         },
         {"instrument 2 gives its header's size as 0 bytes, too few for its fields: it and the "
          "instruments after it cannot be read"},
         {{100, {}}, {50, {}}}},
        {"XM of 10,000 instruments",
         [=] {
             Bytes bytes = xm.bytes;
             // Only the count is wrong, so all three samples are whole, and the reader must stop
             // where the file ends instead of listing slots for 10000 instruments.
             PutLE(bytes, 72, 10000, 2);
             return bytes;
         },
         {"the file ends before instrument 3 and the ones after it"},
         {{100, {}}, {50, {}}, {80, {}}}},
        {"XM cut inside its sample headers",
         [=] { return Cut(xm.bytes, xm.sampleHeaderAt[1] + 20); },
         {"the file ends inside instrument 1's sample headers: 1 of 2 samples are missing"},
         {{0, {"sample 1" + kPastEnd}}}},
    };
}

// The module kind a case's name begins with: its extension, its valid
// module, and how many slots the damaged listing has beyond the case's own.
struct ModuleKind {
    std::string extension;
    Bytes valid;
    bool hasFixedSlots;  // a MOD has 31 slots, whatever the samples
};

// Goes by the prefix of the case's name, and anything unmatched counts as XM, so a case for
// another format needs a branch here. The modules are built with default arguments, without the
// false lengths some cases pass.
ModuleKind KindOf(const std::string& name) {
    if (name.starts_with("S3M")) return {"s3m", ValidS3m().bytes, false};
    if (name.starts_with("MOD")) return {"mod", ValidMod().bytes, true};
    if (name.starts_with("IT")) return {"it", ValidIt().bytes, false};
    return {"xm", ValidXm().bytes, false};
}

TEST(ModuleDamage, GivesWhatTheFileHoldsAndANoteForEachSampleCutOrSkipped) {
    for (const DamageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ModuleKind kind = KindOf(c.name);
        TempDir dir;
        const std::string name = "damaged." + kind.extension;
        WriteBytes(dir.File(name), c.file());
        TSoundOutcome opened;
        auto module = OpenModule(dir.File(name), opened);
        // An assertion and not an expectation, since the module is used next. A failure here ends
        // the whole table, so the later cases do not run.
        ASSERT_NE(module, nullptr);
        const TModuleListing& listing = module->Listing();
        EXPECT_EQ(listing.damage, c.moduleDamage);
        // Holds also when the module has no note of its own and only a sample is damaged, as in
        // the first case.
        EXPECT_TRUE(listing.IsDamaged());
        // The outcome of the opening says all of it: the module's own damage
        // first, then each sample's.
        std::vector<std::string> allDamage = c.moduleDamage;
        for (const auto& sample : c.samples)
            allDamage.insert(allDamage.end(), sample.damage.begin(), sample.damage.end());
        // Damage is not failure: the opening succeeds and carries its notes beside the result.
        EXPECT_TRUE(opened.Ok());
        EXPECT_EQ(opened.damage, allDamage);
        // A MOD's slots after the three samples are empty, and undamaged.
        ASSERT_EQ(listing.samples.size(), kind.hasFixedSlots ? 31u : c.samples.size());
        // Covers the 28 spare slots of a MOD. For the other kinds the sizes are equal and the loop
        // does not run.
        for (std::size_t i = c.samples.size(); i < listing.samples.size(); ++i)
            EXPECT_TRUE(listing.samples[i].IsEmpty() && listing.samples[i].damage.empty());

        WriteBytes(dir.File("valid"), kind.valid);
        TSoundOutcome validOpened;
        auto valid = OpenModule(dir.File("valid"), validOpened);
        ASSERT_NE(valid, nullptr);
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            const TModuleSample& sample = listing.samples[i];
            EXPECT_EQ(sample.frames, c.samples[i].frames);
            EXPECT_EQ(sample.damage, c.samples[i].damage);
            // What is kept is what the valid module holds, as far as it goes.
            TSoundOutcome read;
            const Bytes data = SampleData(*module, i, &read);
            // A skipped sample gives no data, yet its read must not fail; the reason was already
            // noted at opening.
            EXPECT_TRUE(read.Ok());
            EXPECT_EQ(data.size(), sample.DataBytes());
            const Bytes whole = SampleData(*valid, i);
            // Either side can be the shorter one. A cut sample has less than the valid one, but
            // the MOD with a false length reads 160 bytes where the valid sample has 100, the rest
            // being sample 3's data. For a skipped sample this compares nothing, and the checks of
            // frames and size do the work.
            const std::size_t common = std::min(data.size(), whole.size());
            EXPECT_EQ(Bytes(data.begin(), data.begin() + common),
                      Bytes(whole.begin(), whole.begin() + common));
        }
    }
}

// A file that shrinks after it was opened fails its read with code 1 and
// gives no data, rather than bytes that were never read.
TEST(ModuleDamage, AFileThatShrinksAfterOpeningFailsItsReadWithCode1) {
    const fixture::S3mFile s3m = ValidS3m();
    TempDir dir;
    auto module = OpenWritten(dir, "shrinks.s3m", s3m.bytes);
    ASSERT_NE(module, nullptr);
    // The cut falls exactly where sample 2 begins, so sample 1 is still complete and must read
    // normally. The listing was made from the whole file, so samples 2 and 3 still look undamaged
    // and only their reads can find the loss.
    WriteBytes(dir.File("shrinks.s3m"), Cut(s3m.bytes, s3m.dataAt[1]));
    // One outcome for each read, so the failure of one sample cannot hide the result of another.
    TSoundOutcome reads[3];
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(SampleData(*module, i, &reads[i]).empty(), i != 0) << i;
    EXPECT_EQ(reads[0].Code(), 0);
    EXPECT_EQ(reads[1].Code(), kErrOpen);
    EXPECT_EQ(reads[2].Code(), kErrOpen);
    EXPECT_EQ(reads[1].failure->fileName, dir.File("shrinks.s3m"));
}

}  // namespace
