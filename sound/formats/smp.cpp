#include "sound/formats/smp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/endian.h"
#include "platform/fileio.h"
#include "platform/pathtext.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

using namespace smp_header;

constexpr std::uint8_t kTypeSample = 1;
// The data begin at paragraph 5 (offset 80): high byte, then the low word.
constexpr std::array<std::uint8_t, 3> kMemSegData = {0x00, 0x05, 0x00};

using THeader = std::array<std::uint8_t, kSMPHeaderSize>;

THeader BuildHeader(const std::string& name, std::uint32_t frames,
                    const TSampleDescription& description) {
    THeader header{};  // the reserved bytes stay zero
    header[kTypeAt] = kTypeSample;
    const std::string dosName = DosNameField(name);
    std::copy(dosName.begin(), dosName.end(), header.begin() + kDosNameAt);
    std::copy(kMemSegData.begin(), kMemSegData.end(), header.begin() + kMemSegAt);
    PutLE32(&header[kLengthAt], frames);
    std::uint8_t flags = 0;
    if (const std::optional<TSampleLoop> loop = LoopWithin(description.loop, frames)) {
        // Both formats count the loop's end as the frame after it; a ping-pong
        // or backward loop is written as the forward loop this format knows.
        PutLE32(&header[kLoopBeginAt], loop->begin);
        PutLE32(&header[kLoopEndAt], loop->end);
        flags |= kFlagLoop;
    }
    if (description.channels == 2) flags |= kFlagStereo;
    if (description.bits == 16) flags |= kFlag16Bit;
    header[kFlagsAt] = flags;
    header[kVolumeAt] = std::min(description.volume, kFullVolume);
    PutLE32(&header[kC2SpeedAt], description.rate);
    // At most 27 characters, so byte 75 is always the terminating zero.
    const std::size_t nameLength = std::min(description.name.size(), kSMPNameLength);
    std::copy_n(description.name.begin(), nameLength, header.begin() + kSampleNameAt);
    std::memcpy(&header[kMarkerAt], "SCRS", 4);
    return header;
}

// Asks `ask` whether a file without header is loaded as raw data (nobody to
// ask answers No), and raises code 3 when the answer declines. Whether an
// earlier Always or Never stands is the asker's to remember.
void AgreeToRawLoad(const std::string& name, const TQuestionReporter& ask) {
    std::uint16_t answer = kAnswerNo;
    try {
        throw TXQuestion(kQuestionNoHeader, name);
    } catch (const TXQuestion& question) {
        if (ask) answer = ask(question);
    }
    if (answer == kAnswerNever || answer == kAnswerNo) throw TXFile(kErrDeclined, name);
}

// The bytes of one channel's run: channel c's samples begin at offset
// 80 + c × length × bytes per sample.
std::uint64_t RunOffset(const TSMPDataLayout& layout, unsigned channel, std::uint64_t frame) {
    const std::uint64_t width = layout.bytesPerSample;
    return kSMPHeaderSize + (channel * std::uint64_t{layout.declaredFrames} + frame) * width;
}

// Reads `count` samples of `channel` from `frame` on into `raw`.
void ReadRun(TInputFile& file, const TSMPDataLayout& layout, unsigned channel, std::uint64_t frame,
             std::size_t count, std::uint8_t* raw, const std::string& name) {
    const std::size_t bytes = count * layout.bytesPerSample;
    if (!file.Seek(RunOffset(layout, channel, frame)) || file.Read(raw, bytes) != bytes)
        throw TXFile(kErrOpen, name, ShortReadReason(file));
}

// The samples of a 16-bit or stereo file, read a chunk of frames at a time
// from each channel's run and interleaved, left-justified in 32 bits, for
// the narrowing.
class TPlanarSamples {
public:
    TPlanarSamples(TInputFile& file, const TSMPDataLayout& layout, bool signedData,
                   const std::string& name)
        : file(file), layout(layout), signedData(signedData), name(name) {}

    std::size_t Read(std::int32_t* samples, std::size_t count) {
        raw.resize(count * layout.bytesPerSample);
        for (unsigned channel = 0; channel < layout.channels; ++channel) {
            ReadRun(file, layout, channel, next, count, raw.data(), name);
            for (std::size_t i = 0; i < count; ++i) {
                const std::int32_t value =
                    layout.bytesPerSample == 1 ? (raw[i] - 128) * (1 << 24)
                    : signedData ? static_cast<std::int16_t>(GetLE16(&raw[2 * i])) * (1 << 16)
                                 : (GetLE16(&raw[2 * i]) - 32768) * (1 << 16);
                samples[i * layout.channels + channel] = value;
            }
        }
        next += count;
        return count;
    }
    void Rewind() { next = 0; }

private:
    TInputFile& file;
    const TSMPDataLayout& layout;
    bool signedData;
    const std::string& name;
    std::uint64_t next = 0;  // the next frame
    std::vector<std::uint8_t> raw;
};

