// The WAV kinds beyond 8-bit mono PCM (wider PCM, float, A-law, µ-law, the
// ADPCMs, GSM 6.10, the extensible form) are decoded by libsndfile. The
// library is opened the first time such a file is met, never at start-up.
//
// It never walks the file itself. Our chunk walk (wav.h) has found the "fmt "
// chunk and the "data" chunk and cut the data to what the file holds; the
// reader shows libsndfile a plain file made of a header built from those
// chunks and the data bytes read from our own TInputFile (virtual I/O). So the
// first "fmt " chunk counts as it does for 8-bit mono files, LIST chunks,
// missing pad bytes and wrong sizes mean the same on both paths, and opening,
// refusing non-regular files and the reasons for failures stay ours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "sound/sample/sampleform.h"

// The kind of file a view must be for libsndfile's reading to be taken: a
// view built as a WAV that libsndfile read as something else is refused.
enum class TDecoderContainer : std::uint8_t { kWave, kAiff, kFlac, kOgg, kMpeg };

// What libsndfile is shown: `header` (for a WAV: RIFF, "fmt ", perhaps
// "fact", and the "data" chunk header; for an AIFF-C: FORM, "COMM" and the
// "SSND" chunk header; nothing for a file shown whole), then `dataSize`
// bytes of `file` from `dataOffset`.
struct TDecoderView {
    std::vector<std::uint8_t> header;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    TDecoderContainer container = TDecoderContainer::kWave;
};

class TSndfileReader {
public:
    // Opens the sound that `view` shows of `file`; throws TXFile with code 5
    // when libsndfile cannot be loaded or cannot read this kind of sound, code
    // 1 when reading the file failed. `file` must outlive the reader.
    TSndfileReader(TInputFile& file, TDecoderView view, const std::string& name);
    ~TSndfileReader();
    TSndfileReader(const TSndfileReader&) = delete;
    TSndfileReader& operator=(const TSndfileReader&) = delete;

    // What the header says; frames is libsndfile's count, which a damaged
    // file may not deliver.
    std::uint64_t Frames() const { return frames; }
    unsigned Channels() const { return channels; }
    std::uint32_t Rate() const { return rate; }
    // How the samples are best read without losing anything: IEEE float and
    // what the lossy codecs (Vorbis, Opus, MPEG) decode to as double (values
    // beyond full scale survive), PCM of 24 and 32 bits as left-justified
    // 32-bit integers, everything else (16 bits or fewer, and what the other
    // codecs decode to) as 16-bit integers.
    using TSampleForm = ::TSampleForm;
    TSampleForm Form() const { return form; }
    // The coding's name, as info shows it: "Vorbis", "Opus", "MPEG layer
    // III", "FLAC", "PCM" ...
    const std::string& Coding() const { return coding; }

    // Reads up to `count` frames, interleaved; fewer at the end of the sound.
    // A failed read of the file throws code 1.
    std::size_t Read(std::int16_t* samples, std::size_t count);
    std::size_t Read(std::int32_t* samples, std::size_t count);
    std::size_t Read(double* samples, std::size_t count);
    // Back to the first frame, for a second pass over the sound, which gives
    // the same frames as the first: the sound opened again. Failures throw
    // as opening does.
    void Rewind();

private:
    struct TState;
    void CheckRead();

    std::unique_ptr<TState> state;
    std::string name;
    std::uint64_t frames = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    TSampleForm form = TSampleForm::kInt32;
    std::string coding;
};

// Which shared library TSndfileReader opens; for tests that show what happens
// when it is missing. Takes effect only before the first wide file is read.
void UseSndfileLibrary(const std::string& soname);
