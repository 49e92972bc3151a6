/*
 * Builds whole tracker modules in memory, with sample data encoded the way each format stores it.
 * S3m, Mod, Xm and It also return the offsets of the parts they wrote, so the caller can find a
 * header or a sample. S3m and It append headers before the data they point to and patch the
 * pointers in once the data's place is known. PutValue, Adpcm4 and ItCompressed encode the
 * samples; stereo values come in interleaved, and S3m, Xm and It store plain ones channel after
 * channel.
 */
#include "support/modules.h"

#include <algorithm>
#include <stdexcept>

#include "support/fixtures.h"

namespace fixture {

namespace {

void PadTo(Bytes& bytes, std::size_t multiple) {
    while (bytes.size() % multiple != 0) bytes.push_back(0);
}

// Unlike PutBE this never grows the buffer: at() throws if the field is not wholly inside it, so
// the caller sizes the header first.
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
        // Unsigned storage moves silence from 0 to 0x8000 and -32768 to 0. The casts here and
        // below keep only the low bits, so a difference outside the range wraps, which the delta
        // encoding in Xm counts on: in 8 bits, 100 - (-100) = 200 is stored as C8.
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
            // `used` counts the bits taken in the last byte; at 0 a new byte is started. Put(5, 3)
            // then Put(1, 1) share one byte, 0x0D.
            if (used == 0) out.push_back(0);
            out.back() = static_cast<std::uint8_t>(out.back() | (((value >> i) & 1u) << used));
            used = (used + 1) % 8;
        }
    }

private:
    Bytes& out;
    int used = 0;
};

}  // namespace

// Lays out the header, orders, pointer table, sample records, one pattern and then the sample
// data. The pointers are file offsets divided by 16, so each part they point to has to start on a
// 16-byte boundary; PadTo sees to that around the records and the data.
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
        // A length of zero or more is written as given, even if it disagrees with the data;
        // otherwise it counts frames, so 200 stereo values make 100.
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
    // The packed length counts its own two bytes as well as the 64 rows: 2 + 64 = 66.
    Append(out, LE16(66));
    out.resize(out.size() + 64);  // 64 rows that end at once
    PadTo(out, 16);

    for (std::size_t i = 0; i < count; ++i) {
        const S3mSample& sample = module.samples[i];
        file.dataAt.push_back(out.size());
        // The data pointer is split, the high byte first and then the low 16 bits: data at byte
        // 0x123450 is unit 0x12345, stored as 01 and then 45 23.
        const std::size_t memSeg = out.size() / 16;
        Bytes& record = out;
        const std::size_t at = file.recordAt[i];
        record[at + 13] = static_cast<std::uint8_t>(memSeg >> 16);
        PutLE(record, at + 14, static_cast<std::uint32_t>(memSeg & 0xFFFF), 2);
        // Channel after channel: all left samples, then all right ones.
        const std::size_t channels = (sample.flags & kSmpStereo) ? 2 : 1;
        const bool sixteenBit = (sample.flags & kSmp16Bit) != 0;
        if (sample.pack == kSmpPackedAdpcm4) {
            Append(out, Adpcm4(sample.values));
        } else {
            // Interleaved L0 R0 L1 R1 is written as L0 L1 R0 R1.
            for (std::size_t channel = 0; channel < channels; ++channel)
                for (std::size_t v = channel; v < sample.values.size(); v += channels)
                    PutValue(out, sample.values[v], sixteenBit, module.sampleFormat == kS3mSigned);
        }
        PadTo(out, 16);
    }
    return file;
}

// An empty tag selects the layout of 15 sample slots, which has no tag after the orders. Patterns
// then start at byte 600 instead of 1084, and the sample data follows them in slot order with no
// gaps.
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
        // Lengths count words of two bytes, so 100 values are written as 50; give an even number
        // of values to have them all counted.
        PutBE16(out, at + 22, static_cast<std::uint16_t>(sample.values.size() / 2));
        // Keeps the low four bits as a signed nibble: -1 becomes 15.
        out[at + 24] = static_cast<std::uint8_t>(sample.finetune & 15);
        out[at + 25] = sample.volume;
        PutBE16(out, at + 26, sample.loopStart);
        PutBE16(out, at + 28, sample.loopLength);
    }
    // A loop length of one word is the format's way of saying there is no loop, so empty slots
    // carry it too.
    for (std::size_t i = module.samples.size(); i < slots; ++i) PutBE16(out, 20 + i * 30 + 28, 1);
    out.push_back(static_cast<std::uint8_t>(module.orders.size()));
    out.push_back(fifteen ? 120 : 127);
    Bytes orders(128, 0);
    std::copy(module.orders.begin(), module.orders.end(), orders.begin());
    Append(out, orders);
    if (!fifteen) Append(out, Text(module.tag.substr(0, 4)));

    file.patternsAt = out.size();
    // The count follows from the highest order, so orders 0, 2, 1 need 3 patterns.
    // `storedPatterns` can override this; without it `orders` must not be empty, as the maximum is
    // read from it.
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

