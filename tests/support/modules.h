// Tracker modules for the tests, built from the formats' published layouts
// (ScreamTracker's, ProTracker's, xm.txt, ittech.txt and it_samples.txt,
// OpenMPT's notes on stereo samples and ADPCM) and never by the library's
// readers.
//
// Sample values are given as signed numbers, frame by frame (left, right for
// stereo), and each writer stores them as its format does: unsigned or
// signed, channel after channel, delta-coded, compressed. So a test compares
// what a reader gives with fixture::Pcm8 or Pcm16 of the same values.
// Everything a damage test needs to change is given back with the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fixture {

// ---- ScreamTracker 3 .s3m ----

inline constexpr std::uint8_t kS3mSigned = 1;
inline constexpr std::uint8_t kS3mUnsigned = 2;
inline constexpr std::uint8_t kSmpPackedAdpcm4 = 4;

struct S3mSample {
    std::uint8_t type = 1;      // 0 empty, 1 sample, 2 and above AdLib
    std::string name{};         // at most 28 characters
    std::string dosName{};      // at most 12
    std::uint8_t flags = 0;     // kSmpLoop, kSmpStereo, kSmp16Bit (fixtures.h)
    std::vector<int> values{};  // interleaved frames
    std::int64_t length = -1;   // frames in the record; -1: those of `values`
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint8_t volume = 64;
    std::uint8_t pack = 0;  // kSmpPackedAdpcm4: `values` stored as ModPlug's ADPCM4
    std::uint32_t c2Speed = 8363;
};

struct S3mModule {
    std::string title;  // at most 28 characters
    std::uint8_t sampleFormat = kS3mUnsigned;
    std::vector<S3mSample> samples;
};

struct S3mFile {
    Bytes bytes;
    std::size_t tableAt = 0;            // the instruments' parapointers
    std::vector<std::size_t> recordAt;  // each instrument's record
    std::vector<std::size_t> dataAt;    // each instrument's data
};

// Header, orders {0, 255}, the parapointers, the records, one empty pattern,
// then each sample's data at a paragraph of its own.
S3mFile S3m(const S3mModule& module);

// ---- Amiga .mod ----

struct ModSample {
    std::string name;         // at most 22 characters
    std::vector<int> values;  // -128 to 127, an even count
    int finetune = 0;         // -8 to 7
    std::uint8_t volume = 64;
    std::uint16_t loopStart = 0;   // the field: words (bytes in the 15-sample form)
    std::uint16_t loopLength = 1;  // the field, in words; 1 is no loop
};

struct ModModule {
    std::string title;                       // at most 20 characters
    std::string tag = "M.K.";                // empty: the 15-sample form
    unsigned channels = 4;                   // of a pattern row as stored
    std::vector<std::uint8_t> orders = {0};  // the rest of the 128 are 0
    int storedPatterns = -1;                 // -1: one more than the highest order
    std::vector<ModSample> samples;          // the rest of the 31 (15) are empty
};

struct ModFile {
    Bytes bytes;
    std::size_t patternsAt = 0;
    std::size_t dataAt = 0;  // the first sample's data
};

ModFile Mod(const ModModule& module);

// ---- ModPlug ADPCM4 ----

// The steps of a table that reaches every value: 0, ±1, ±2, ±4 ... ±64, -128.
std::vector<std::int8_t> Adpcm4Steps();
// The stored form of `values` (-128 to 127): the 16 steps, then a nibble a
// sample, low nibble first. Each difference to the value before (0 before
// the first) must be one of the steps; the fixture refuses others.
Bytes Adpcm4(const std::vector<int>& values, const std::vector<std::int8_t>& steps = Adpcm4Steps());
// Values whose every step is one of `steps`, the nibbles drawn from `seed`.
std::vector<int> Adpcm4Walk(std::size_t count, unsigned seed,
                            const std::vector<std::int8_t>& steps = Adpcm4Steps());

// ---- Impulse Tracker compression ----

enum class ItPacking { kIt214, kIt215 };

// One channel compressed as IT 2.14 or 2.15: blocks of 0x8000 (0x4000)
// samples, each with its byte count in front. The width of the fields
// follows the data, up when a difference needs more bits and down when the
// next few need fewer, so every kind of width change occurs.
Bytes ItCompressed(const std::vector<int>& values, bool sixteenBit, ItPacking packing);

// ---- FastTracker 2 .xm ----

