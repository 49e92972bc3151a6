#include "smp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "errors.h"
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

THeader BuildHeader(const std::string& name, std::uint32_t length, std::uint16_t c2Speed,
                    const std::string& sampleName) {
    THeader header{};  // loop points, flags and reserved bytes stay zero
    header[kTypeAt] = kTypeSample;
    const std::string dosName = DosNameField(name);
    std::copy(dosName.begin(), dosName.end(), header.begin() + kDosNameAt);
    std::copy(kMemSegData.begin(), kMemSegData.end(), header.begin() + kMemSegAt);
    PutLE32(&header[kLengthAt], length);
    header[kVolumeAt] = kDefaultVolume;
    PutLE16(&header[kC2SpeedAt], c2Speed);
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

}  // namespace

bool HasSMPMarker(const std::uint8_t* header) {
    return std::memcmp(header + kMarkerAt, "SCRS", 4) == 0;
}

bool SMPFileHasHeader(const std::string& path) {
    TInputFile file;
    THeader header{};
    return file.Open(path) && file.Length() >= kSMPHeaderSize &&
           file.Read(header.data(), header.size()) == header.size() && HasSMPMarker(header.data());
}

std::string DosNameField(const std::string& path) {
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
        std::uint64_t length = 0;
        if (hasHeader) {
            // A length beyond the end of the file is cut to the bytes that
            // follow the header, so nothing unread ends up in the buffer.
            length = std::min<std::uint64_t>(GetLE32(&header[kLengthAt]),
                                             file.Length() - kSMPHeaderSize);
            c2Speed = GetLE16(&header[kC2SpeedAt]);  // the high word is ignored
            sampleName = SampleNameField(header);
            if (!file.Seek(kSMPHeaderSize)) throw TXFile(kErrOpen, name, file.Reason());
        } else {
            AgreeToRawLoad(name);
            length = file.Length();
            sampleName = name;
            if (!file.Seek(0)) throw TXFile(kErrOpen, name, file.Reason());
        }
        std::unique_ptr<TBigBuffer> loaded = ReadSampleData(file, length, name);
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}

TSMPFile::~TSMPFile() { ReleaseBuffer(buffer); }

void TSMPFile::SetName(const std::string& newName) { name = newName; }

void TSMPFile::SetSampleName(const std::string& newSampleName) { sampleName = newSampleName; }

void TSMPFile::SetData(TBigBuffer* data, std::uint16_t speed) {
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
