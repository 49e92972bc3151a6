#include "support/modules.h"

#include <algorithm>
#include <stdexcept>

#include "support/fixtures.h"

namespace fixture {

namespace {

void PadTo(Bytes& bytes, std::size_t multiple) {
    while (bytes.size() % multiple != 0) bytes.push_back(0);
}

void PutBE16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// Sample values as stored: 8-bit as a byte, 16-bit little-endian; signed
// two's complement, or unsigned (offset by half the range).
void PutValue(Bytes& out, int value, bool sixteenBit, bool isSigned) {
    if (sixteenBit) {
        const auto word = static_cast<std::uint16_t>(isSigned ? value : value + 0x8000);
        Append(out, LE16(word));
    } else {
        out.push_back(static_cast<std::uint8_t>(isSigned ? value : value + 0x80));
    }
}

// Appends bits to a stream, lowest bit first, each byte filled from its
// lowest bit: the order of IT's compressed samples.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out(out) {}
    void Put(std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            if (used == 0) out.push_back(0);
            out.back() = static_cast<std::uint8_t>(out.back() | (((value >> i) & 1u) << used));
            used = (used + 1) % 8;
        }
    }

private:
    Bytes& out;
    int used = 0;
};

// IT 2.14 compression at its widest code: every sample is the difference to
// the one before, as a 9-bit (17-bit) code whose top bit is clear, so the
// width never changes. Blocks of 0x8000 (0x4000) samples, each with its byte
// count in front, start their bits and their differences afresh.
Bytes ItCompressed(const std::vector<int>& values, bool sixteenBit) {
    const std::size_t perBlock = sixteenBit ? 0x4000 : 0x8000;
    const int width = sixteenBit ? 17 : 9;
    const std::uint32_t mask = sixteenBit ? 0xFFFF : 0xFF;
    Bytes out;
    for (std::size_t start = 0; start < values.size(); start += perBlock) {
        Bytes block;
        BitWriter bits(block);
        int previous = 0;
        for (std::size_t i = start; i < std::min(values.size(), start + perBlock); ++i) {
            bits.Put(static_cast<std::uint32_t>(values[i] - previous) & mask, width);
            previous = values[i];
        }
        Append(out, LE16(static_cast<std::uint16_t>(block.size())));
        Append(out, block);
    }
    return out;
}

}  // namespace

S3mFile S3m(const S3mModule& module) {
    const std::size_t count = module.samples.size();
    S3mFile file;
    Bytes& out = file.bytes;
    out.assign(96, 0);
    PutText(out, 0, module.title.substr(0, 28));
    out[28] = 0x1A;
    out[29] = 16;  // a ScreamTracker 3 module
    const Bytes orders = {0, 255};
    PutLE(out, 32, static_cast<std::uint32_t>(orders.size()), 2);
    PutLE(out, 34, static_cast<std::uint32_t>(count), 2);
    PutLE(out, 36, 1, 2);  // patterns
    PutLE(out, 40, 0x1320, 2);
    out[42] = module.sampleFormat;
    PutText(out, 44, "SCRM");
    out[48] = 64;   // global volume
    out[49] = 6;    // speed
    out[50] = 125;  // tempo
    out[51] = 0xB0;
    for (std::size_t channel = 0; channel < 32; ++channel)
        out[64 + channel] = channel < 4 ? static_cast<std::uint8_t>(channel) : 255;
    Append(out, orders);
    file.tableAt = out.size();
    out.resize(out.size() + 2 * count + 2);  // the instruments', then the pattern's pointer
    PadTo(out, 16);

    for (std::size_t i = 0; i < count; ++i) {
        const S3mSample& sample = module.samples[i];
        file.recordAt.push_back(out.size());
        PutLE(out, file.tableAt + 2 * i, static_cast<std::uint32_t>(out.size() / 16), 2);
        SmpHeader header;
        header.type = sample.type;
        header.dosName = sample.dosName;
        const std::size_t channels = (sample.flags & kSmpStereo) ? 2 : 1;
        header.length = sample.length >= 0
                            ? sample.length
                            : static_cast<std::int64_t>(sample.values.size() / channels);
        header.loopBegin = sample.loopBegin;
        header.loopEnd = sample.loopEnd;
        header.volume = sample.volume;
        header.pack = sample.pack;
        header.flags = sample.flags;
        header.c2Speed = sample.c2Speed;
        header.sampleName = sample.name;
        header.marker = sample.type == 1 ? "SCRS" : sample.type == 0 ? "" : "SCRI";
        Append(out, Smp(header, {}));
    }
    PutLE(out, file.tableAt + 2 * count, static_cast<std::uint32_t>(out.size() / 16), 2);
    Append(out, LE16(66));
    out.resize(out.size() + 64);  // 64 rows that end at once
    PadTo(out, 16);

    for (std::size_t i = 0; i < count; ++i) {
        const S3mSample& sample = module.samples[i];
        file.dataAt.push_back(out.size());
        const std::size_t memSeg = out.size() / 16;
        Bytes& record = out;
        const std::size_t at = file.recordAt[i];
        record[at + 13] = static_cast<std::uint8_t>(memSeg >> 16);
        PutLE(record, at + 14, static_cast<std::uint32_t>(memSeg & 0xFFFF), 2);
        // Channel after channel: all left samples, then all right ones.
        const std::size_t channels = (sample.flags & kSmpStereo) ? 2 : 1;
        const bool sixteenBit = (sample.flags & kSmp16Bit) != 0;
        for (std::size_t channel = 0; channel < channels; ++channel)
            for (std::size_t v = channel; v < sample.values.size(); v += channels)
                PutValue(out, sample.values[v], sixteenBit, module.sampleFormat == kS3mSigned);
        PadTo(out, 16);
    }
    return file;
}

