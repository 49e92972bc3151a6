/*
 * Converts between samples as files store them (any supported width, sign, byte order, channel
 * layout and coding) and the forms the program works with. TStoredReader keeps its place as a
 * frame number and, for each channel, the running sum of delta data. Each read is cut to the
 * frames left, then either goes straight into the caller's memory or passes through ReadRaw and
 * ConvertRun. The held form is unsigned for 8 bits and signed little-endian for 16. TStoredWriter
 * does the reverse, from held samples to stored ones. Delta and packed data depend on what came
 * before, so they must be read in order.
 */
#include "sound/codecs/storedsamples.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "sound/codecs/fibonaccidelta.h"
#include "sound/codecs/itcompression.h"
#include "sound/codecs/modplugadpcm.h"
#include "sound/sample/errors.h"

// The shortcuts below read file bytes directly into arrays of integers and doubles, and memcpy
// words in and out, which gives the right values only in this byte order.
static_assert(std::endian::native == std::endian::little,
              "samples are read straight into the host's integers and floats");

namespace {

// The loops that run over every sample of the common forms are each one
// simple loop that the compiler turns into vector code; the rest go through
// the general conversion, one sample at a time.

// 16-bit little-endian samples, signed to unsigned and back: bit 7 of every
// second byte. `count` bytes, in place.
void InvertWordSigns(std::uint8_t* bytes, std::size_t count) {
    // Changing the top bit adds half the range, modulo 65536: the unsigned midpoint 0x8000 becomes
    // 0. The second byte is the high one only in little-endian data, so big-endian words must be
    // swapped first.
    for (std::size_t i = 0; i + 1 < count; i += 2) bytes[i + 1] ^= 0x80u;
}

// 16-bit samples from one byte order to the other, in place.
void SwapWordBytes(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

// Two runs of 8-bit samples into interleaved frames, bit 7 changed by `sign`.
void InterleaveBytes(std::uint8_t* out, const std::uint8_t* left, const std::uint8_t* right,
                     std::size_t count, std::uint8_t sign) {
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = left[i] ^ sign;
        out[2 * i + 1] = right[i] ^ sign;
    }
}

// Two runs of little-endian 16-bit samples into interleaved frames, the sign
// bit of each changed by `sign` (0x8000 or 0).
void InterleaveWords(std::uint8_t* out, const std::uint8_t* left, const std::uint8_t* right,
                     std::size_t count, std::uint16_t sign) {
    // Both samples of a frame are changed and stored as one 32-bit word. A sign of 0x8000 gives
    // 0x80008000, and the left sample sits in the low half, which comes first in memory.
    const std::uint32_t signs = sign | std::uint32_t{sign} << 16;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t l, r;
        std::memcpy(&l, left + 2 * i, 2);
        std::memcpy(&r, right + 2 * i, 2);
        const std::uint32_t frame = (l | std::uint32_t{r} << 16) ^ signs;
        std::memcpy(out + 4 * i, &frame, 4);
    }
}

// Builds the value from its lowest byte up, whichever end that is stored at. The big-endian bytes
// 12 34 56 with width 3 give 0x123456.
std::uint64_t LoadBits(const std::uint8_t* bytes, unsigned width, bool big) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value |= std::uint64_t{bytes[big ? width - 1 - i : i]} << (8 * i);
    return value;
}

