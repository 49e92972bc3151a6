#include "sound/formats/wavinstrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/endian.h"

namespace {

// "smpl": nine 32-bit fields, then loops of six.
constexpr std::size_t kSamplerHeaderSize = 36;
constexpr std::size_t kLoopCountAt = 28;
constexpr std::size_t kSamplerDataAt = 32;
constexpr std::size_t kLoopSize = 24;
constexpr std::size_t kLoopTypeAt = 4;
constexpr std::size_t kLoopStartAt = 8;
constexpr std::size_t kLoopEndAt = 12;
constexpr std::uint32_t kMiddleC = 60;
constexpr std::uint32_t kLoopForward = 0, kLoopAlternating = 1, kLoopBackward = 2;

// "inst": note, fine tune, gain, note range and velocity range, a byte each.
constexpr std::size_t kInstrumentSize = 7;
constexpr std::size_t kGainAt = 2;

// "xtra": flags, pan, volume, global volume, reserved (16 bits each but the
// flags), then four vibrato bytes.
constexpr std::size_t kExtraSize = 16;
constexpr std::size_t kExtraVolumeAt = 6;
constexpr std::uint16_t kCentrePan = 128;
constexpr std::uint16_t kFullGlobalVolume = 64;
constexpr unsigned kExtraVolumeScale = 4;

constexpr int kLowestGain = -64;

bool IdIs(const std::uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

void PutId(std::vector<std::uint8_t>& bytes, const char* id) {
    bytes.insert(bytes.end(), id, id + 4);
}

void Put16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    PutLE16(&bytes[bytes.size() - 2], value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutLE32(&bytes[bytes.size() - 4], value);
}

// A chunk's header and body, and the pad byte RIFF asks for after an odd one.
void PutChunk(std::vector<std::uint8_t>& bytes, const char* id,
              const std::vector<std::uint8_t>& body) {
    PutId(bytes, id);
    Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes.push_back(0);
}

// The sampler data that mark a lone loop as a sustain loop: written by this
// program, for its own reading; other readers take the loop for a loop.
constexpr char kSustainMark[] = "sust";
constexpr std::size_t kSustainMarkSize = 4;

TSampleLoop LoopAt(const std::uint8_t* loop) {
    TSampleLoop read;
    read.begin = GetLE32(loop + kLoopStartAt);
    // The chunk names the loop's last frame; we name the one after it. An
    // end of 0xFFFFFFFF would wrap: it is cut to the sample later anyway.
    const std::uint32_t last = GetLE32(loop + kLoopEndAt);
    read.end = last == UINT32_MAX ? last : last + 1;
    switch (GetLE32(loop + kLoopTypeAt)) {
        case kLoopAlternating: read.kind = TLoopKind::kPingPong; break;
        case kLoopBackward: read.kind = TLoopKind::kBackward; break;
        default: read.kind = TLoopKind::kForward; break;
    }
    return read;
}

// The loops as trackers write them: of two or more, the first is the
// sustain loop and the second the loop (OpenMPT and Schism Tracker write
// them so); one alone is the loop, unless its sampler data mark it as a
// sustain loop.
void ReadLoops(const std::uint8_t* body, std::size_t size, std::optional<TSampleLoop>& loop,
               std::optional<TSampleLoop>& sustain) {
    if (size < kSamplerHeaderSize) return;
    const std::uint32_t declared = GetLE32(body + kLoopCountAt);
    const std::size_t held =
        std::min<std::size_t>(declared, (size - kSamplerHeaderSize) / kLoopSize);
    const std::uint8_t* loops = body + kSamplerHeaderSize;
    if (held >= 2) {
        sustain = LoopAt(loops);
        loop = LoopAt(loops + kLoopSize);
        return;
    }
    if (held == 0) return;
    const std::uint8_t* data = loops + declared * std::uint64_t{kLoopSize};
    const bool marked = declared == 1 && GetLE32(body + kSamplerDataAt) == kSustainMarkSize &&
                        size >= kSamplerHeaderSize + kLoopSize + kSustainMarkSize &&
                        std::memcmp(data, kSustainMark, kSustainMarkSize) == 0;
    (marked ? sustain : loop) = LoopAt(loops);
}

void PutLoop(std::vector<std::uint8_t>& body, const TSampleLoop& loop) {
    Put32(body, 0);  // the loop's identifier
    Put32(body, loop.kind == TLoopKind::kPingPong   ? kLoopAlternating
                : loop.kind == TLoopKind::kBackward ? kLoopBackward
                                                    : kLoopForward);
    Put32(body, loop.begin);
    // Ours names the frame after the loop; the chunk names its last one.
    Put32(body, loop.end - 1);
    Put32(body, 0);  // fraction
    Put32(body, 0);  // play count: for ever
}

// The INAM text of a LIST chunk of type INFO: its subchunks are walked like
// the file's own chunks, each rounded up to even.
std::string InfoName(const std::uint8_t* body, std::size_t size) {
    if (size < 4 || !IdIs(body, "INFO")) return {};
    for (std::size_t at = 4; at + 8 <= size;) {
        const std::uint32_t length = GetLE32(body + at + 4);
        const std::size_t text = at + 8;
        if (IdIs(body + at, "INAM")) {
            const std::size_t present = std::min<std::size_t>(length, size - text);
            const auto* begin = body + text;
            return std::string(begin, std::find(begin, begin + present, 0));
        }
        if (length > size - text) break;
        at = text + length + (length & 1u);
    }
    return {};
}

}  // namespace

bool IsInstrumentChunk(const std::uint8_t* id) {
    return IdIs(id, "smpl") || IdIs(id, "inst") || IdIs(id, "xtra") || IdIs(id, "LIST");
}

void TWaveInstrument::Take(const char (&id)[5], const std::uint8_t* body, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(id);
    // The first chunk of each kind counts, as the first "fmt " does.
    if (IdIs(bytes, "smpl") && !loop && !sustainLoop) {
        ReadLoops(body, size, loop, sustainLoop);
    } else if (IdIs(bytes, "inst") && !gain && size > kGainAt) {
        gain = static_cast<std::int8_t>(body[kGainAt]);
    } else if (IdIs(bytes, "xtra") && !volume && size >= kExtraVolumeAt + 2) {
        const unsigned scaled = GetLE16(body + kExtraVolumeAt);
        volume = static_cast<std::uint8_t>(
            std::min<unsigned>(kFullVolume, (scaled + kExtraVolumeScale / 2) / kExtraVolumeScale));
    } else if (IdIs(bytes, "LIST") && name.empty()) {
        name = InfoName(body, size);
    }
}

std::uint8_t TWaveInstrument::Volume() const {
    if (volume) return *volume;
    if (gain) return VolumeOfGain(*gain);
    return kFullVolume;
}

std::uint8_t VolumeOfGain(int gain) {
    const double volume = std::round(kFullVolume * std::pow(10.0, gain / 20.0));
    return static_cast<std::uint8_t>(std::clamp(volume, 0.0, double{kFullVolume}));
}

std::int8_t GainOfVolume(std::uint8_t volume) {
    if (volume == 0) return kLowestGain;
    const double gain = std::round(20.0 * std::log10(volume / double{kFullVolume}));
    return static_cast<std::int8_t>(std::clamp(gain, double{kLowestGain}, 0.0));
}

std::vector<std::uint8_t> InstrumentChunks(const TSampleDescription& description) {
    std::vector<std::uint8_t> chunks;
    if (description.loop || description.sustainLoop) {
        std::vector<std::uint8_t> body;
        Put32(body, 0);  // manufacturer
        Put32(body, 0);  // product
        const double period = description.rate != 0 ? 1e9 / description.rate : 0;
        Put32(body, static_cast<std::uint32_t>(std::lround(period)));
        Put32(body, kMiddleC);
        for (int field = 0; field < 3; ++field) Put32(body, 0);  // pitch fraction, SMPTE
        // The sustain loop first and the loop second, as trackers read them;
        // a sustain loop alone marked as such in the sampler data.
        const bool both = description.loop && description.sustainLoop;
        const bool sustainAlone = !description.loop;
        Put32(body, both ? 2 : 1);
        Put32(body, sustainAlone ? kSustainMarkSize : 0);
        if (description.sustainLoop) PutLoop(body, *description.sustainLoop);
        if (description.loop) PutLoop(body, *description.loop);
        if (sustainAlone) body.insert(body.end(), kSustainMark, kSustainMark + kSustainMarkSize);
        PutChunk(chunks, "smpl", body);
    }
    if (description.volume < kFullVolume) {
        std::vector<std::uint8_t> instrument(kInstrumentSize, 0);
        instrument[0] = kMiddleC;
        instrument[kGainAt] = static_cast<std::uint8_t>(GainOfVolume(description.volume));
        instrument[4] = 127;  // the highest note
        instrument[5] = 1;    // the lowest velocity
        instrument[6] = 127;  // the highest
        PutChunk(chunks, "inst", instrument);
        std::vector<std::uint8_t> extra;
        Put32(extra, 0);  // flags: no panning of its own
        Put16(extra, kCentrePan);
        Put16(extra, static_cast<std::uint16_t>(description.volume * kExtraVolumeScale));
        Put16(extra, kFullGlobalVolume);
        Put16(extra, 0);
        extra.resize(kExtraSize, 0);  // no vibrato
        PutChunk(chunks, "xtra", extra);
    }
    if (!description.name.empty()) {
        std::vector<std::uint8_t> text(description.name.begin(), description.name.end());
        text.push_back(0);  // INFO texts end in a zero byte, which they count
        std::vector<std::uint8_t> info;
        PutId(info, "INFO");
        PutChunk(info, "INAM", text);
        PutChunk(chunks, "LIST", info);
    }
    return chunks;
}
