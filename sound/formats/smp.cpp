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
#include "sound/codecs/storedsamples.h"
#include "sound/narrowing/narrowbuffer.h"
#include "sound/sample/errors.h"
#include "sound/sample/sampleio.h"

namespace {

using namespace smp_header;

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

// The frames a file's data hold of its record's length.
std::uint64_t FramesInFile(const TST3SampleRecord& record, std::uint64_t fileLength) {
    return record.FramesHeld(fileLength > kSMPHeaderSize ? fileLength - kSMPHeaderSize : 0);
}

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

inline std::uint16_t DistanceOf(std::uint16_t before, std::uint16_t now) {
    return static_cast<std::uint16_t>(now > before ? now - before : before - now);
}

struct TStepSums {
    std::int32_t excess = 0;  // of the steps that change the top bit
    std::uint32_t total = 0;  // every step's distance, read as unsigned
};

// The sums of the steps into samples `at` to `end` of `raw`; few enough that
// no 32-bit sum can overflow. This runs over every 16-bit sample a .smp
// holds: with SSE2, eight steps at a time, the distance from two saturating
// subtractions and the sums by multiply-add and by widening, which the
// compiler does not find on its own.
TStepSums SumsOfSteps(const std::uint8_t* raw, std::size_t at, std::size_t end) {
    TStepSums sums;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    __m128i excesses = _mm_setzero_si128();
    __m128i totals = _mm_setzero_si128();
    for (; at + 8 <= end; at += 8) {
        const __m128i before =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * (at - 1)));
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * at));
        const __m128i distance =
            _mm_or_si128(_mm_subs_epu16(now, before), _mm_subs_epu16(before, now));
        const __m128i crossing = _mm_srai_epi16(_mm_xor_si128(before, now), 15);
        const __m128i steps = _mm_and_si128(_mm_xor_si128(distance, half), crossing);
        excesses = _mm_add_epi32(excesses, _mm_madd_epi16(steps, ones));
        totals = _mm_add_epi32(totals, _mm_add_epi32(_mm_unpacklo_epi16(distance, zero),
                                                     _mm_unpackhi_epi16(distance, zero)));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), excesses);
    sums.excess = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    alignas(16) std::uint32_t totalLanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(totalLanes), totals);
    sums.total = totalLanes[0] + totalLanes[1] + totalLanes[2] + totalLanes[3];
#endif
    for (; at < end; ++at) {
        const std::uint16_t before = GetLE16(raw + 2 * (at - 1));
        const std::uint16_t now = GetLE16(raw + 2 * at);
        sums.excess += ExcessOf(before, now);
        sums.total += DistanceOf(before, now);
    }
    return sums;
}

// The bytes of one channel's run of the record's data.
std::uint64_t RunStride(const TST3SampleRecord& record) {
    return std::uint64_t{record.length} * record.BytesPerSample();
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
        const TStepSums sums = SumsOfSteps(raw, at, end);
        crossingExcess += sums.excess;
        unsignedTotal += sums.total;
        at = end;
    }
    previous[channel] = GetLE16(raw + 2 * (count - 1));
    seen[channel] = true;
}

void TSMPSignTest::Step(std::uint16_t before, std::uint16_t now) {
    crossingExcess += ExcessOf(before, now);
    unsignedTotal += DistanceOf(before, now);
}

void TSMPSignTest::Restart(unsigned channel) { seen[channel] = false; }

bool TSMPSignTest::Signed() const { return crossingExcess > 0; }

bool TSMPSignTest::Close() const {
    // The signed reading's total is the unsigned one's less twice the excess.
    const std::int64_t unsignedSteps = unsignedTotal;
    const std::int64_t signedSteps = unsignedSteps - 2 * crossingExcess;
    const std::int64_t rougher = std::max(unsignedSteps, signedSteps);
    const std::int64_t smoother = std::min(unsignedSteps, signedSteps);
    return 4 * rougher < 5 * smoother || rougher == 0;
}

TSignReading ReadSMPSign(TInputFile& file, const TST3SampleRecord& record, std::uint64_t frames,
                         const std::string& name, std::uint64_t mostBytes) {
    TSignReading reading;
    if (record.BytesPerSample() != 2) return reading;
    if (const std::optional<bool> tagged = record.SignOfTag()) {
        reading.isSigned = *tagged;
        reading.tagged = true;
        return reading;
    }
    TStoredBytes bytes(file, name);
    TSMPSignTest sign;
    // Spread over the data in windows of kStep frames when they are more
    // than `mostBytes`, whole otherwise, read a piece at a time: a test of
    // the whole costs about one more read of the file than the conversion.
    constexpr std::size_t kStep = 4096;
    const std::uint64_t perChannel = mostBytes / 2 / record.Channels();
    const std::uint64_t windows = std::max<std::uint64_t>(1, perChannel / kStep);
    const bool whole = frames <= perChannel;
    const std::size_t pieceFrames =
        whole ? static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes / 2, frames)) : kStep;
    std::vector<std::uint8_t> raw(2 * std::max<std::size_t>(pieceFrames, 1));
    for (unsigned channel = 0; channel < record.Channels(); ++channel) {
        const std::uint64_t runAt = kSMPHeaderSize + channel * RunStride(record);
        if (whole) {
            for (std::uint64_t frame = 0; frame < frames; frame += pieceFrames) {
                const auto count =
                    static_cast<std::size_t>(std::min<std::uint64_t>(pieceFrames, frames - frame));
                bytes.Read(runAt + 2 * frame, raw.data(), 2 * count);
                sign.AddRun(channel, raw.data(), count);
            }
            continue;
        }
        for (std::uint64_t window = 0; window < windows; ++window) {
            const std::uint64_t frame =
                (frames - kStep) / std::max<std::uint64_t>(1, windows - 1) * window;
            bytes.Read(runAt + 2 * frame, raw.data(), 2 * kStep);
            sign.Restart(channel);
            sign.AddRun(channel, raw.data(), kStep);
        }
    }
    reading.isSigned = sign.Signed();
    reading.uncertain = sign.Close();
    return reading;
}