// The bits that are the signs of 16-bit little-endian samples, in the words
// a memcpy of their bytes gives on this machine.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr std::uint16_t kSignOfWord = kLittleEndian ? 0x8000 : 0x0080;
constexpr std::uint32_t kSignsOfTwoWords = kLittleEndian ? 0x80008000u : 0x00800080u;

// The loops below run over every sample: each is one simple loop that the
// compiler turns into vector code.

// Unsigned 16-bit samples to signed, in place.
void MakeSigned(std::uint8_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t word;
        std::memcpy(&word, samples + 2 * i, 2);
        word ^= kSignOfWord;
        std::memcpy(samples + 2 * i, &word, 2);
    }
}

// Two runs of 8-bit samples into interleaved frames.
void InterleaveBytes(std::uint8_t* out, const std::uint8_t* left, const std::uint8_t* right,
                     std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

// Two runs of unsigned 16-bit samples into interleaved frames of signed ones.
void InterleaveWords(std::uint8_t* out, const std::uint8_t* left, const std::uint8_t* right,
                     std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t l, r;
        std::memcpy(&l, left + 2 * i, 2);
        std::memcpy(&r, right + 2 * i, 2);
        const std::uint32_t frame =
            (kLittleEndian ? (l | std::uint32_t{r} << 16) : (std::uint32_t{l} << 16 | r)) ^
            kSignsOfTwoWords;
        std::memcpy(out + 4 * i, &frame, 4);
    }
}

// Fills a buffer with a 16-bit or stereo file's data as they are, in the
// buffer's conventions: the channels interleaved, 16-bit samples signed. The
// data are taken for unsigned on the way (ScreamTracker's own convention,
// which the sign test then confirms or undoes) and weighed for the sign.
std::unique_ptr<TBigBuffer> ReadKeptData(TInputFile& file, const TSMPDataLayout& layout,
                                         TSMPSignTest& sign, const std::string& name) {
    const unsigned width = layout.bytesPerSample;
    const unsigned frameBytes = layout.channels * width;
    auto buffer = NewSampleBuffer(layout.frames * frameBytes, name);
    // One segment's worth of each channel's run.
    std::vector<std::uint8_t> runs(layout.channels == 2 ? kSegmentCapacity : 0);
    std::uint8_t* left = runs.data();
    std::uint8_t* right = runs.data() + kSegmentCapacity / 2;
    std::uint64_t frame = 0;
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    // 64000 is a whole number of frames of every form, so no frame straddles
    // two segments.
    while (walk.Next(size, storage)) {
        const std::size_t frames = size / frameBytes;
        if (layout.channels == 1) {  // 16-bit mono: read into the segment itself
            ReadRun(file, layout, 0, frame, frames, storage, name);
            sign.AddRun(0, storage, frames);
            MakeSigned(storage, frames);
        } else {
            ReadRun(file, layout, 0, frame, frames, left, name);
            ReadRun(file, layout, 1, frame, frames, right, name);
            if (width == 1) {
                InterleaveBytes(storage, left, right, frames);
            } else {
                sign.AddRun(0, left, frames);
                sign.AddRun(1, right, frames);
                InterleaveWords(storage, left, right, frames);
            }
        }
        frame += frames;
    }
    return buffer;
}

// One channel's samples out of interleaved frames, 16-bit ones made unsigned
// as the file holds them.
struct TTakeChannel {
    unsigned channel;
    unsigned channels;
    unsigned width;

    std::uint32_t operator()(std::uint8_t* out, const std::uint8_t* frames,
                             std::uint32_t count) const {
        const unsigned frameBytes = channels * width;
        const std::uint32_t taken = count / frameBytes;
        const std::uint8_t* sample = frames + channel * width;
        for (std::uint32_t i = 0; i < taken; ++i, sample += frameBytes) {
            if (width == 1) {
                out[i] = sample[0];
            } else {
                out[2 * i] = sample[0];
                out[2 * i + 1] = sample[1] ^ 0x80u;  // signed to unsigned
            }
        }
        return taken * width;
    }
};

// The 16-bit samples of a buffer filled by ReadKeptData read the other way:
// signed in the file after all.
void FlipSixteenBitSigns(TBigBuffer& buffer) {
    TBufferWalk walk(buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    while (walk.Next(size, storage))
        for (std::uint32_t i = 0; i + 1 < size; i += 2) storage[i + 1] ^= 0x80u;
}

}  // namespace