void StoreBits(std::uint64_t value, unsigned width, bool big, std::uint8_t* bytes) {
    for (unsigned i = 0; i < width; ++i)
        bytes[big ? width - 1 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t WidthMask(unsigned bits) {
    // 64 needs a case of its own, as shifting a 64-bit value by 64 is undefined.
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The value of a raw integer sample, two's complement of its width.
std::int64_t SignedValue(std::uint64_t raw, unsigned bits, bool isSigned) {
    // Unsigned samples are first moved to two's complement by their top bit: the 8-bit 0x00
    // becomes 0x80, which is -128, and 0xFF becomes 0x7F, which is 127.
    if (!isSigned) raw ^= std::uint64_t{1} << (bits - 1);
    const unsigned shift = 64 - bits;
    // Moves the sample's sign bit up to bit 63 and back, so that the arithmetic right shift fills
    // the upper bits with it.
    return static_cast<std::int64_t>(raw << shift) >> shift;
}

// A sample's value in each of the output forms.
void Put(std::int64_t value, unsigned bits, std::uint8_t* held) {
    // Held 8-bit samples are unsigned, so -128 is kept as 0; wider ones are written as signed
    // words, low byte first. ReadHeld lets no width but 8 and 16 through to here.
    if (bits == 8) {
        held[0] = static_cast<std::uint8_t>(value + 128);
    } else {
        const auto word = static_cast<std::uint16_t>(value);
        held[0] = static_cast<std::uint8_t>(word);
        held[1] = static_cast<std::uint8_t>(word >> 8);
    }
}
// Scales to full range: the 8-bit value -128 becomes -32768. ReadConverted has refused widths over
// 16, for which the shift would be negative.
void Put(std::int64_t value, unsigned bits, std::int16_t* out) {
    *out = static_cast<std::int16_t>(value * (std::int64_t{1} << (16 - bits)));
}
// Narrower samples are left-justified, so a 24-bit 1 becomes 256. Of a 64-bit sample the upper 32
// bits are kept.
void Put(std::int64_t value, unsigned bits, std::int32_t* out) {
    *out = static_cast<std::int32_t>(bits <= 32 ? value * (std::int64_t{1} << (32 - bits))
                                                : value >> 32);
}
// There only so that ConvertRun compiles for double: ReadConverted throws before an integer form
// can reach it with that output.
void Put(std::int64_t, unsigned, double*) {}

double FloatValue(const std::uint8_t* bytes, unsigned width, bool big) {
    const std::uint64_t raw = LoadBits(bytes, width, big);
    // Float samples are 32 or 64 bits wide, as IsKnownForm makes sure, so any width but 4 is a
    // double here.
    if (width == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    return std::bit_cast<double>(raw);
}

// The held form of 8- or 16-bit little-endian integers, plain or
// delta-coded (XM samples, and what the codecs of packed data give): the
// stored value with its sign bit changed where the conventions differ, in
// one plain loop for each width. `out` and `outStep` count in bytes.
void HoldLittleEndianRun(const TStoredForm& form, const std::uint8_t* source, unsigned step,
                         std::size_t count, std::uint8_t* out, std::size_t outStep,
                         std::uint64_t& deltaBase) {
    const bool delta = form.encoding == TSampleEncoding::kDelta;
    if (form.bits == 8) {
        // The held form is unsigned at 8 bits and signed at 16, so the sign bit changes for signed
        // bytes here and for unsigned words further down.
        const std::uint8_t flip = form.isSigned ? 0x80 : 0;
        auto base = static_cast<std::uint8_t>(deltaBase);
        if (delta) {
            for (std::size_t i = 0; i < count; ++i) {
                // The sum wraps at 256 and is kept in the stored convention; only the output is
                // flipped. The signed deltas 05 FE give the sums 05 03 and the held bytes 85 83.
                // Each byte is read before its place is written, so `out` may be the source.
                base = static_cast<std::uint8_t>(base + source[i * step]);
                out[i * outStep] = base ^ flip;
            }
        } else if (step == 1 && outStep == 1) {
            if (flip != 0)
                CopySignInverted(out, source, static_cast<std::uint32_t>(count));
            else if (out != source)
                std::memmove(out, source, count);
        } else {
            for (std::size_t i = 0; i < count; ++i) out[i * outStep] = source[i * step] ^ flip;
        }
        // Handed back so that the channel's next run goes on from this sum.
        deltaBase = base;
        return;
    }
    const std::uint16_t flip = form.isSigned ? 0 : 0x8000;
    // Packed-together words are moved in one block and then flipped where they lie; memmove allows
    // for an overlap of the two areas.
    if (!delta && step == 2 && outStep == 2) {
        if (out != source) std::memmove(out, source, count * 2);
        if (flip != 0) InvertWordSigns(out, count * 2);
        return;
    }
    auto base = static_cast<std::uint16_t>(deltaBase);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t value;
        std::memcpy(&value, source + i * step, 2);
        // `base` takes the sum before the flip below, since the next delta is to be added to the
        // unflipped value.
        if (delta) value = base = static_cast<std::uint16_t>(base + value);
        value ^= flip;
        std::memcpy(out + i * outStep, &value, 2);
    }
    deltaBase = base;
}

// One channel's `count` samples of `form` at `source`, `step` bytes apart,
// to every `stride`-th output from `out` (for held output, `out` counts in
// samples of the form's width). `deltaBase` carries a delta-coded channel's
// last value from one run to the next.
template <typename Out>
void ConvertRun(const TStoredForm& form, const std::uint8_t* source, unsigned step,
                std::size_t count, Out* out, std::size_t stride, std::uint64_t& deltaBase) {
    const unsigned width = form.BytesPerSample();
    const bool big = form.order == TByteOrder::kBig;
    if constexpr (std::is_same_v<Out, std::uint8_t>) {
        // Held output of big-endian words is left to the general loop below, which assembles each
        // sample byte by byte.
        if (!form.isFloat && (form.bits == 8 || (form.bits == 16 && !big))) {
            HoldLittleEndianRun(form, source, step, count, out, stride * width, deltaBase);
            return;
        }
    }
    // Only double output is filled from a float form: ReadHeld and ReadConverted throw for the
    // other combinations before they get here.
    if (form.isFloat) {
        if constexpr (std::is_same_v<Out, double>)
            for (std::size_t i = 0; i < count; ++i, source += step)
                out[i * stride] = FloatValue(source, width, big);
        return;
    }
    const bool delta = form.encoding == TSampleEncoding::kDelta;
    const std::uint64_t mask = WidthMask(form.bits);
    for (std::size_t i = 0; i < count; ++i, source += step) {
        std::uint64_t raw = LoadBits(source, width, big);
        // The sum is kept as raw bits of the sample's width and made signed only afterwards. At 24
        // bits, 0xFFFFFF plus a delta of 2 wraps to 1.
        if (delta) raw = deltaBase = (deltaBase + raw) & mask;
        const std::int64_t value = SignedValue(raw, form.bits, form.isSigned);
        if constexpr (std::is_same_v<Out, std::uint8_t>)
            Put(value, form.bits, out + i * stride * width);
        else
            Put(value, form.bits, out + i * stride);
    }
}

// The constructor of TStoredReader relies on this, so that the loaders and masks below it meet
// whole-byte widths of at most 8 bytes.
bool IsKnownForm(const TStoredForm& form) {
    if (form.channels == 0) return false;
    if (form.isFloat) return form.bits == 32 || form.bits == 64;
    return form.bits == 8 || form.bits == 16 || form.bits == 24 || form.bits == 32 ||
           form.bits == 64;
}

// How the samples a packed channel gives are coded: signed little-endian PCM
// of the form's width.
TStoredForm DecodedPackedForm(const TStoredForm& form) {
    // The width and the channels stay as they were. Setting the coding to PCM keeps ConvertRun
    // from summing deltas that the packed channel has already resolved.
    TStoredForm decoded = form;
    decoded.isSigned = true;
    decoded.order = TByteOrder::kLittle;
    decoded.encoding = TSampleEncoding::kPcm;
    return decoded;
}

}  // namespace

void CopySignInverted(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t count) {
    // 32 bytes per step, as four words in four variables that the compiler
    // keeps in vector registers (an array of them made it store each step to
    // the stack as well, a third slower): this runs over every byte of every
    // .sam load and save. Each step reads all its words before it writes any,
    // so the copy may be in place.
    constexpr std::uint64_t kSignBits = 0x8080808080808080u;
    constexpr std::uint32_t kWord = sizeof kSignBits;
    std::uint32_t i = 0;
    // The bound is tested for a whole step, so nothing beyond `count` is touched. A count of 70
    // takes two steps of 32 bytes and leaves 6 for the byte loop.
    for (; i + 4 * kWord <= count; i += 4 * kWord) {
        std::uint64_t w0, w1, w2, w3;
        std::memcpy(&w0, source + i, kWord);
        std::memcpy(&w1, source + i + kWord, kWord);
        std::memcpy(&w2, source + i + 2 * kWord, kWord);
        std::memcpy(&w3, source + i + 3 * kWord, kWord);
        w0 ^= kSignBits;
        w1 ^= kSignBits;
        w2 ^= kSignBits;
        w3 ^= kSignBits;
        std::memcpy(destination + i, &w0, kWord);
        std::memcpy(destination + i + kWord, &w1, kWord);
        std::memcpy(destination + i + 2 * kWord, &w2, kWord);
        std::memcpy(destination + i + 3 * kWord, &w3, kWord);
    }
    for (; i < count; ++i) destination[i] = source[i] ^ 0x80u;
}

void InvertSignBits(std::uint8_t* bytes, std::uint32_t count) {
    CopySignInverted(bytes, bytes, count);
}

// Gives all of the `count` bytes or throws, from either the file or the memory, so that callers
// need not check for a short read.
void TStoredBytes::Read(std::uint64_t at, void* to, std::size_t count) {
    if (file != nullptr) {
        if (file->ReadAt(at, to, count) != count)
            throw TXFile(kErrOpen, name, ShortReadReason(*file));
        return;
    }
    // The first test keeps size - at from wrapping around, and comparing with the rest avoids an
    // overflow of at + count. With a size of 100, 20 bytes at 90 are refused because only 10 are
    // left.
    if (at > size || count > size - at) throw TXFile(kErrOpen, name, "the data end early");
    std::memcpy(to, memory + at, count);
}

// Gives null for a coding or width that has no decoder here, PCM and plain delta included;
// TStoredReader::Rewind turns that into an exception.
std::unique_ptr<TPackedChannel> OpenPackedChannel(TStoredBytes& bytes, std::uint64_t offset,
                                                  const TStoredForm& form, unsigned channel,
                                                  std::uint64_t frames) {
    // Each channel's stream begins a stride after the one before.
    const std::uint64_t at = offset + channel * form.channelStride;
    switch (form.encoding) {
        case TSampleEncoding::kModPlugADPCM4:
            return form.bits == 8 ? OpenAdpcm4Channel(bytes, at, frames) : nullptr;
        case TSampleEncoding::kIT214:
            return OpenItChannel(bytes, at, form.bits, TItCompression::k214, frames);
        case TSampleEncoding::kIT215:
            return OpenItChannel(bytes, at, form.bits, TItCompression::k215, frames);
        case TSampleEncoding::kFibonacciDelta:
            if (form.bits != 8) return nullptr;
            return std::make_unique<TFibonacciDeltaChannel>(bytes, at);
        default: return nullptr;
    }
}

TStoredReader::TStoredReader(TStoredBytes source, std::uint64_t offset, const TStoredForm& form,
                             std::uint64_t frames)
    : bytes(std::move(source)),
      offset(offset),
      form(form),
      frames(frames),
      runs(form.channels),
      deltaBase(form.channels) {
    // Checked before anything is read. The packed channels are then opened at once, so a packing
    // that cannot be decoded fails in the constructor and not at the first read.
    if (!IsKnownForm(form)) throw TXFile(kErrUnreadable, bytes.Name());
    if (form.IsPacked()) Rewind();
}

TStoredReader::~TStoredReader() = default;

TSampleForm TStoredReader::SampleForm() const {
    // Names a Read overload that accepts this form: ReadConverted throws when a float form is read
    // as integers, an integer form as double, or a sample over 16 bits as int16.
    if (form.isFloat) return TSampleForm::kDouble;
    return form.bits <= 16 ? TSampleForm::kInt16 : TSampleForm::kInt32;
}

// Back to frame 0 with the sums at zero, where each delta channel begins. Packed channels are
// decoded forwards only by this class, so their decoders are made anew.
void TStoredReader::Rewind() {
    next = 0;
    std::fill(deltaBase.begin(), deltaBase.end(), 0);
    if (!form.IsPacked()) return;
    packed.clear();
    for (unsigned channel = 0; channel < form.channels; ++channel) {
        packed.push_back(OpenPackedChannel(bytes, offset, form, channel, frames));
        if (!packed.back()) throw TXFile(kErrUnreadable, bytes.Name());
    }
}

std::size_t TStoredReader::Take(std::size_t count) const {
    // `next` grows only by counts cut to the frames left, so it does not pass `frames` and the
    // subtraction cannot wrap. With 1000 frames and `next` at 990, a request for 64 gives 10.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, frames - next));
}

// Fills the raw area with `count` frames, already cut by Take, and sets where each channel's
// samples begin (`runs`) and how many bytes lie between them (`step`). It leaves `next` alone; the
// caller moves it.
void TStoredReader::ReadRaw(std::size_t count) {
    const unsigned width = form.BytesPerSample();
    const std::size_t runBytes = count * width;
    // The area is only ever written before it is read: it is not cleared.
    if (rawBytes < runBytes * form.channels) {
        // The area only grows, and its old contents are dropped. The pointers in `runs` are set
        // again on each call, so none is left pointing into the old area.
        rawBytes = runBytes * form.channels;
        raw = std::make_unique_for_overwrite<std::uint8_t[]>(rawBytes);
    }
    // Here each channel gets a stretch of its own. For 100 frames of 16-bit split stereo the runs
    // begin at bytes 0 and 200, with a step of 2. A packed channel goes on from its own place in
    // the stream, not from `next`.
    if (form.IsPacked() || (form.split && form.channels > 1)) {
        for (unsigned channel = 0; channel < form.channels; ++channel) {
            std::uint8_t* run = raw.get() + channel * runBytes;
            if (form.IsPacked())
                packed[channel]->Read(run, count);
            else
                bytes.Read(offset + channel * form.channelStride + next * width, run, runBytes);
            runs[channel] = run;
        }
        step = width;
        return;
    }
    // Interleaved frames are read in one piece, and the runs begin inside the first frame: for
    // 16-bit stereo at bytes 0 and 2, with a step of 4.
    bytes.Read(offset + next * form.FrameBytes(), raw.get(), runBytes * form.channels);
    for (unsigned channel = 0; channel < form.channels; ++channel)
        runs[channel] = raw.get() + channel * width;
    step = form.FrameBytes();
}

// The general path for every form: reads the raw runs, then converts one channel after another
// into interleaved output. The direct paths of ReadHeld and the Read overloads come here for what
// they do not cover.
template <typename Out>
std::size_t TStoredReader::ReadConverted(Out* out, std::size_t count) {
    constexpr bool toDouble = std::is_same_v<Out, double>;
    // Byte output is let through because ReadHeld, its only caller, has checked the form itself.
    if (!std::is_same_v<Out, std::uint8_t> && form.isFloat != toDouble)
        throw std::logic_error("TStoredReader: float samples are read as double, integers not");
    if (std::is_same_v<Out, std::int16_t> && form.bits > 16)
        throw std::logic_error("TStoredReader: samples wider than 16 bits are read as int32");
    count = Take(count);
    if (count == 0) return 0;
    ReadRaw(count);
    const TStoredForm coding = form.IsPacked() ? DecodedPackedForm(form) : form;
    for (unsigned channel = 0; channel < form.channels; ++channel) {
        Out* first = out;
        if constexpr (std::is_same_v<Out, std::uint8_t>)
            first += channel * form.BytesPerSample();
        else
            first += channel;
        // Each channel starts at its own slot of the first frame and fills every channels-th one
        // from there, with its own running sum.
        ConvertRun(coding, runs[channel], step, count, first, form.channels, deltaBase[channel]);
    }
    // Moved only after the conversion, so a read that throws leaves the frame number where it was.
    next += count;
    return count;
}

std::size_t TStoredReader::ReadHeld(std::uint8_t* out, std::size_t count) {
    if (form.isFloat || (form.bits != 8 && form.bits != 16))
        throw std::logic_error("ReadHeld: the buffer holds 8- and 16-bit samples only");
    const unsigned width = form.BytesPerSample();
    // A single channel counts as interleaved even when the form says split, as both layouts are
    // then the same bytes.
    const bool interleaved = form.channels == 1 || !form.split;
    const bool inPlace = form.encoding == TSampleEncoding::kDelta && interleaved &&
                         (width == 1 || form.order == TByteOrder::kLittle);
    // Packed data need their decoders, and delta data that are split or big-endian cannot be
    // summed where they lie, so both take the general path.
    if (form.IsPacked() || (form.encoding == TSampleEncoding::kDelta && !inPlace))
        return ReadConverted(out, count);
    count = Take(count);
    if (count == 0) return 0;
    if (inPlace) {
        // Delta-coded interleaved frames are read where they go and summed
        // there, channel by channel.
        const unsigned frameBytes = form.FrameBytes();
        bytes.Read(offset + next * frameBytes, out, count * frameBytes);
        for (unsigned channel = 0; channel < form.channels; ++channel)
            HoldLittleEndianRun(form, out + channel * width, frameBytes, count,
                                out + channel * width, frameBytes, deltaBase[channel]);
        next += count;
        return count;
    }
    // True where the stored sign convention differs from the held one: signed bytes or unsigned
    // words.
    const bool flip = form.bits == 8 ? form.isSigned : !form.isSigned;
    // Split stereo has loops of its own that interleave and flip in one go. Other split forms,
    // with more channels or big-endian words, fall through to ReadConverted.
    if (form.split && form.channels == 2 && (width == 1 || form.order == TByteOrder::kLittle)) {
        ReadRaw(count);
        if (width == 1)
            InterleaveBytes(out, runs[0], runs[1], count, flip ? 0x80 : 0);
        else
            InterleaveWords(out, runs[0], runs[1], count, flip ? 0x8000 : 0);
        next += count;
        return count;
    }
    if (!interleaved) return ReadConverted(out, count);
    // Interleaved: the stored bytes are read where the held ones go, and
    // changed there.
    const std::size_t size = count * form.FrameBytes();
    bytes.Read(offset + next * form.FrameBytes(), out, size);
    if (width == 1) {
        if (flip) InvertSignBits(out, static_cast<std::uint32_t>(size));
    } else {
        // The swap must come first, because the flip changes the second byte of each pair. The
        // unsigned big-endian word 80 01 becomes 01 80 and then 01 00, the held value 1.
        if (form.order == TByteOrder::kBig) SwapWordBytes(out, size);
        if (flip) InvertWordSigns(out, size);
    }
    next += count;
    return count;
}

std::size_t TStoredReader::Read(std::int16_t* samples, std::size_t count) {
    // Signed interleaved words, of either byte order (AIFF's are big-endian),
    // are read where they go and turned there.
    const bool asStored = form.bits == 16 && form.isSigned && !form.isFloat &&
                          form.encoding == TSampleEncoding::kPcm &&
                          (form.channels == 1 || !form.split);
    // Anything else is converted, 8-bit samples scaled up to 16. Forms that do not fit 16-bit
    // output, float ones and wider integers, throw there.
    if (!asStored) return ReadConverted(samples, count);
    count = Take(count);
    if (count == 0) return 0;
    const std::size_t size = count * form.FrameBytes();
    bytes.Read(offset + next * form.FrameBytes(), samples, size);
    if (form.order == TByteOrder::kBig)
        SwapWordBytes(reinterpret_cast<std::uint8_t*>(samples), size);
    next += count;
    return count;
}

std::size_t TStoredReader::Read(std::int32_t* samples, std::size_t count) {
    // Only these samples already have the bytes of the result. Big-endian 32-bit ones are turned,
    // and narrower ones left-justified, by ReadConverted.
    const bool asStored =
        form.bits == 32 && form.isSigned && !form.isFloat && form.order == TByteOrder::kLittle &&
        form.encoding == TSampleEncoding::kPcm && (form.channels == 1 || !form.split);
    if (!asStored) return ReadConverted(samples, count);
    count = Take(count);
    if (count == 0) return 0;
    bytes.Read(offset + next * form.FrameBytes(), samples, count * form.FrameBytes());
    next += count;
    return count;
}

std::size_t TStoredReader::Read(double* samples, std::size_t count) {
    const bool asStored = form.bits == 64 && form.isFloat && form.order == TByteOrder::kLittle &&
                          (form.channels == 1 || !form.split);
    // 32-bit floats are widened and big-endian doubles turned by ReadConverted; integer forms
    // throw there.
    if (!asStored) return ReadConverted(samples, count);
    count = Take(count);
    if (count == 0) return 0;
    bytes.Read(offset + next * form.FrameBytes(), samples, count * form.FrameBytes());
    next += count;
    return count;
}

std::uint64_t TStoredReader::Skip(std::uint64_t count) {
    // Each PCM frame can be found by its number, so skipping reads nothing. The result is smaller
    // than asked when the sound ends first.
    if (form.encoding == TSampleEncoding::kPcm) {
        count = std::min(count, frames - next);
        next += count;
        return count;
    }
    // Delta and packed data are decoded from the first sample on.
    std::vector<double> floats;
    std::vector<std::int32_t> words;
    constexpr std::size_t kStep = 4096;
    std::uint64_t done = 0;
    while (done < count) {
        // Decodes in steps and drops the samples: a skip of 10000 frames reads 4096, 4096 and
        // 1808. The reads move `next` and the running sums along.
        const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, count - done));
        std::size_t got = 0;
        if (form.isFloat) {
            floats.resize(asked * form.channels);
            got = Read(floats.data(), asked);
        } else {
            words.resize(asked * form.channels);
            // 32-bit output is used because it takes every integer width, where the 16-bit
            // overload throws for samples over 16 bits.
            got = Read(words.data(), asked);
        }
        done += got;
        if (got < asked) break;
    }
    return done;
}

