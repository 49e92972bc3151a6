#include "sound/conversion/convert.h"

// Every conversion shares the source's buffer instead of copying it. The
// sign change for .sam happens in TSAMFile; a source that is wider than its
// destination holds was narrowed by its load, which was told what it was for.

void ConvertSample(TSampleFile& source, TSampleFile& destination) {
    source.buffer->AddRef();
    destination.SetData(source.buffer, source.description);
    destination.Save();
}

std::vector<std::string> ConversionNotes(const TSampleDescription& held, FileType destination) {
    std::vector<std::string> notes;
    if (destination == kTypeSam) {
        std::vector<std::string> dropped;
        if (held.loop)
            dropped.push_back("the loop (" + std::to_string(held.loop->begin) + " to " +
                              std::to_string(held.loop->end) + ")");
        if (held.sustainLoop)
            dropped.push_back("the sustain loop (" + std::to_string(held.sustainLoop->begin) +
                              " to " + std::to_string(held.sustainLoop->end) + ")");
        if (held.volume != kFullVolume)
            dropped.push_back("the volume " + std::to_string(held.volume));
        if (!held.name.empty()) dropped.push_back("the name \"" + held.name + "\"");
        if (dropped.empty()) return notes;
        std::string text = "dropped ";
        for (std::size_t i = 0; i < dropped.size(); ++i)
            text += (i == 0 ? "" : i + 1 == dropped.size() ? " and " : ", ") + dropped[i];
        notes.push_back(text + ": a .sam file holds no loop, volume or name");
        return notes;
    }
    // A WAV keeps both loops and their kinds; a .smp one forward loop, which
    // PrepareSmpLoops (smploops.h) made of them where it could.
    if (destination == kTypeWav) return notes;
    if (held.loop && held.loop->kind != TLoopKind::kForward)
        notes.push_back(std::string("the ") +
                        (held.loop->kind == TLoopKind::kPingPong ? "ping-pong" : "backward") +
                        " loop became a forward loop");
    if (held.sustainLoop)
        notes.push_back("dropped the sustain loop (" + std::to_string(held.sustainLoop->begin) +
                        " to " + std::to_string(held.sustainLoop->end) + ")");
    if (destination == kTypeSmp && held.name.size() > kSMPNameLength)
        notes.push_back("the name was cut to " + std::to_string(kSMPNameLength) + " characters");
    return notes;
}

namespace {

void ConvertSAM(TSAMFile& source, TSampleFile& destination, std::uint16_t rate) {
    source.description.rate = rate;
    ConvertSample(source, destination);
}

}  // namespace

void ConvertSAMToWAV(TSAMFile& source, TWAVFile& destination, std::uint16_t rate) {
    ConvertSAM(source, destination, rate);
}

void ConvertSMPToWAV(TSMPFile& source, TWAVFile& destination) {
    ConvertSample(source, destination);
}

void ConvertSAMToSMP(TSAMFile& source, TSMPFile& destination, std::uint16_t rate) {
    ConvertSAM(source, destination, rate);
}

void ConvertWAVToSMP(TWAVFile& source, TSMPFile& destination) {
    ConvertSample(source, destination);
}

void ConvertWAVToSAM(TWAVFile& source, TSAMFile& destination) {
    ConvertSample(source, destination);
}

void ConvertSMPToSAM(TSMPFile& source, TSAMFile& destination) {
    ConvertSample(source, destination);
}