namespace {

// For a step between neighbours that changes the top bit, how much further
// than half the range it goes read as unsigned (negative when less); 0 for
// any other step.
inline std::int16_t ExcessOf(std::uint16_t before, std::uint16_t now) {
    const auto distance = static_cast<std::uint16_t>(now > before ? now - before : before - now);
    // All ones when the step changes the top bit, else zero.
    const auto crossing = static_cast<std::uint16_t>(static_cast<std::int16_t>(before ^ now) >> 15);
    // distance - 32768, which fits in 16 bits.
    return static_cast<std::int16_t>((distance ^ 0x8000u) & crossing);
}

// The excess of the steps into samples `at` to `end` of `raw`, summed; few
// enough that no 32-bit sum can overflow. This runs over every 16-bit
// sample a .smp holds: with SSE2, eight steps at a time, the distance from
// two saturating subtractions and the sum by multiply-add, which the
// compiler does not find on its own.
std::int32_t ExcessOfSteps(const std::uint8_t* raw, std::size_t at, std::size_t end) {
    std::int32_t excess = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    __m128i sums = _mm_setzero_si128();
    for (; at + 8 <= end; at += 8) {
        const __m128i before =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * (at - 1)));
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * at));
        const __m128i distance =
            _mm_or_si128(_mm_subs_epu16(now, before), _mm_subs_epu16(before, now));
        const __m128i crossing = _mm_srai_epi16(_mm_xor_si128(before, now), 15);
        const __m128i steps = _mm_and_si128(_mm_xor_si128(distance, half), crossing);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(steps, ones));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    excess = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; at < end; ++at) excess += ExcessOf(GetLE16(raw + 2 * (at - 1)), GetLE16(raw + 2 * at));
    return excess;
}

}  // namespace

void TSMPSignTest::AddRun(unsigned channel, const std::uint8_t* raw, std::size_t count) {
    if (count == 0) return;
    // The run's first sample follows the last one of the run before.
    if (seen[channel]) Step(previous[channel], GetLE16(raw));
    // The rest in blocks short enough that no 32-bit sum can overflow.
    constexpr std::size_t kBlock = 16384;
    for (std::size_t at = 1; at < count;) {
        const std::size_t end = count - at < kBlock ? count : at + kBlock;
        crossingExcess += ExcessOfSteps(raw, at, end);
        at = end;
    }
    previous[channel] = GetLE16(raw + 2 * (count - 1));
    seen[channel] = true;
}

void TSMPSignTest::Step(std::uint16_t before, std::uint16_t now) {
    crossingExcess += ExcessOf(before, now);
}

bool TSMPSignTest::Signed() const { return crossingExcess > 0; }

bool SMPDataIsSigned(TInputFile& file, const TSMPDataLayout& layout, const std::string& name) {
    if (layout.bytesPerSample != 2) return false;
    TSMPSignTest sign;
    constexpr std::size_t kStep = 4096;
    std::array<std::uint8_t, 2 * kStep> raw;
    for (unsigned channel = 0; channel < layout.channels; ++channel) {
        for (std::uint64_t frame = 0; frame < layout.frames; frame += kStep) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kStep, layout.frames - frame));
            ReadRun(file, layout, channel, frame, count, raw.data(), name);
            sign.AddRun(channel, raw.data(), count);
        }
    }
    return sign.Signed();
}

TSampleDescription DescribeSMPRecord(const std::uint8_t* header, std::uint64_t frames) {
    TSampleDescription description;
    description.rate = GetLE32(header + kC2SpeedAt);
    description.channels = (header[kFlagsAt] & kFlagStereo) != 0 ? 2 : 1;
    description.bits = (header[kFlagsAt] & kFlag16Bit) != 0 ? 16 : 8;
    if ((header[kFlagsAt] & kFlagLoop) != 0)
        description.loop = LoopWithin(
            TSampleLoop{GetLE32(header + kLoopBeginAt), GetLE32(header + kLoopEndAt)}, frames);
    // ScreamTracker plays nothing louder than 64.
    description.volume = std::min(header[kVolumeAt], kFullVolume);
    const auto* name = header + kSampleNameAt;
    description.name.assign(name, std::find(name, name + kSampleNameWidth, 0));
    return description;
}

TSMPDataLayout::TSMPDataLayout(const std::uint8_t* header, std::uint64_t fileLength)
    : channels((header[kFlagsAt] & kFlagStereo) != 0 ? 2 : 1),
      bytesPerSample((header[kFlagsAt] & kFlag16Bit) != 0 ? 2 : 1),
      declaredFrames(GetLE32(header + kLengthAt)) {
    // A length beyond the end of the file is cut to what follows the header:
    // the last channel's run decides how many whole frames are there.
    const std::uint64_t present = fileLength > kSMPHeaderSize ? fileLength - kSMPHeaderSize : 0;
    const std::uint64_t before = std::uint64_t{channels - 1} * declaredFrames * bytesPerSample;
    const std::uint64_t inLastRun = present > before ? (present - before) / bytesPerSample : 0;
    frames = std::min<std::uint64_t>(declaredFrames, inLastRun);
}

