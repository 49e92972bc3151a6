#include "smp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "narrowbuffer.h"
#include "platform/endian.h"
#include "platform/fileio.h"
#include "sampleio.h"

std::uint16_t rememberedAnswer = kAnswerYes;

namespace {

using namespace smp_header;

constexpr std::uint8_t kTypeSample = 1;
constexpr std::uint8_t kDefaultVolume = 64;
// The data begin at paragraph 5 (offset 80): high byte, then the low word.
constexpr std::array<std::uint8_t, 3> kMemSegData = {0x00, 0x05, 0x00};

using THeader = std::array<std::uint8_t, kSMPHeaderSize>;

// The sample name runs to the first zero byte; a full field has none.
std::string SampleNameField(const THeader& header) {
    const auto* begin = &header[kSampleNameAt];
    const auto* end = std::find(begin, begin + kSampleNameWidth, 0);
    return std::string(begin, end);
}

THeader BuildHeader(const std::string& name, std::uint32_t length, std::uint32_t c2Speed,
                    const std::string& sampleName) {
    THeader header{};  // loop points, flags and reserved bytes stay zero
    header[kTypeAt] = kTypeSample;
    const std::string dosName = DosNameField(name);
    std::copy(dosName.begin(), dosName.end(), header.begin() + kDosNameAt);
    std::copy(kMemSegData.begin(), kMemSegData.end(), header.begin() + kMemSegAt);
    PutLE32(&header[kLengthAt], length);
    header[kVolumeAt] = kDefaultVolume;
    PutLE32(&header[kC2SpeedAt], c2Speed);
    // At most 27 characters, so byte 75 is always the terminating zero.
    const std::size_t nameLength = std::min(sampleName.size(), kSampleNameWidth - 1);
    std::copy_n(sampleName.begin(), nameLength, header.begin() + kSampleNameAt);
    std::memcpy(&header[kMarkerAt], "SCRS", 4);
    return header;
}

// Asks whether a file without header is loaded as raw data, unless Always or
// Never was answered before, and raises code 3 when the answer declines.
void AgreeToRawLoad(const std::string& name) {
    try {
        if (rememberedAnswer != kAnswerAlways && rememberedAnswer != kAnswerNever)
            throw TXQuestion(kQuestionNoHeader, name);
    } catch (const TXQuestion& question) {
        rememberedAnswer = AskQuestion(question);
    }
    if (rememberedAnswer == kAnswerNever || rememberedAnswer == kAnswerNo)
        throw TXFile(kErrDeclined, name);
}

// The samples of a 16-bit or stereo file, read a chunk of frames at a time
// from each channel's run and interleaved, left-justified in 32 bits.
class TPlanarSamples {
public:
    TPlanarSamples(TInputFile& file, const TSMPDataLayout& layout, const std::string& name)
        : file(file), layout(layout), name(name) {}

    std::size_t Read(std::int32_t* samples, std::size_t count) {
        const unsigned width = layout.bytesPerSample;
        raw.resize(count * width);
        for (unsigned channel = 0; channel < layout.channels; ++channel) {
            const std::uint64_t run = std::uint64_t{layout.declaredFrames} * width;
            if (!file.Seek(kSMPHeaderSize + channel * run + next * width) ||
                file.Read(raw.data(), raw.size()) != raw.size())
                throw TXFile(kErrOpen, name, ShortReadReason(file));
            for (std::size_t i = 0; i < count; ++i) {
                // Unsigned in the file, like the 8-bit data of this format.
                const std::int32_t value = width == 1 ? (raw[i] - 128) * (1 << 24)
                                                      : (GetLE16(&raw[2 * i]) - 32768) * (1 << 16);
                samples[i * layout.channels + channel] = value;
            }
        }
        next += count;
        return count;
    }

private:
    TInputFile& file;
    const TSMPDataLayout& layout;
    const std::string& name;
    std::uint64_t next = 0;  // the next frame
    std::vector<std::uint8_t> raw;
};

}  // namespace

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
    return std::memcmp(header + kMarkerAt, "SCRS", 4) == 0;
}

bool SMPFileHasHeader(const std::string& path) {
    TInputFile file;
    THeader header{};
    return file.Open(path) && file.Length() >= kSMPHeaderSize &&
           file.Read(header.data(), header.size()) == header.size() && HasSMPMarker(header.data());
}

std::string LastPathComponent(const std::string& path) {
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DosNameField(const std::string& path) {
    // A DOS name holds no drive and no directory of either spelling.
    const auto cut = path.find_last_of("\\/:");
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    const auto dot = last.rfind('.');
    const std::string base = last.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : last.substr(dot);
    std::string field = base.substr(0, 8) + extension.substr(0, 4);
    field.resize(kDosNameWidth, '\0');
    return field;
}

TSMPFile::TSMPFile(const std::string& fileName, std::uint16_t rate)
    : name(fileName), c2Speed(rate) {
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        THeader header{};
        const bool hasHeader = file.Length() >= kSMPHeaderSize &&
                               file.Read(header.data(), header.size()) == header.size() &&
                               HasSMPMarker(header.data());
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        if (hasHeader) {
            if (header[kPackAt] == kPackedADPCM) throw TXFile(kErrUnreadable, name);
            c2Speed = GetLE32(&header[kC2SpeedAt]);
            sampleName = SampleNameField(header);
            const TSMPDataLayout layout(header.data(), file.Length());
            if (!layout.IsMono8()) {
                TPlanarSamples samples(file, layout, name);
                buffer = ReadNarrowed<std::int32_t>(samples, layout.frames, layout.channels,
                                                    kNarrowMono8, name)
                             .release();
                return;
            }
            // Nothing beyond the file's end ends up in the buffer.
            offset = kSMPHeaderSize;
            length = layout.frames;
        } else {
            AgreeToRawLoad(name);
            length = file.Length();
            sampleName = name;
        }
        std::unique_ptr<TBigBuffer> loaded = LoadSampleData(file, offset, length, name);
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}

TSMPFile::~TSMPFile() { ReleaseBuffer(buffer); }

void TSMPFile::SetName(const std::string& newName) { name = newName; }

void TSMPFile::SetSampleName(const std::string& newSampleName) {
    sampleName = LastPathComponent(newSampleName);
}

void TSMPFile::SetData(TBigBuffer* data, std::uint32_t speed) {
    buffer = data;
    c2Speed = speed;
}

void TSMPFile::Save() {
    try {
        const std::uint32_t length = buffer != nullptr ? buffer->Size() : 0;
        const THeader header = BuildHeader(name, length, c2Speed, sampleName);
        WriteSampleFile(name, header.data(), header.size(), buffer);
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}
