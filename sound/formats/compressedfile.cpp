#include "sound/formats/compressedfile.h"

#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "sound/formats/decodedload.h"
#include "sound/formats/flaclayout.h"
#include "sound/sample/errors.h"

namespace {

// The lowest bit rates (Opus at 6 kbit/s makes 64 frames of 48 kHz a byte)
// with room to spare: a header that promises more frames than this a byte
// is not believed, so a small damaged file never makes a large buffer.
constexpr std::uint64_t kMostFramesPerByte = 1024;

}  // namespace

bool IsOggHead(const std::uint8_t* head, std::size_t size) {
    return size >= 4 && std::memcmp(head, "OggS", 4) == 0;
}

bool IsMpegHead(const std::uint8_t* head, std::size_t size) {
    if (Id3TagSize(head, size) > 0) return !IsFlacHead(head, size);
    // Eleven set bits of sync, a version other than the reserved one, a
    // layer other than the reserved one.
    return size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 &&
           (head[1] & 0x06) != 0;
}

TDecoderView CompressedView(std::uint64_t fileLength, TDecoderContainer container) {
    TDecoderView view;
    view.container = container;
    view.dataSize = fileLength;
    return view;
}

std::uint64_t CompressedFrames(const TSndfileReader& reader, std::uint64_t fileLength) {
    return std::min(reader.Frames(), fileLength * kMostFramesPerByte);
}

std::unique_ptr<TBigBuffer> LoadCompressedData(std::unique_ptr<TInputFile> file,
                                               TDecoderContainer container, const std::string& name,
                                               TNarrowTarget widest,
                                               TSampleDescription& description,
                                               std::uint64_t mostFrames) {
    auto reader =
        std::make_unique<TSndfileReader>(*file, CompressedView(file->Length(), container), name);
    const std::uint64_t frames = std::min(CompressedFrames(*reader, file->Length()), mostFrames);
    return LoadDecoded(std::move(file), std::move(reader), frames, widest, name, description);
}

TCompressedFile::TCompressedFile(const std::string& fileName, TDecoderContainer container,
                                 TNarrowTarget widest, std::uint64_t mostFrames)
    : TSampleFile(fileName) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(name)) throw TXFile(kErrOpen, name, file->Reason());
        buffer =
            LoadCompressedData(std::move(file), container, name, widest, description, mostFrames)
                .release();
    } catch (const TXFile& failure) {
        Fail(failure);
    }
}

void TCompressedFile::Save() {
    Fail(TXFile(kErrWrite, name, "Ogg and MP3 files are read, not written"));
}