bool HasSMPMarker(const std::uint8_t* header) {
    return TST3SampleRecord::Read(header).IsMarkedSample();
}

bool SMPFileHasHeader(const std::string& path) {
    TInputFile file;
    std::array<std::uint8_t, kSMPHeaderSize> header{};
    return file.Open(path) && file.Length() >= kSMPHeaderSize &&
           file.Read(header.data(), header.size()) == header.size() && HasSMPMarker(header.data());
}

std::unique_ptr<TBigBuffer> LoadSMPSamples(std::unique_ptr<TInputFile> file,
                                           const TST3SampleRecord& record, TNarrowTarget widest,
                                           const std::string& name, TSampleDescription& description,
                                           std::uint64_t mostFrames,
                                           std::optional<bool> signedData) {
    const std::uint64_t held = FramesInFile(record, file->Length());
    description = record.Describe(held);
    // The runs stand where the header's length puts them, however many
    // frames are read; nothing beyond the file's end ends up in the buffer.
    const std::uint64_t frames = std::min(held, mostFrames);
    // Tested only when the caller does not say: a test reads every sample.
    const bool isSigned =
        record.BytesPerSample() == 2 &&
        (signedData ? *signedData : ReadSMPSign(*file, record, frames, name).isSigned);
    const TStoredForm form = record.Form(isSigned);
    if (description.bits <= widest.bits && description.channels <= widest.channels)
        return ViewOfFile(std::move(file), name, kSMPHeaderSize, form, frames);
    auto reader =
        std::make_unique<TStoredReader>(TStoredBytes(*file, name), kSMPHeaderSize, form, frames);
    // The target is `widest` with its options, at the widths this sample needs.
    TNarrowTarget target = widest;
    target.bits = std::min<unsigned>(description.bits, widest.bits);
    target.channels = std::min<unsigned>(description.channels, widest.channels);
    description.bits = static_cast<std::uint16_t>(target.bits);
    description.channels = static_cast<std::uint16_t>(target.channels);
    const unsigned channels = reader->Channels();
    return NarrowedView<std::int16_t>(std::move(file), std::move(reader), frames, channels, target,
                                      name);
}

TSMPFile::TSMPFile(const std::string& fileName, std::uint16_t rate, TNarrowTarget widest,
                   std::optional<bool> signedData, const TQuestionReporter& ask,
                   std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    description.rate = rate;
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        std::array<std::uint8_t, kSMPHeaderSize> header{};
        const bool hasHeader = file->Length() >= kSMPHeaderSize &&
                               file->Read(header.data(), header.size()) == header.size() &&
                               HasSMPMarker(header.data());
        if (!hasHeader) {
            // Raw data: nothing says more of the sample than the rate given.
            AgreeToRawLoad(name, ask);
            const std::uint64_t length = std::min(file->Length(), mostFrames);
            buffer =
                ViewOfFile(std::move(file), name, 0, TStoredForm::Pcm(8, false), length).release();
            return;
        }
        const TST3SampleRecord record = TST3SampleRecord::Read(header.data());
        if (record.IsPacked()) throw TXFile(kErrUnreadable, name);
        if (!signedData && record.BytesPerSample() == 2) {
            const TSignReading sign =
                ReadSMPSign(*file, record, FramesInFile(record, file->Length()), name);
            signedData = sign.isSigned;
            if (sign.uncertain)
                outcome.notes.push_back(
                    std::string("the sign of its 16-bit data is uncertain: read as ") +
                    (sign.isSigned ? "signed" : "unsigned") +
                    "; the other reading runs about as smoothly");
        }
        buffer = LoadSMPSamples(std::move(file), record, widest, name, description, mostFrames,
                                signedData)
                     .release();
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

namespace {

// One channel's samples out of the buffer's frames, in the file's form.
struct TTakeChannel {
    TStoredWriter writer;
    unsigned channel;
    unsigned frameBytes;

    std::uint32_t operator()(std::uint8_t* out, const std::uint8_t* frames, std::uint32_t count) {
        return static_cast<std::uint32_t>(
            writer.StoreChannel(channel, frames, count / frameBytes, out));
    }
};

}  // namespace

void TSMPFile::Save() {
    try {
        const std::uint32_t frameBytes = std::max(1u, description.BytesPerFrame());
        const std::uint32_t frames = buffer != nullptr ? buffer->Size() / frameBytes : 0;
        TST3SampleRecord record = TST3SampleRecord::Of(description, frames, name);
        if (dosName) record.dosName = dosName->substr(0, smp_header::kDosNameWidth);
        const auto header = record.Bytes();
        if (description.IsMono8()) {
            WriteSampleFile(name, header.data(), header.size(), buffer);
            return;
        }
        // The file holds each channel's samples in a run of their own, 16-bit
        // ones unsigned: the buffer's frames are taken apart on the way out,
        // one pass per channel.
        const TStoredForm form = TST3SampleRecord::Read(header.data()).Form(false);
        WriteSampleFileWith(name, header.data(), header.size(), buffer, [&](TSampleSink& sink) {
            for (unsigned channel = 0; channel < description.channels; ++channel) {
                TStagedSegmentWrite<TTakeChannel> write{
                    TTakeChannel{TStoredWriter(form), channel, frameBytes}};
                if (!WriteSegments(sink, buffer, write)) return false;
                if (!sink.Finish()) return false;
            }
            return true;
        });
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}
