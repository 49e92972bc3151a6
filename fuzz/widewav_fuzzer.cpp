// Decodes WAVs of every kind the decoder reads, with fuzzed format fields and
// data: the input's first bytes pick the format tag (or the extensible form's
// subformat), channels, bits and block align, then give the extra bytes of
// the "fmt " chunk (the ADPCMs' block layout and coefficients) and the data.
//
// Every load either fails with code 1 or 5 and keeps nothing, or holds one
// byte per frame (conversion) or what its format says (playback): 8- or
// 16-bit PCM of one or two channels, as many frames as the conversion gave.
// Neither allocates more than the frames' bytes and a constant for the
// decoder's own state. Where our own decoders (PCM, float, G.711, ADPCM) take
// the file, they give exactly the frame count, the form and, for the frames a
// load takes, the samples libsndfile gives.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzzsupport.h"
#include "platform/endian.h"
#include "sound/codecs/sndfilereader.h"
#include "sound/formats/wav.h"
#include "sound/formats/wavedecoder.h"
#include "sound/formats/wavelayout.h"
#include "sound/sample/errors.h"

namespace {

constexpr std::array<std::uint16_t, 10> kTags = {1, 2, 3, 6, 7, 0x11, 0x31, 0xFFFE, 0xFFFE, 0x55};
constexpr std::array<std::uint16_t, 8> kBits = {8, 16, 24, 32, 64, 4, 0, 12};
constexpr std::size_t kControlBytes = 6;
// libsndfile's own state for one open file and its codec, with room to spare.
constexpr std::uint64_t kDecoderSlack = 4u << 20;

void PutId(std::vector<std::uint8_t>& bytes, const char* id) {
    bytes.insert(bytes.end(), id, id + 4);
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    std::uint8_t le[4];
    PutLE32(le, value);
    bytes.insert(bytes.end(), le, le + 4);
}

void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> BuildWav(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t pick = bytes[0] % kTags.size();
    const std::uint16_t tag = kTags[pick];
    const auto channels = static_cast<std::uint16_t>(1 + bytes[1] % 8);
    const std::uint16_t bits = kBits[bytes[2] % kBits.size()];
    const std::uint16_t align = GetLE16(bytes + 3);
    std::size_t extra = bytes[5] % 64;
    const std::uint8_t* rest = bytes + kControlBytes;
    std::size_t left = size - kControlBytes;
    if (extra > left) extra = left;

    std::vector<std::uint8_t> fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, 8000);
    Put32(fmt, 8000u * align);
    Put16(fmt, align);
    Put16(fmt, bits);
    if (tag == 0xFFFE) {
        // cbSize 22, valid bits, mask, then the subformat GUID: PCM or float.
        Put16(fmt, 22);
        Put16(fmt, bits);
        Put32(fmt, 0);
        Put16(fmt, pick == 7 ? 1 : 3);
        const std::uint8_t tail[] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + sizeof tail);
    } else if (tag != 1) {
        Put16(fmt, static_cast<std::uint16_t>(extra));
        fmt.insert(fmt.end(), rest, rest + extra);
    }
    rest += extra;
    left -= extra;

    std::vector<std::uint8_t> file;
    PutId(file, "RIFF");
    Put32(file, 0);  // the RIFF size is never consulted
    PutId(file, "WAVE");
    PutId(file, "fmt ");
    Put32(file, static_cast<std::uint32_t>(fmt.size()));
    file.insert(file.end(), fmt.begin(), fmt.end());
    if (fmt.size() % 2 != 0) file.push_back(0);
    PutId(file, "data");
    Put32(file, static_cast<std::uint32_t>(left));
    file.insert(file.end(), rest, rest + left);
    return file;
}

// The first `frames` frames, as many as a load takes (DecodedFrames): both
// decoders count a block-coded file's last, cut block, which neither holds.
template <typename Sample, typename Decoder>
std::vector<Sample> AllSamples(Decoder& decoder, std::uint64_t frames) {
    std::vector<Sample> samples(std::size_t{decoder.Channels()} * 257);
    std::vector<Sample> all;
    while (frames > 0) {
        const std::size_t got = decoder.Read(samples.data(), 257);
        if (got == 0) break;
        const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(got, frames));
        all.insert(all.end(), samples.begin(), samples.begin() + kept * decoder.Channels());
        frames -= kept;
    }
    return all;
}