std::vector<std::int8_t> Adpcm4Steps() {
    return {0, 1, -1, 2, -2, 4, -4, 8, -8, 16, -16, 32, -32, 64, -64, -128};
}

// Writes the 16 steps, then one four-bit index per value, the first of each pair in the low half.
// With the steps of Adpcm4Steps the values 1, 3 have differences 1 and 2, indexes 1 and 3, and
// give the byte 0x31. Encoding is exact: a difference with no step throws instead of being
// rounded.
Bytes Adpcm4(const std::vector<int>& values, const std::vector<std::int8_t>& steps) {
    if (steps.size() != 16) throw std::invalid_argument("an ADPCM4 table has 16 steps");
    Bytes out(steps.begin(), steps.end());
    int previous = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The difference wraps at 8 bits, as the reader's sum does: going from -100 to 92 is 192,
        // which matches the step -64.
        const int wanted = static_cast<std::int8_t>(values[i] - previous);
        const auto found = std::find_if(steps.begin(), steps.end(), [&](std::int8_t step) {
            return static_cast<std::int8_t>(step) == wanted;
        });
        if (found == steps.end()) throw std::invalid_argument("no ADPCM4 step for a difference");
        const auto nibble = static_cast<std::uint8_t>(found - steps.begin());
        if (i % 2 == 0)
            out.push_back(nibble);
        else
            out.back() = static_cast<std::uint8_t>(out.back() | nibble << 4);
        previous = values[i];
    }
    return out;
}

// Makes values that Adpcm4 can encode exactly with the same steps, since each one is the last plus
// a step, wrapped to 8 bits. The same seed gives the same walk.
std::vector<int> Adpcm4Walk(std::size_t count, unsigned seed,
                            const std::vector<std::int8_t>& steps) {
    std::vector<int> values;
    std::uint32_t state = seed * 2654435761u + 1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        value = static_cast<std::int8_t>(value + steps[(state >> 16) % steps.size()]);
        values.push_back(value);
    }
    return values;
}

namespace {

// The widths of IT compression for samples of `bits`, and which differences
// each can carry: the codes that change the width are not differences.
struct ItWidths {
    unsigned bits;
    // One bit more than the sample, since the extra top bit tells a width change from a
    // difference.
    unsigned Widest() const { return bits + 1; }
    // The width in use is left out: the 8 others fit in 3 bits, or 16 others in 4.
    unsigned ChangeBits() const { return bits == 8 ? 3 : 4; }
    int HalfCodes() const { return bits == 8 ? 4 : 8; }