std::unique_ptr<TBigBuffer> ReadHeldSamples(TStoredReader& reader, const std::string& name) {
    const unsigned frameBytes = reader.Form().FrameBytes();
    // Dividing the limit, rather than multiplying the frames, keeps a huge frame count from
    // overflowing past the check.
    if (reader.Frames() > kMostSampleBytes / frameBytes)
        throw TXFile(kErrOpen, name, kReasonTooLarge);
    auto buffer =
        std::make_unique<TBigBuffer>(static_cast<std::int32_t>(reader.Frames() * frameBytes));
    TBufferWalk walk(*buffer);
    std::uint32_t size = 0;
    std::uint8_t* storage = nullptr;
    // 64000 is a whole number of frames of every held form, so no frame
    // straddles two segments.
    while (walk.Next(size, storage)) reader.ReadHeld(storage, size / frameBytes);
    return buffer;
}

std::unique_ptr<TBigBuffer> ViewOfFile(std::unique_ptr<TInputFile> file, const std::string& name,
                                       std::uint64_t offset, const TStoredForm& form,
                                       std::uint64_t frames) {
    // The same limit as for samples that are loaded, though none are read here: the file is handed
    // over to the TFileFrames that the buffer is made on.
    if (frames > kMostSampleBytes / form.FrameBytes())
        throw TXFile(kErrOpen, name, kReasonTooLarge);
    return std::make_unique<TBigBuffer>(
        std::make_unique<TFileFrames>(std::move(file), name, offset, form, frames));
}

