// The one reference encoder of the test suites: the bytes of .wav, .smp and
// .sam files, built here from the formats' published layouts and never by the
// library's own writers, so that a wrong header or a wrong sample shows.
//
// Everything is little-endian, as the formats are. A fixture that must be
// damaged is built whole first and then changed (PutLE, Erase, Insert), so
// that each test says only what is wrong with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fixture {

// Fields of a file, byte by byte.
void PutLE(Bytes& bytes, std::size_t offset, std::uint32_t value, int width);
std::uint32_t GetLE(const Bytes& bytes, std::size_t offset, int width);
void PutText(Bytes& bytes, std::size_t offset, const std::string& text);
Bytes LE16(std::uint16_t value);
Bytes LE32(std::uint32_t value);
Bytes Text(const std::string& text);  // the characters, without a terminator
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count);
void Insert(Bytes& bytes, std::size_t at, const Bytes& inserted);
void Erase(Bytes& bytes, std::size_t at, std::size_t count);

// ---- RIFF WAVE ----

// Format tags of the "fmt " chunk.
inline constexpr std::uint16_t kTagPCM = 1;
inline constexpr std::uint16_t kTagMSADPCM = 2;
inline constexpr std::uint16_t kTagFloat = 3;
inline constexpr std::uint16_t kTagALaw = 6;
inline constexpr std::uint16_t kTagMuLaw = 7;
inline constexpr std::uint16_t kTagIMAADPCM = 0x11;
inline constexpr std::uint16_t kTagGSM610 = 0x31;
inline constexpr std::uint16_t kTagExtensible = 0xFFFE;

// The fields of a "fmt " chunk. Block align and byte rate of 0 are derived
// from channels, bits and rate, as a PCM writer sets them.
struct WavFormat {
    std::uint16_t tag = kTagPCM;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 8;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    // For WAVE_FORMAT_EXTENSIBLE: the subformat's tag (the first two bytes of
    // its GUID), the valid bits (0: `bits`) and the speaker mask.
    std::uint16_t subformat = 0;
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;

    std::uint16_t BlockAlign() const;
    std::uint32_t ByteRate() const;
};

// 8-bit mono PCM at `rate`, the format the converter writes.
WavFormat Mono8(std::uint32_t rate);
// PCM of `bits` and `channels`; `tag` kTagExtensible wraps it in the
// extensible form with the PCM subformat.
WavFormat Pcm(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
              std::uint16_t tag = kTagPCM);
// IEEE float of 32 or 64 bits, optionally in the extensible form.
WavFormat Float(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                std::uint16_t tag = kTagFloat);

// The body of a "fmt " chunk: 16 bytes, 18 with cbSize 0 for tags other than
// PCM, 40 for the extensible form.
Bytes FmtBody(const WavFormat& format);

struct Chunk {
    std::string id;  // four characters
    Bytes body;
    bool pad = true;  // a zero byte after an odd body, as RIFF asks; some writers leave it off
};
Bytes ChunkBytes(const Chunk& chunk);
// "RIFF", the size of what follows (or `riffSize` when given), "WAVE", then
// the chunks in order.
Bytes Riff(const std::vector<Chunk>& chunks, std::int64_t riffSize = -1);

// A whole file: "fmt " then "data", with the pad byte after odd data.
Bytes Wav(const WavFormat& format, const Bytes& data);
// The canonical 44-byte header of 8-bit mono PCM, then `data`: the layout the
// converter writes, pad byte included after odd data.
Bytes Mono8Wav(std::uint32_t rate, const Bytes& data);

// The chunks of an instrument, from their published layouts.
struct SmplLoop {
    std::uint32_t type = 0;  // 0 forward, 1 alternating, 2 backward
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // the loop's last frame, as the chunk counts it
};
// "smpl": manufacturer and product 0, the sample period, MIDI unity note 60,
// then the loops.
Bytes SmplBody(std::uint32_t samplePeriod, const std::vector<SmplLoop>& loops);
// "inst": unity note 60, fine tune 0, `gain` dB, notes 0-127, velocities 1-127.
Bytes InstBody(std::int8_t gain);
// OpenMPT's "xtra": flags 0, pan 128, `volume` (0-256), global volume 64.
Bytes XtraBody(std::uint16_t volume);
// "LIST" of type "INFO" with one "INAM" (zero-terminated, padded to even).
Bytes InfoListBody(const std::string& name);