    bool Carries(int difference, unsigned width) const {
        if (width >= Widest()) return true;
        const int half = 1 << (width - 1);
        // Only the pattern with just the top bit set is taken, which would be -half; at width 1
        // this leaves 0 as the sole difference.
        if (width < 7) return difference > -half && difference < half;
        // The codes just below and above the middle of the range change the width.
        return difference >= -half + HalfCodes() && difference < half - HalfCodes();
    }
    // The search ends because the widest field carries every difference. With 8 bits, 0 needs
    // width 1, 5 needs 4 and 60 needs 8.
    unsigned Needed(int difference) const {
        unsigned width = 1;
        while (!Carries(difference, width)) ++width;
        return width;
    }
};

// Writes a change from `width` to `wanted`.
void PutWidthChange(BitWriter& bits, const ItWidths& widths, unsigned width, unsigned wanted) {
    // The widths other than the one in use, counted from 1.
    const unsigned named = wanted < width ? wanted : wanted - 1;
    // Here the change takes two fields: the bare top bit, then the name less 1. With 8 bits, going
    // from width 3 to 9 writes 4 in 3 bits, then 7 in 3 bits.
    if (width < 7) {
        bits.Put(1u << (width - 1), static_cast<int>(width));
        bits.Put(named - 1, static_cast<int>(widths.ChangeBits()));
    } else if (width < widths.Widest()) {
        // The reserved codes straddle the middle of the range. With 8 bits at width 7, 63 + 4 - 8
        // = 59, so codes 60 to 67 name the 8 other widths; read as signed they are the values
        // Carries refuses. A change to width 8 is named 7 and written as 66.
        const unsigned highest = (((1u << widths.bits) - 1) >> (widths.Widest() - width)) +
                                 static_cast<unsigned>(widths.HalfCodes());
        bits.Put(highest - 2 * static_cast<unsigned>(widths.HalfCodes()) + named,
                 static_cast<int>(width));
    } else {
        // The top bit marks a change, and the rest is the new width less 1. No width needs
        // skipping, as none is wider than this.
        bits.Put((1u << widths.bits) | (wanted - 1), static_cast<int>(width));
    }
}

Bytes ItBlock(const std::vector<int>& differences, const ItWidths& widths) {
    // How far ahead a narrower width must hold before the fields narrow.
    constexpr std::size_t kLookAhead = 12;
    Bytes block;
    BitWriter bits(block);
    unsigned width = widths.Widest();
    for (std::size_t i = 0; i < differences.size(); ++i) {
        unsigned wanted = widths.Needed(differences[i]);
        // A change costs bits, so narrowing goes only as far as this and the next 11 differences
        // allow. If one of those needs more than the present width, the fields widen at once,
        // before it is reached.
        if (wanted < width) {
            for (std::size_t k = i; k < std::min(differences.size(), i + kLookAhead); ++k)
                wanted = std::max(wanted, widths.Needed(differences[k]));
        }
        if (wanted != width) {
            PutWidthChange(bits, widths, width, wanted);
            width = wanted;
        }
        // At the widest width only the sample's own bits are kept, so the top bit stays 0 and the
        // field cannot be taken for a width change.
        const std::uint32_t mask = (1u << std::min(width, widths.bits)) - 1;
        bits.Put(static_cast<std::uint32_t>(differences[i]) & mask, static_cast<int>(width));
    }
    return block;
}

// `value` wrapped to a signed number of `bits`.
int Wrapped(int value, unsigned bits) {
    return bits == 8 ? static_cast<std::int8_t>(value) : static_cast<std::int16_t>(value);
}

}  // namespace

// Cuts the values into blocks of up to 32768 bytes of unpacked sample data, each compressed on its
// own. No values give no blocks.
Bytes ItCompressed(const std::vector<int>& values, bool sixteenBit, ItPacking packing) {
    const ItWidths widths{sixteenBit ? 16u : 8u};
    const std::size_t perBlock = sixteenBit ? 0x4000 : 0x8000;
    Bytes out;
    for (std::size_t start = 0; start < values.size(); start += perBlock) {
        // Each block starts its sums afresh. IT 2.15 integrates twice, so its
        // fields are the differences of the differences.
        std::vector<int> differences;
        int previous = 0, previousDifference = 0;
        for (std::size_t i = start; i < std::min(values.size(), start + perBlock); ++i) {
            const int difference = Wrapped(values[i] - previous, widths.bits);
            previous = values[i];
            // Values 10, 20, 30 have differences 10, 10, 10, which IT 2.15 turns into 10, 0, 0.
            // Wrapping keeps each one inside the sample's bits.
            differences.push_back(packing == ItPacking::kIt214
                                      ? difference
                                      : Wrapped(difference - previousDifference, widths.bits));
            previousDifference = difference;
        }
        const Bytes block = ItBlock(differences, widths);
        // The length does not count its own two bytes.
        Append(out, LE16(static_cast<std::uint16_t>(block.size())));
        Append(out, block);
    }
    return out;
}

namespace {

// One channel's values out of interleaved frames.
std::vector<int> Channel(const std::vector<int>& values, std::size_t channel,
                         std::size_t channels) {
    std::vector<int> run;
    for (std::size_t i = channel; i < values.size(); i += channels) run.push_back(values[i]);
    return run;
}

}  // namespace

