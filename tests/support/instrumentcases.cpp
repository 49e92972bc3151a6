/*
 * Makes the same instrument in two forms: the header and planar data of a .smp, and the WAV bytes
 * expected from converting it. InstrumentCases crosses four sample forms with three instruments
 * into 12 cases and generates their tones. The methods read width and channel count from the
 * header's flags, so flags and data must agree. Wav passes the reordered samples and the header's
 * fields to WrittenWav.
 */
#include "support/instrumentcases.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::uint32_t kFrames = 3000;

// A tone on each channel: smooth, so that 16-bit data read as unsigned.
int Tone(std::uint32_t frame, unsigned channel, int amplitude) {
    // Different periods keep the channels distinct, so swapping them changes the bytes.
    const double period = channel == 0 ? 50.0 : 37.0;
    return static_cast<int>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * frame / period)));
}

Bytes PlanarData(unsigned channels, unsigned bits) {
    Bytes data;
    for (unsigned channel = 0; channel < channels; ++channel) {
        for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
            if (bits == 8) {
                data.push_back(static_cast<std::uint8_t>(128 + Tone(frame, channel, 90)));
            } else {
                // Centred on 32768, the tone stays within 12768 to 52768 and cannot overflow the
                // word.
                const auto word = static_cast<std::uint16_t>(32768 + Tone(frame, channel, 20000));
                data.push_back(static_cast<std::uint8_t>(word & 0xFF));
                data.push_back(static_cast<std::uint8_t>(word >> 8));
            }
        }
    }
    return data;
}

}  // namespace

unsigned InstrumentCase::Channels() const { return header.flags & fixture::kSmpStereo ? 2 : 1; }
unsigned InstrumentCase::Bits() const { return header.flags & fixture::kSmp16Bit ? 16 : 8; }
std::uint32_t InstrumentCase::Frames() const {
    return static_cast<std::uint32_t>(data.size() / (Channels() * Bits() / 8));
}

Bytes InstrumentCase::WavData() const {
    const unsigned width = Bits() / 8;
    Bytes interleaved;
    for (std::uint32_t frame = 0; frame < Frames(); ++frame) {
        for (unsigned channel = 0; channel < Channels(); ++channel) {
            // Skips the whole plane before this channel: frame 2 of the right channel in 16-bit
            // stereo is at (3000 + 2) * 2 = 6004.
            const std::size_t at = (channel * std::size_t{Frames()} + frame) * width;
            interleaved.push_back(data[at]);
            if (width == 2) interleaved.push_back(data[at + 1] ^ 0x80);  // unsigned to signed
        }
    }
    return interleaved;
}

Bytes InstrumentCase::Wav() const {
    fixture::WrittenInstrument instrument;
    // Without the flag loopEnd stays 0, which makes WrittenWav leave out smpl.
    if (header.flags & fixture::kSmpLoop) {
        instrument.loopBegin = header.loopBegin;
        instrument.loopEnd = header.loopEnd;
    }
    instrument.volume = header.volume;
    instrument.name = header.sampleName;
    const auto bits = static_cast<std::uint16_t>(Bits());
    const auto channels = static_cast<std::uint16_t>(Channels());
    return fixture::WrittenWav(fixture::Pcm(header.c2Speed, bits, channels), WavData(), instrument);
}

std::vector<InstrumentCase> InstrumentCases() {
    struct Form {
        const char* name;
        std::uint8_t flags;
    };
    const Form forms[] = {{"Mono8", 0},
                          {"Mono16", fixture::kSmp16Bit},
                          {"Stereo8", fixture::kSmpStereo},
                          {"Stereo16", fixture::kSmpStereo | fixture::kSmp16Bit}};
    struct Instrument {
        const char* name;
        bool loop;
        std::uint32_t loopBegin, loopEnd;
        std::uint8_t volume;
        const char* sampleName;
    };
    // Together these reach each optional chunk of WrittenWav: Plain has only LIST, the second has
    // all four, and the silent one has no LIST.
    const Instrument instruments[] = {
        {"Plain", false, 0, 0, 64, "Lead guitar"},
        {"LoopedAt40", true, 1000, 2000, 40, "Lead guitar"},
        {"LoopToTheEndSilentUnnamed", true, 0, kFrames, 0, ""},
    };
    std::vector<InstrumentCase> cases;
    for (const Form& form : forms) {
        for (const Instrument& instrument : instruments) {
            InstrumentCase c;
            c.name = std::string(form.name) + instrument.name;
            c.header.dosName = "LEAD.SMP";
            c.header.flags =
                static_cast<std::uint8_t>(form.flags | (instrument.loop ? fixture::kSmpLoop : 0));
            c.header.loopBegin = instrument.loopBegin;
            c.header.loopEnd = instrument.loopEnd;
            c.header.volume = instrument.volume;
            c.header.c2Speed = 22050;
            c.header.sampleName = instrument.sampleName;
            // Needs the flags set above, as Channels() and Bits() read them. The header's length
            // stays -1, so Smp counts the frames from this data.
            c.data = PlanarData(c.Channels(), c.Bits());
            cases.push_back(std::move(c));
        }
    }
    return cases;
}