ModFile Mod(const ModModule& module) {
    const bool fifteen = module.tag.empty();
    const std::size_t slots = fifteen ? 15 : 31;
    if (module.samples.size() > slots) throw std::invalid_argument("too many MOD samples");
    ModFile file;
    Bytes& out = file.bytes;
    out.assign(20 + slots * 30, 0);
    PutText(out, 0, module.title.substr(0, 20));
    for (std::size_t i = 0; i < module.samples.size(); ++i) {
        const ModSample& sample = module.samples[i];
        const std::size_t at = 20 + i * 30;
        PutText(out, at, sample.name.substr(0, 22));
        PutBE16(out, at + 22, static_cast<std::uint16_t>(sample.values.size() / 2));
        out[at + 24] = static_cast<std::uint8_t>(sample.finetune & 15);
        out[at + 25] = sample.volume;
        PutBE16(out, at + 26, sample.loopStart);
        PutBE16(out, at + 28, sample.loopLength);
    }
    for (std::size_t i = module.samples.size(); i < slots; ++i) PutBE16(out, 20 + i * 30 + 28, 1);
    out.push_back(static_cast<std::uint8_t>(module.orders.size()));
    out.push_back(fifteen ? 120 : 127);
    Bytes orders(128, 0);
    std::copy(module.orders.begin(), module.orders.end(), orders.begin());
    Append(out, orders);
    if (!fifteen) Append(out, Text(module.tag.substr(0, 4)));

    file.patternsAt = out.size();
    const std::size_t patterns =
        module.storedPatterns >= 0
            ? static_cast<std::size_t>(module.storedPatterns)
            : *std::max_element(module.orders.begin(), module.orders.end()) + std::size_t{1};
    out.resize(out.size() + patterns * 64 * 4 * module.channels);
    file.dataAt = out.size();
    for (const ModSample& sample : module.samples)
        for (int value : sample.values) PutValue(out, value, false, true);
    return file;
}

Bytes Xm(const XmModule& module) {
    const unsigned channels = 4;
    Bytes out = Text("Extended Module: ");
    out.resize(80, 0);
    PutText(out, 17, module.title.substr(0, 20));
    out[37] = 0x1A;
    PutText(out, 38, "FastTracker v2.00   ");
    PutLE(out, 58, 0x0104, 2);
    PutLE(out, 60, 276, 4);  // the header's size from here
    PutLE(out, 64, 1, 2);    // song length
    PutLE(out, 68, channels, 2);
    PutLE(out, 70, 1, 2);  // patterns
    PutLE(out, 72, static_cast<std::uint32_t>(module.instruments.size()), 2);
    PutLE(out, 74, 1, 2);  // linear frequencies
    PutLE(out, 76, 6, 2);
    PutLE(out, 78, 125, 2);
    out.resize(60 + 276, 0);  // the order table: pattern 0

    // One pattern of 64 rows, every note packed as "nothing".
    Append(out, LE32(9));
    out.push_back(0);
    Append(out, LE16(64));
    Append(out, LE16(64 * channels));
    out.resize(out.size() + 64 * channels, 0x80);

    for (const XmInstrument& instrument : module.instruments) {
        const bool hasSamples = !instrument.samples.empty();
        const std::size_t at = out.size();
        out.resize(at + (hasSamples ? 263 : 29), 0);
        PutLE(out, at, hasSamples ? 263 : 29, 4);
        PutText(out, at + 4, instrument.name.substr(0, 22));
        PutLE(out, at + 27, static_cast<std::uint32_t>(instrument.samples.size()), 2);
        if (!hasSamples) continue;
        PutLE(out, at + 29, 40, 4);  // each sample header's size; the key map plays sample 0
        Bytes data;
        for (const XmSample& sample : instrument.samples) {
            const std::uint32_t width = sample.sixteenBit ? 2 : 1;
            Bytes header(40, 0);
            PutLE(header, 0, static_cast<std::uint32_t>(sample.values.size()) * width, 4);
            PutLE(header, 4, sample.loopStart * width, 4);
            PutLE(header, 8, sample.loopLength * width, 4);
            header[12] = sample.volume;
            header[13] = static_cast<std::uint8_t>(sample.finetune);
            header[14] =
                static_cast<std::uint8_t>(sample.loopType | (sample.sixteenBit ? 0x10 : 0));
            header[15] = 128;
            header[16] = static_cast<std::uint8_t>(sample.relativeNote);
            PutText(header, 18, sample.name.substr(0, 22));
            Append(out, header);
            // Each stored value is the difference to the one before.
            int previous = 0;
            for (int value : sample.values) {
                PutValue(data, value - previous, sample.sixteenBit, true);
                previous = value;
            }
        }
        Append(out, data);
    }
    return out;
}