// Writes the header, the patterns, and then each instrument with its sample headers followed by
// its sample data. XM has no file pointers: a reader finds each part from the sizes before it, so
// a wrong size moves everything after it.
XmFile Xm(const XmModule& module) {
    const unsigned channels = 4;
    XmFile file;
    Bytes& out = file.bytes;
    out = Text("Extended Module: ");
    out.resize(80, 0);
    PutText(out, 17, module.title.substr(0, 20));
    out[37] = 0x1A;
    PutText(out, 38, "FastTracker v2.00   ");
    PutLE(out, 58, module.version, 2);
    PutLE(out, 60, 276, 4);  // the header's size from here
    PutLE(out, 64, 1, 2);    // song length
    PutLE(out, 68, channels, 2);
    PutLE(out, 70, module.patterns, 2);
    PutLE(out, 72, static_cast<std::uint32_t>(module.instruments.size()), 2);
    PutLE(out, 74, 1, 2);  // linear frequencies
    PutLE(out, 76, 6, 2);
    PutLE(out, 78, 125, 2);
    // 276 is 20 bytes of fields and 256 of orders, so the patterns start at byte 336.
    out.resize(60 + 276, 0);  // the order table: pattern 0

    // Patterns of 64 rows, every note packed as "nothing".
    file.patternsAt = out.size();
    for (unsigned p = 0; p < module.patterns; ++p) {
        Append(out, LE32(9));
        out.push_back(0);
        Append(out, LE16(64));
        Append(out, LE16(64 * channels));
        // A byte of 0x80 has the packing bit and no field bits, so one byte stands for an empty
        // cell.
        out.resize(out.size() + 64 * channels, 0x80);
    }

    for (const XmInstrument& instrument : module.instruments) {
        const bool hasSamples = !instrument.samples.empty();
        const std::size_t at = out.size();
        file.instrumentAt.push_back(at);
        out.resize(at + (hasSamples ? 263 : 29), 0);
        PutLE(out, at, hasSamples ? 263 : 29, 4);
        PutText(out, at + 4, instrument.name.substr(0, 22));
        PutLE(out, at + 27, static_cast<std::uint32_t>(instrument.samples.size()), 2);
        if (!hasSamples) continue;
        PutLE(out, at + 29, 40, 4);  // each sample header's size; the key map plays sample 0
        // Held back because an instrument's sample headers all come before the first of its data.
        std::vector<Bytes> data;
        for (const XmSample& sample : instrument.samples) {
            // Lengths and loop points count bytes, of both channels.
            const std::uint32_t frameBytes = (sample.sixteenBit ? 2 : 1) * (sample.stereo ? 2 : 1);
            const std::size_t channelCount = sample.stereo ? 2 : 1;
            Bytes header(40, 0);
            const auto frames = static_cast<std::uint32_t>(sample.values.size() / channelCount);
            // ADPCM data is recorded by its unpacked length: 100 mono values are written as 100
            // though they take 16 + 50 bytes. Plain 16-bit stereo counts 4 bytes a frame.
            PutLE(header, 0, sample.adpcm ? frames : frames * frameBytes, 4);
            PutLE(header, 4, sample.loopStart * frameBytes, 4);
            PutLE(header, 8, sample.loopLength * frameBytes, 4);
            header[12] = sample.volume;
            header[13] = static_cast<std::uint8_t>(sample.finetune);
            header[14] = static_cast<std::uint8_t>(
                sample.loopType | (sample.sixteenBit ? 0x10 : 0) | (sample.stereo ? 0x20 : 0));
            header[15] = 128;
            header[16] = static_cast<std::uint8_t>(sample.relativeNote);
            header[17] = sample.adpcm ? 0xAD : 0;
            PutText(header, 18, sample.name.substr(0, 22));
            file.sampleHeaderAt.push_back(out.size());
            Append(out, header);
            Bytes stored;
            if (sample.adpcm) {
                stored = Adpcm4(sample.values);
            } else {
                // Each channel's values as differences to the one before.
                for (std::size_t channel = 0; channel < channelCount; ++channel) {
                    // The sum starts again for each channel: frames (10, 5), (30, 5) give 10, 20
                    // for the left and 5, 0 for the right.
                    int previous = 0;
                    for (int value : Channel(sample.values, channel, channelCount)) {
                        PutValue(stored, value - previous, sample.sixteenBit, true);
                        previous = value;
                    }
                }
            }
            data.push_back(stored);
        }
        for (const Bytes& stored : data) {
            file.dataAt.push_back(out.size());
            Append(out, stored);
        }
    }
    return file;
}

