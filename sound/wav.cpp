#include "wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "errors.h"
#include "platform/endian.h"
#include "platform/fileio.h"
#include "sampleio.h"

namespace {

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kCanonicalHeaderSize = 44;

bool HasId(const std::uint8_t* bytes, const char (&id)[5]) {
    return std::memcmp(bytes, id, 4) == 0;
}

void PutId(std::uint8_t* bytes, const char (&id)[5]) { std::memcpy(bytes, id, 4); }

struct TWaveLayout {
    TPCMWaveFormat format;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};

// One walk over the chunks behind the RIFF header: read an 8-byte header (a
// short read is the end of the file), act on "fmt " and "data", skip anything
// else by its size rounded up to even. Real files are messier than the
// format: 18- and 40-byte "fmt " chunks, "fact" and LIST/INFO chunks before or
// after "data", odd data sizes without their pad byte, and RIFF sizes that are
// simply wrong, so the RIFF size field is not consulted at all.
TWaveLayout FindChunks(TInputFile& file, const std::string& name) {
    std::array<std::uint8_t, kRiffHeaderSize> riff{};
    if (file.Read(riff.data(), riff.size()) != riff.size() || !HasId(&riff[0], "RIFF") ||
        !HasId(&riff[8], "WAVE"))
        throw TXFile(kErrNotWave, name);

    TWaveLayout layout;
    bool haveFormat = false;
    std::uint64_t position = kRiffHeaderSize;
    std::array<std::uint8_t, kChunkHeaderSize> header{};
    while (file.Seek(position) && file.Read(header.data(), header.size()) == header.size()) {
        const std::uint32_t size = GetLE32(&header[4]);
        const std::uint64_t body = position + kChunkHeaderSize;
        if (!haveFormat && HasId(&header[0], "fmt ")) {
            // Longer chunks (cbSize, the extensible format) begin with the
            // same 16 bytes; the rest is skipped with the chunk.
            std::array<std::uint8_t, TPCMWaveFormat::kRecordSize> record{};
            if (size < record.size() || file.Read(record.data(), record.size()) != record.size())
                throw TXFile(kErrNotWave, name);
            layout.format = TPCMWaveFormat::FromBytes(record.data());
            haveFormat = true;
        } else if (haveFormat && HasId(&header[0], "data")) {
            // A declared size beyond the end of the file (a truncated copy,
            // or 0xFFFFFFFF from a streaming writer) is cut to the bytes that
            // are there, so the buffer never holds anything the file lacks.
            const std::uint64_t present = file.Length() > body ? file.Length() - body : 0;
            layout.dataOffset = body;
            layout.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, present));
            return layout;
        }
        // A "data" chunk before "fmt " cannot be interpreted yet and is passed
        // over like any unknown chunk.
        position = body + size + (size & 1u);
    }
    throw TXFile(kErrNotWave, name);
}

}  // namespace

TWAVFile::TWAVFile(const std::string& fileName, TWavLoad /*use*/) : name(fileName) {
    try {
        TInputFile file;
        if (!file.Open(name)) throw TXFile(kErrOpen, name, file.Reason());
        const TWaveLayout layout = FindChunks(file, name);
        if (!file.Seek(layout.dataOffset)) throw TXFile(kErrOpen, name, file.Reason());
        std::unique_ptr<TBigBuffer> loaded = ReadSampleData(file, layout.dataSize, name);
        format = layout.format;
        buffer = loaded.release();
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}

TWAVFile::~TWAVFile() { ReleaseBuffer(buffer); }

void TWAVFile::SetName(const std::string& newName) { name = newName; }

void TWAVFile::SetData(TBigBuffer* data, const TPCMWaveFormat& newFormat) {
    buffer = data;
    format = newFormat;
}

void TWAVFile::Save() {
    try {
        const std::uint32_t size = buffer != nullptr ? buffer->Size() : 0;
        std::array<std::uint8_t, kCanonicalHeaderSize> header{};
        PutId(&header[0], "RIFF");
        PutLE32(&header[4], size + 36);
        PutId(&header[8], "WAVE");
        PutId(&header[12], "fmt ");
        PutLE32(&header[16], TPCMWaveFormat::kRecordSize);
        const auto record = format.ToBytes();
        std::copy(record.begin(), record.end(), header.begin() + 20);
        PutId(&header[36], "data");
        PutLE32(&header[40], size);
        // No pad byte after odd data: the file is exactly 44 + N bytes.
        WriteSampleFile(name, header.data(), header.size(), buffer);
    } catch (const TXFile& failure) {
        valid = 0;
        ReportError(failure);
    }
}