template <typename Sample>
bool Same(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if constexpr (std::is_same_v<Sample, double>)
            if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(Sample)) != 0) return false;
    }
    return true;
}

template <typename Sample>
void CheckSameSamples(TWaveDecoder& ours, TSndfileReader& theirs, std::uint64_t frames) {
    FUZZ_CHECK(Same(AllSamples<Sample>(ours, frames), AllSamples<Sample>(theirs, frames)));
}

// Our decoder against libsndfile on a file it takes.
void CheckAgainstLibsndfile(const std::string& path) {
    TInputFile file;
    FUZZ_CHECK(file.Open(path));
    std::unique_ptr<TWaveDecoder> ours;
    TWaveLayout layout;
    try {
        layout = ReadWaveLayout(file, path);
        ours = std::make_unique<TWaveDecoder>(file, layout, path);
    } catch (const TXFile&) {
        return;  // refused on the libsndfile route, as the loads were
    }
    if (ours->UsesLibsndfile()) return;
    // libsndfile does not read 64-bit integers (sox does; the tests compare those).
    const std::uint16_t coding = layout.format.wFormatTag == wave_tag::kExtensible
                                     ? layout.subformat
                                     : layout.format.wFormatTag;
    if (coding == wave_tag::kPCM && layout.format.wBitsPerSample == 64) return;
    try {
        TInputFile other;
        FUZZ_CHECK(other.Open(path));
        TSndfileReader theirs(other, DecoderView(other, layout, path), path);
        FUZZ_CHECK(ours->Frames() == theirs.Frames() && ours->Channels() == theirs.Channels() &&
                   ours->Rate() == theirs.Rate() && ours->Form() == theirs.Form());
        const std::uint64_t frames = DecodedFrames(ours->Frames(), layout, file.Length());
        switch (ours->Form()) {
            case TSampleForm::kInt16: CheckSameSamples<std::int16_t>(*ours, theirs, frames); break;
            case TSampleForm::kInt32: CheckSameSamples<std::int32_t>(*ours, theirs, frames); break;
            case TSampleForm::kDouble: CheckSameSamples<double>(*ours, theirs, frames); break;
        }
    } catch (const TXFile&) {
        // Every file our decoder takes is one libsndfile reads, but for data
        // that begin as a WavPack or Ogg stream, which it refuses.
        std::uint8_t start[4] = {};
        FUZZ_CHECK(file.Seek(layout.dataOffset) && file.Read(start, 4) == 4 &&
                   (std::memcmp(start, "wvpk", 4) == 0 || std::memcmp(start, "OggS", 4) == 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < kControlBytes) return 0;
    static TFuzzFile input("widewav-input");
    const std::vector<std::uint8_t> file = BuildWav(bytes, size);
    input.Fill(file.data(), file.size());

    std::uint64_t allocated = 0;
    std::uint64_t frames = 0;
    {
        TAllocationCount count;
        TWAVFile converted(input.Path(), kNarrowMono8);
        allocated = count.Bytes();
        if (!converted.valid) {
            FUZZ_CHECK(converted.buffer == nullptr);
            FUZZ_CHECK(converted.outcome.Code() == kErrOpen ||
                       converted.outcome.Code() == kErrUnreadable);
        } else {
            FUZZ_CHECK(HeldAsItStands(converted.Format(), kNarrowMono8));
            frames = converted.buffer->Size();
        }
        FUZZ_CHECK(allocated <= frames + kDecoderSlack + kLoadAllocationSlack);
        FUZZ_CHECK(frames <= 8 * std::uint64_t{file.size()});

        TWAVFile played(input.Path(), kNarrowStereo16);
        FUZZ_CHECK(played.valid == converted.valid);
        if (played.valid) {
            FUZZ_CHECK(HeldAsItStands(played.Format(), kNarrowStereo16));
            FUZZ_CHECK(played.Format().nBlockAlign ==
                       played.Format().nChannels * played.Format().wBitsPerSample / 8);
            FUZZ_CHECK(played.buffer->Size() / played.Format().nBlockAlign == frames);
        }
    }
    if (file.size() > 0) CheckAgainstLibsndfile(input.Path());
    return 0;
}