ItFile It(const ItModule& module) {
    const std::size_t count = module.samples.size();
    const std::size_t instruments = module.instruments.size();
    ItFile file;
    Bytes& out = file.bytes;
    out = Text("IMPM");
    out.resize(192, 0);
    PutText(out, 4, module.title.substr(0, 25));
    const Bytes orders = {0, 255};
    PutLE(out, 32, static_cast<std::uint32_t>(orders.size()), 2);
    PutLE(out, 34, static_cast<std::uint32_t>(instruments), 2);
    PutLE(out, 36, static_cast<std::uint32_t>(count), 2);
    PutLE(out, 38, 1, 2);  // patterns
    PutLE(out, 40, module.createdWith, 2);
    PutLE(out, 42, 0x0214, 2);
    // Stereo mixing, linear slides, and instruments when there are any.
    PutLE(out, 44, 1 | 8 | (instruments > 0 ? 4 : 0), 2);
    out[48] = 128;  // global volume
    out[49] = 48;   // mixing volume
    out[50] = 6;    // speed
    out[51] = 125;  // tempo
    out[52] = 128;  // separation
    for (std::size_t channel = 0; channel < 64; ++channel) {
        out[64 + channel] = channel < 4 ? 32 : 32 + 128;  // centred; the rest off
        out[128 + channel] = 64;
    }
    Append(out, orders);
    const std::size_t instrumentPointersAt = out.size();
    file.samplePointersAt = instrumentPointersAt + 4 * instruments;
    // The instruments', the samples', then the pattern's pointer (0: empty).
    out.resize(out.size() + 4 * (instruments + count) + 4, 0);

    for (std::size_t i = 0; i < instruments; ++i) {
        const ItInstrument& instrument = module.instruments[i];
        PutLE(out, instrumentPointersAt + 4 * i, static_cast<std::uint32_t>(out.size()), 4);
        Bytes record = Text("IMPI");
        record.resize(554, 0);
        record[0x18] = 128;  // global volume
        record[0x19] = 32 | 128;
        PutText(record, 0x20, instrument.name.substr(0, 25));
        // 120 note and sample pairs.
        for (std::size_t note = 0; note < 120; ++note) {
            record[0x40 + 2 * note] = static_cast<std::uint8_t>(note);
            // Spreads the samples evenly over the notes: with two, notes 0 to 59 play the first
            // and 60 to 119 the second. With none the sample numbers stay 0.
            if (!instrument.samples.empty())
                record[0x41 + 2 * note] = static_cast<std::uint8_t>(
                    instrument.samples[note * instrument.samples.size() / 120]);
        }
        Append(out, record);
    }

    for (std::size_t i = 0; i < count; ++i) {
        const ItSample& sample = module.samples[i];
        file.headerAt.push_back(out.size());
        PutLE(out, file.samplePointersAt + 4 * i, static_cast<std::uint32_t>(out.size()), 4);
        Bytes header = Text("IMPS");
        header.resize(80, 0);
        PutText(header, 4, sample.dosName.substr(0, 12));
        header[17] = sample.globalVolume;
        std::uint8_t flags = sample.present ? 1 : 0;
        if (sample.sixteenBit) flags |= 2;
        if (sample.stereo) flags |= 4;
        if (sample.storage == ItStorage::kIt214 || sample.storage == ItStorage::kIt215) flags |= 8;
        if (sample.loop) flags |= 16 | (sample.loop->pingPong ? 64 : 0);
        if (sample.sustain) flags |= 32 | (sample.sustain->pingPong ? 128 : 0);
        header[18] = flags;
        header[19] = sample.volume;
        PutText(header, 20, sample.name.substr(0, 25));
        std::uint8_t convert = 0;
        // For plain data the bits 1, 2 and 4 say signed, big-endian and delta. For compressed data
        // the bit 4 tells IT 2.15 from IT 2.14.
        switch (sample.storage) {
            case ItStorage::kPlain:
                convert =
                    static_cast<std::uint8_t>((sample.isSigned ? 1 : 0) |
                                              (sample.bigEndian ? 2 : 0) | (sample.delta ? 4 : 0));
                break;
            case ItStorage::kIt214: convert = 1; break;
            case ItStorage::kIt215: convert = 1 | 4; break;
            case ItStorage::kAdpcm: convert = 0xFF; break;
        }
        header[46] = convert;
        header[47] = 32;  // default pan, off
        const std::size_t channels = sample.stereo ? 2 : 1;
        // Lengths and loops count frames here, not bytes as in Xm.
        PutLE(header, 48, static_cast<std::uint32_t>(sample.values.size() / channels), 4);
        if (sample.loop) {
            PutLE(header, 52, sample.loop->begin, 4);
            PutLE(header, 56, sample.loop->end, 4);
        }
        PutLE(header, 60, sample.c5Speed, 4);
        if (sample.sustain) {
            PutLE(header, 64, sample.sustain->begin, 4);
            PutLE(header, 68, sample.sustain->end, 4);
        }
        Append(out, header);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ItSample& sample = module.samples[i];
        file.dataAt.push_back(out.size());
        PutLE(out, file.headerAt[i] + 72, static_cast<std::uint32_t>(out.size()), 4);
        const std::size_t channels = sample.stereo ? 2 : 1;
        // Each channel is encoded by itself, so compressed stereo has two runs of blocks and ADPCM
        // two step tables.
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const std::vector<int> run = Channel(sample.values, channel, channels);
            switch (sample.storage) {
                case ItStorage::kIt214:
                case ItStorage::kIt215:
                    Append(out,
                           ItCompressed(run, sample.sixteenBit,
                                        sample.storage == ItStorage::kIt214 ? ItPacking::kIt214
                                                                            : ItPacking::kIt215));
                    break;
                case ItStorage::kAdpcm: Append(out, Adpcm4(run)); break;
                case ItStorage::kPlain: {
                    int previous = 0;
                    for (int value : run) {
                        Bytes stored;
                        PutValue(stored, sample.delta ? value - previous : value, sample.sixteenBit,
                                 sample.isSigned);
                        // PutValue writes the low byte first; 8-bit values have nothing to swap.
                        if (sample.bigEndian && sample.sixteenBit) std::swap(stored[0], stored[1]);
                        Append(out, stored);
                        previous = value;
                    }
                    break;
                }
            }
        }
    }
    // Its takes these 16 bytes off again, so both numbers have to change together.
    out.resize(out.size() + 16, 0);
    return file;
}