TStoredWriter::TStoredWriter(const TStoredForm& form) : form(form), deltaBase(form.channels) {
    // Store and StoreChannel tell only widths of 1 and 2 bytes apart and know no packing, so
    // everything else is refused here.
    if (form.IsPacked() || form.isFloat || (form.bits != 8 && form.bits != 16))
        throw std::invalid_argument("TStoredWriter: PCM or delta of 8 or 16 bits only");
}

// Needed before a second pass over the same sound: otherwise its first delta would be taken from
// the last sample of the pass before.
void TStoredWriter::Rewind() { std::fill(deltaBase.begin(), deltaBase.end(), 0); }

// Writes whole interleaved frames and returns the bytes made. For PCM, `out` may be `held` itself,
// and the samples are then changed in place.
std::size_t TStoredWriter::Store(const std::uint8_t* held, std::size_t count, std::uint8_t* out) {
    const unsigned width = form.BytesPerSample();
    const std::size_t size = count * form.FrameBytes();
    const bool flip = form.bits == 8 ? form.isSigned : !form.isSigned;
    if (form.encoding == TSampleEncoding::kPcm) {
        if (width == 1) {
            if (flip)
                CopySignInverted(out, held, static_cast<std::uint32_t>(size));
            else if (out != held)
                std::memcpy(out, held, size);
            return size;
        }
        if (out != held) std::memcpy(out, held, size);
        // The reverse of the order in ReadHeld: the flip needs the high byte second, so it comes
        // before the swap. The held word 01 00 becomes 01 80 and then 80 01 for unsigned
        // big-endian.
        if (flip) InvertWordSigns(out, size);
        if (form.order == TByteOrder::kBig) SwapWordBytes(out, size);
        return size;
    }
    std::size_t made = 0;
    for (std::size_t frame = 0; frame < count; ++frame)
        for (unsigned channel = 0; channel < form.channels; ++channel)
            made += StoreChannel(channel, held + frame * form.FrameBytes(), 1, out + made);
    return made;
}