Bytes It(const ItModule& module) {
    const std::size_t count = module.samples.size();
    Bytes out = Text("IMPM");
    out.resize(192, 0);
    PutText(out, 4, module.title.substr(0, 25));
    const Bytes orders = {0, 255};
    PutLE(out, 32, static_cast<std::uint32_t>(orders.size()), 2);
    PutLE(out, 34, 0, 2);  // instruments
    PutLE(out, 36, static_cast<std::uint32_t>(count), 2);
    PutLE(out, 38, 1, 2);  // patterns
    PutLE(out, 40, 0x0214, 2);
    PutLE(out, 42, 0x0214, 2);
    PutLE(out, 44, 1 | 8, 2);  // stereo, linear slides; no instruments
    out[48] = 128;             // global volume
    out[49] = 48;              // mixing volume
    out[50] = 6;               // speed
    out[51] = 125;             // tempo
    out[52] = 128;             // separation
    for (std::size_t channel = 0; channel < 64; ++channel) {
        out[64 + channel] = channel < 4 ? 32 : 32 + 128;  // centred; the rest off
        out[128 + channel] = 64;
    }
    Append(out, orders);
    const std::size_t pointersAt = out.size();
    out.resize(out.size() + 4 * count + 4, 0);  // the samples', then the pattern's (0: empty)

    std::vector<std::size_t> headerAt;
    for (std::size_t i = 0; i < count; ++i) {
        const ItSample& sample = module.samples[i];
        headerAt.push_back(out.size());
        PutLE(out, pointersAt + 4 * i, static_cast<std::uint32_t>(out.size()), 4);
        Bytes header = Text("IMPS");
        header.resize(80, 0);
        header[17] = 64;  // global volume
        std::uint8_t flags = 1;
        if (sample.sixteenBit) flags |= 2;
        if (sample.compressed) flags |= 8;
        if (sample.loop) flags |= 16;
        if (sample.pingPong) flags |= 64;
        header[18] = flags;
        header[19] = sample.volume;
        PutText(header, 20, sample.name.substr(0, 25));
        header[46] = sample.isSigned ? 1 : 0;
        header[47] = 32;  // default pan, off
        PutLE(header, 48, static_cast<std::uint32_t>(sample.values.size()), 4);
        PutLE(header, 52, sample.loopBegin, 4);
        PutLE(header, 56, sample.loopEnd, 4);
        PutLE(header, 60, sample.c5Speed, 4);
        Append(out, header);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ItSample& sample = module.samples[i];
        PutLE(out, headerAt[i] + 72, static_cast<std::uint32_t>(out.size()), 4);
        if (sample.compressed) {
            Append(out, ItCompressed(sample.values, sample.sixteenBit));
        } else {
            for (int value : sample.values)
                PutValue(out, value, sample.sixteenBit, sample.isSigned);
        }
    }
    out.resize(out.size() + 16, 0);
    return out;
}

Bytes Ult(const std::string& title, const std::vector<UltSample>& samples) {
    Bytes out = Text("MAS_UTrack_V001");
    out.resize(15 + 32, 0);
    PutText(out, 15, title.substr(0, 32));
    out.push_back(0);  // no song text
    out.push_back(static_cast<std::uint8_t>(samples.size()));
    std::uint32_t dataAt = 0;  // the records count the samples' data in bytes
    for (const UltSample& sample : samples) {
        Bytes record(64, 0);
        PutText(record, 0, sample.name.substr(0, 32));
        const auto length = static_cast<std::uint32_t>(sample.values.size());
        PutLE(record, 52, dataAt, 4);
        PutLE(record, 56, dataAt + length, 4);
        record[60] = sample.volume;
        dataAt += length;
        Append(out, record);
    }
    Bytes orders(256, 0xFF);
    orders[0] = 0;
    Append(out, orders);
    out.push_back(0);  // one channel
    out.push_back(0);  // one pattern
    // 64 rows of nothing: a repeat code, its count, then the empty event.
    Append(out, {0xFC, 64, 0, 0, 0, 0, 0});
    for (const UltSample& sample : samples)
        for (int value : sample.values) PutValue(out, value, false, true);
    return out;
}

}  // namespace fixture