// Takes the sample out of a module made by It with that one sample: its 80-byte header, then its
// data, whose offset becomes 80 because it now follows directly.
Bytes Its(const ItSample& sample) {
    const ItFile module = It({.samples = {sample}});
    Bytes header = Slice(module.bytes, module.headerAt[0], 80);
    PutLE(header, 72, 80, 4);
    const std::size_t dataEnd = module.bytes.size() - 16;
    return Cat({header, Slice(module.bytes, module.dataAt[0], dataEnd - module.dataAt[0])});
}
// Writes the header, the sample records, the patterns and then unsigned 8-bit data in record
// order. No offsets are stored, so the counts and lengths have to match what follows.
Bytes C669(const std::vector<C669Sample>& samples, unsigned patterns) {
    Bytes out = Text("if");
    out.resize(497, 0);
    PutText(out, 2, "composer 669 fixture");
    out[110] = static_cast<std::uint8_t>(samples.size());
    out[111] = static_cast<std::uint8_t>(patterns);
    std::fill(out.begin() + 113, out.begin() + 241, 0xFF);  // the orders: none yet
    out[113] = 0;
    std::fill(out.begin() + 241, out.begin() + 369, 6);   // tempo
    std::fill(out.begin() + 369, out.begin() + 497, 63);  // the row each pattern breaks at
    for (const C669Sample& sample : samples) {
        Bytes record(25, 0);
        PutText(record, 0, sample.name.substr(0, 12));
        PutLE(record, 13, static_cast<std::uint32_t>(sample.values.size()), 4);
        PutLE(record, 21, 0xFFFFF, 4);  // no loop
        Append(out, record);
    }
    // 64 rows of 8 channels, 3 bytes each: 0xFF, no note.
    out.resize(out.size() + patterns * 64 * 8 * 3, 0xFF);
    for (const C669Sample& sample : samples)
        for (int value : sample.values) PutValue(out, value, false, false);
    return out;
}

// The records give each sample's place within the data that ends the file, so the data has to
// follow in the same order.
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
        // The start, then the end just past the last byte: samples of 100 and 50 bytes get 0 to
        // 100 and 100 to 150.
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