bool HasSMPMarker(const std::uint8_t* header) {
    // A widely used module ripper marks its sample records "SCRI", the
    // marker of an AdLib instrument, but keeps the type byte of a sample.
    return std::memcmp(header + kMarkerAt, "SCRS", 4) == 0 ||
           (std::memcmp(header + kMarkerAt, "SCRI", 4) == 0 && header[kTypeAt] == kTypeSample);
}

bool SMPFileHasHeader(const std::string& path) {
    TInputFile file;
    THeader header{};
    return file.Open(path) && file.Length() >= kSMPHeaderSize &&
           file.Read(header.data(), header.size()) == header.size() && HasSMPMarker(header.data());
}

std::unique_ptr<TBigBuffer> LoadSMPSamples(TInputFile& file, const std::uint8_t* header,
                                           TNarrowTarget widest, const std::string& name,
                                           TSampleDescription& description,
                                           std::uint64_t mostFrames,
                                           std::optional<bool> signedData) {
    TSMPDataLayout layout(header, file.Length());
    description = DescribeSMPRecord(header, layout.frames);
    // The runs stand where the header's length puts them, however many
    // frames are read.
    layout.frames = std::min(layout.frames, mostFrames);
    // Nothing beyond the file's end ends up in the buffer.
    if (layout.IsMono8()) return LoadSampleData(file, kSMPHeaderSize, layout.frames, name);
    const bool kept = description.bits <= widest.bits && description.channels <= widest.channels;
    if (kept) {
        TSMPSignTest sign;
        auto loaded = ReadKeptData(file, layout, sign, name);
        if (signedData.value_or(sign.Signed())) FlipSixteenBitSigns(*loaded);
        return loaded;
    }
    // The target is `widest` with its options, at the widths this sample needs.
    TNarrowTarget target = widest;
    target.bits = std::min<unsigned>(description.bits, widest.bits);
    target.channels = std::min<unsigned>(description.channels, widest.channels);
    description.bits = static_cast<std::uint16_t>(target.bits);
    description.channels = static_cast<std::uint16_t>(target.channels);
    TPlanarSamples samples(file, layout, signedData.value_or(SMPDataIsSigned(file, layout, name)),
                           name);
    return ReadNarrowed<std::int32_t>(samples, layout.frames, layout.channels, target, name);
}

TSMPFile::TSMPFile(const std::string& fileName, std::uint16_t rate, TNarrowTarget widest,
                   const TQuestionReporter& ask)
    : TSampleFile(fileName) {
    description.rate = rate;
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        THeader header{};
        const bool hasHeader = file.Length() >= kSMPHeaderSize &&
                               file.Read(header.data(), header.size()) == header.size() &&
                               HasSMPMarker(header.data());
        if (!hasHeader) {
            // Raw data: nothing says more of the sample than the rate given.
            AgreeToRawLoad(name, ask);
            buffer = LoadSampleData(file, 0, file.Length(), name).release();
            return;
        }
        if (header[kPackAt] == kPackedADPCM) throw TXFile(kErrUnreadable, name);
        buffer = LoadSMPSamples(file, header.data(), widest, name, description).release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TSMPFile::SetSampleName(const std::string& newSampleName) {
    description.name = FileNameOfPath(newSampleName);
}

void TSMPFile::SetData(TBigBuffer* data, std::uint32_t speed) {
    SetData(data, TSampleDescription::Mono8(speed));
}

void TSMPFile::Save() {
    try {
        const std::uint32_t frameBytes = std::max(1u, description.BytesPerFrame());
        const std::uint32_t frames = buffer != nullptr ? buffer->Size() / frameBytes : 0;
        const THeader header = BuildHeader(name, frames, description);
        if (description.IsMono8()) {
            WriteSampleFile(name, header.data(), header.size(), buffer);
            return;
        }
        // The file holds each channel's samples in a run of their own, 16-bit
        // ones unsigned: the buffer's frames are taken apart on the way out,
        // one pass per channel.
        const unsigned width = description.bits / 8u;
        WriteSampleFileWith(name, header.data(), header.size(), buffer, [&](TSampleSink& sink) {
            for (unsigned channel = 0; channel < description.channels; ++channel) {
                TStagedSegmentWrite<TTakeChannel> write{
                    TTakeChannel{channel, description.channels, width}};
                if (!WriteSegments(sink, buffer, write)) return false;
                if (!sink.Finish()) return false;
            }
            return true;
        });
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
