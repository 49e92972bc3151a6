// Tracker modules for the tests, built from the formats' published layouts
// and never by the library's readers: S3M and MOD for our own readers, XM and
// IT (with IT's sample compression) for the way through libxmp.
//
// Sample values are given as signed numbers, frame by frame (left, right for
// stereo), and each writer stores them as its format does: unsigned or
// signed, channel after channel, delta-coded, compressed. So a test compares
// what a reader gives with fixture::Pcm8 or Pcm16 of the same values.
// Everything a damage test needs to change is given back with the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fixture {

// ---- ScreamTracker 3 .s3m ----

inline constexpr std::uint8_t kS3mSigned = 1;
inline constexpr std::uint8_t kS3mUnsigned = 2;

struct S3mSample {
    std::uint8_t type = 1;     // 0 empty, 1 sample, 2 and above AdLib
    std::string name;          // at most 28 characters
    std::string dosName;       // at most 12
    std::uint8_t flags = 0;    // kSmpLoop, kSmpStereo, kSmp16Bit (fixtures.h)
    std::vector<int> values;   // interleaved frames
    std::int64_t length = -1;  // frames in the record; -1: those of `values`
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint8_t volume = 64;
    std::uint8_t pack = 0;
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

// ---- FastTracker 2 .xm ----

struct XmSample {
    std::string name;  // at most 22 characters
    bool sixteenBit = false;
    std::vector<int> values;
    std::uint32_t loopStart = 0;   // frames
    std::uint32_t loopLength = 0;  // frames
    std::uint8_t loopType = 0;     // 0 none, 1 forward, 2 ping-pong
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;      // 128ths of a semitone
    std::int8_t relativeNote = 0;  // semitones from C-4 at 8363 Hz
};

struct XmInstrument {
    std::string name;  // at most 22 characters
    std::vector<XmSample> samples;
};

struct XmModule {
    std::string title;  // at most 20 characters
    std::vector<XmInstrument> instruments;
};

// Version 1.04: header, one empty pattern, the instruments with their
// samples delta-coded.
Bytes Xm(const XmModule& module);

// ---- Impulse Tracker .it ----

struct ItSample {
    std::string name;  // at most 25 characters
    bool sixteenBit = false;
    bool compressed = false;  // IT 2.14 compression
    bool isSigned = true;     // as stored
    std::vector<int> values;
    bool loop = false;
    bool pingPong = false;
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;  // exclusive
    std::uint8_t volume = 64;
    std::uint32_t c5Speed = 8363;
};

struct ItModule {
    std::string title;  // at most 25 characters
    std::vector<ItSample> samples;
};

// A module without instruments (samples play as they are), one empty
// pattern, the samples stored or compressed, and 16 bytes of padding.
Bytes It(const ItModule& module);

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