// Takes one channel out of interleaved held frames and writes its samples side by side, as a split
// layout needs them. A channel can be stored in several calls, as its delta base is kept between
// them.
std::size_t TStoredWriter::StoreChannel(unsigned channel, const std::uint8_t* held,
                                        std::size_t count, std::uint8_t* out) {
    const unsigned width = form.BytesPerSample();
    const bool big = form.order == TByteOrder::kBig;
    const bool delta = form.encoding == TSampleEncoding::kDelta;
    const std::uint32_t mask = width == 1 ? 0xFFu : 0xFFFFu;
    // What the buffer holds is the stored value with its sign bit changed
    // where the conventions differ: 8-bit unsigned, 16-bit signed.
    const std::uint32_t flip =
        (width == 1 ? form.isSigned : !form.isSigned) ? (width == 1 ? 0x80u : 0x8000u) : 0u;
    const std::uint8_t* sample = held + channel * width;
    for (std::size_t i = 0; i < count; ++i, sample += form.FrameBytes(), out += width) {
        std::uint32_t value =
            (width == 1 ? std::uint32_t{sample[0]} : std::uint32_t{sample[0]} | sample[1] << 8) ^
            flip;
        if (delta) {
            // The difference is taken between values in the stored convention, modulo the width,
            // so that the reader's wrapping sum undoes it. At 8 bits, 3 after 5 is stored as 0xFE,
            // and 5 + 0xFE wraps back to 3.
            const std::uint32_t difference = (value - deltaBase[channel]) & mask;
            deltaBase[channel] = value;
            value = difference;
        }
        StoreBits(value, width, big, out);
    }
    return count * width;
}