// What the converter writes for PCM of `format` with `data` and the chunks
// of an instrument: the canonical header, the data and their pad byte, then
// "smpl" (a loop from `loopBegin` to the frame before `loopEnd`), "inst" and
// "xtra" (a volume under 64) and "LIST" (a name), each only when there is
// something to hold.
struct WrittenInstrument {
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;  // 0: no loop; else the frame after the loop
    std::uint8_t volume = 64;
    std::string name;
};
Bytes WrittenWav(const WavFormat& format, const Bytes& data, const WrittenInstrument& instrument);

// Sample data, interleaved frame by frame, from signed values.
Bytes Pcm8(const std::vector<int>& samples);  // stored unsigned: value + 128
Bytes Pcm16(const std::vector<int>& samples);
Bytes Pcm24(const std::vector<int>& samples);
Bytes Pcm32(const std::vector<std::int64_t>& samples);
Bytes Pcm64(const std::vector<std::int64_t>& samples);
Bytes Float32(const std::vector<double>& samples);
Bytes Float64(const std::vector<double>& samples);

// Samples as trackers and samplers store them, from each channel's signed
// values of `bits`: offset binary when not `isSigned` (value + half the
// range), big-endian on request, frame by frame or channel after channel
// (`gap` bytes between the runs), and delta-coded (each the difference from
// the one before in its channel, the first from 0) on request.
struct SampleLayout {
    unsigned bits = 8;  // 8, 16, 24, 32 or 64
    bool isSigned = true;
    bool bigEndian = false;
    bool split = false;
    std::size_t gap = 0;
    bool delta = false;
};
Bytes StoredSamples(const std::vector<std::vector<std::int64_t>>& channels,
                    const SampleLayout& layout);

// ---- ScreamTracker 3 .smp ----

inline constexpr std::uint8_t kSmpLoop = 1;
inline constexpr std::uint8_t kSmpStereo = 2;
inline constexpr std::uint8_t kSmp16Bit = 4;

struct SmpHeader {
    std::uint8_t type = 1;
    std::string dosName;       // at most 12 characters
    std::int64_t length = -1;  // -1: taken from the data (frames, by flags)
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;
    std::uint8_t volume = 64;
    std::uint8_t pack = 0;
    std::uint8_t flags = 0;
    std::uint32_t c2Speed = 8363;  // all 32 bits of the field
    std::string sampleName;        // at most 28 characters
    std::string marker = "SCRS";
    // Four bytes at offset 36 that ScreamTracker leaves unused; this
    // program's writer tags 16-bit data there (kSmpUnsignedTag).
    std::string signTag;
};
// The tag of unsigned 16-bit data, the way this program writes them, and of
// signed ones.
inline constexpr const char* kSmpUnsignedTag = "K16U";
inline constexpr const char* kSmpSignedTag = "K16S";
// The 80-byte header, then `data` as given (for stereo: all left samples,
// then all right ones; for 16-bit: unsigned little-endian words).
Bytes Smp(const SmpHeader& header, const Bytes& data);
// The header as the converter writes it: type 1, DOS name, paragraph 5,
// volume 64, flags 0, the sample name cut to 27 characters.
Bytes WrittenSmp(const std::string& dosName, const std::string& sampleName, std::uint32_t c2Speed,
                 const Bytes& data);

// ---- SampleVision .smp ----

struct SampleVisionLoop {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // the frame after the loop, as sox writes it
    std::uint8_t type = 0;  // 0 off, 1 forward, 2 forward and back
};
// The 116-byte header ("SOUND SAMPLE DATA ", "2.1 ", a comment, the name
// padded with spaces, the count), 16-bit samples, then the trailer of eight
// loops (those given, then unused ones), eight unused markers, MIDI note 60,
// the rate, SMPTE offset 0 and cycle size -1.
Bytes SampleVision(const std::string& name, const std::vector<int>& samples, std::uint32_t rate,
                   const std::vector<SampleVisionLoop>& loops = {});

// ---- raw .sam ----

// A .sam file holding `unsignedData`: every byte with bit 7 inverted.
Bytes Sam(const Bytes& unsignedData);

}  // namespace fixture