struct XmSample {
    std::string name{};  // at most 22 characters
    bool sixteenBit = false;
    bool stereo = false;           // OpenMPT's form: the left run, then the right one
    std::vector<int> values{};     // interleaved frames
    std::uint32_t loopStart = 0;   // frames
    std::uint32_t loopLength = 0;  // frames
    std::uint8_t loopType = 0;     // 0 none, 1 forward, 2 ping-pong
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;      // 128ths of a semitone
    std::int8_t relativeNote = 0;  // semitones from C-4 at 8363 Hz
    bool adpcm = false;            // ModPlug ADPCM4 (8-bit mono; the values a walk of Adpcm4Steps)
};

struct XmInstrument {
    std::string name{};  // at most 22 characters
    std::vector<XmSample> samples{};
};

struct XmModule {
    std::string title{};  // at most 20 characters
    std::uint16_t version = 0x0104;
    unsigned patterns = 1;  // each of 64 empty rows
    std::vector<XmInstrument> instruments{};
};

struct XmFile {
    Bytes bytes;
    std::size_t patternsAt = 0;
    std::vector<std::size_t> instrumentAt{};
    // For each sample, in module order: its 40-byte header and its data.
    std::vector<std::size_t> sampleHeaderAt{};
    std::vector<std::size_t> dataAt{};
};

// Header, the patterns, the instruments with their sample headers and data:
// delta-coded channel after channel, or ADPCM.
XmFile Xm(const XmModule& module);

// ---- Impulse Tracker .it ----

enum class ItStorage { kPlain, kIt214, kIt215, kAdpcm };

struct ItLoop {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;  // exclusive
    bool pingPong = false;
};

struct ItSample {
    std::string name{};     // at most 25 characters
    std::string dosName{};  // at most 12
    bool sixteenBit = false;
    bool stereo = false;  // the left channel, then the right (two streams when compressed)
    ItStorage storage = ItStorage::kPlain;
    // Plain storage only: unsigned data (convert bit 0 clear), deltas (bit
    // 2), big-endian 16-bit words (bit 1).
    bool isSigned = true;
    bool delta = false;
    bool bigEndian = false;
    std::vector<int> values{};  // interleaved frames
    std::optional<ItLoop> loop{};
    std::optional<ItLoop> sustain{};
    std::uint8_t volume = 64;
    std::uint8_t globalVolume = 64;
    std::uint32_t c5Speed = 8363;
    bool present = true;  // flags bit 0: the header has a sample
};

struct ItInstrument {
    std::string name{};  // at most 25 characters
    // The sample numbers (from 1) its keyboard plays, over the notes in turn.
    std::vector<unsigned> samples{};
};

struct ItModule {
    std::string title{};                      // at most 25 characters
    std::uint16_t createdWith = 0x0214;       // Cwt/v
    std::vector<ItInstrument> instruments{};  // none: a module that plays samples alone
    std::vector<ItSample> samples{};
};

struct ItFile {
    Bytes bytes;
    std::size_t samplePointersAt = 0;
    std::vector<std::size_t> headerAt{};  // each sample's 80-byte header
    std::vector<std::size_t> dataAt{};    // and its data
};

// Header, orders, the instruments, the sample headers, one empty pattern,
// the data, and 16 bytes of padding.
ItFile It(const ItModule& module);

// An Impulse Tracker sample file (.its): the sample's 80-byte header, its
// data pointer 80, then its data as an IT module holds them.
Bytes Its(const ItSample& sample);

// ---- Composer 669 .669 (read through libxmp) ----

struct C669Sample {
    std::string name{};         // at most 12 characters
    std::vector<int> values{};  // -128 to 127, stored unsigned
};

// The header with its order list (pattern 0, then the end), the sample
// records, `patterns` empty patterns of 8 channels, then the data.
Bytes C669(const std::vector<C669Sample>& samples, unsigned patterns = 1);

// ---- Ultra Tracker .ult ----

struct UltSample {
    std::string name;           // at most 32 characters
    std::vector<int> values;    // 8-bit, -128 to 127
    std::uint8_t volume = 255;  // 0 to 255
};

// Version 1 (UltraTracker before 1.4, no C2 speeds): the header, the
// samples' records, one order, one channel of one empty pattern, then the
// samples' data, signed.
Bytes Ult(const std::string& title, const std::vector<UltSample>& samples);

}  // namespace fixture
