#include "sound/conversion/convert.h"

#include "sound/formats/formattable.h"

// Every conversion shares the source's buffer instead of copying it. The
// sign change for .sam happens in TSAMFile; a source that is wider than its
// destination holds was narrowed by its load, which was told what it was for.

void ConvertSample(TSampleFile& source, TSampleFile& destination) {
    source.buffer->AddRef();
    destination.SetData(source.buffer, source.description);
    destination.Save();
}

namespace {

// "a, b and c" or, with `last` " or ", "a, b or c".
std::string Listed(const std::vector<std::string>& items, const char* last = " and ") {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

}  // namespace

std::vector<std::string> ConversionNotes(const TSampleDescription& held, FileType destination) {
    std::vector<std::string> notes;
    const TSampleFormat* format = FormatOf(destination);
    if (format == nullptr) return notes;
    const TFormatHolds& holds = format->holds;
    const auto loopText = [](const char* what, const TSampleLoop& loop) {
        return std::string(what) + " (" + std::to_string(loop.begin) + " to " +
               std::to_string(loop.end) + ")";
    };
    // What the format has no place for at all, in one sentence; a sustain
    // loop goes with it where the format holds no loop either.
    std::vector<std::string> dropped;
    if (held.loop && !holds.loop) dropped.push_back(loopText("the loop", *held.loop));
    if (held.sustainLoop && !holds.loop)
        dropped.push_back(loopText("the sustain loop", *held.sustainLoop));
    if (held.volume != kFullVolume && !holds.volume)
        dropped.push_back("the volume " + std::to_string(held.volume));
    if (!held.name.empty() && !holds.name) dropped.push_back("the name \"" + held.name + "\"");
    if (!dropped.empty()) {
        std::vector<std::string> lacks;
        if (!holds.loop) lacks.push_back("loop");
        if (!holds.volume) lacks.push_back("volume");
        if (!holds.name) lacks.push_back("name");
        notes.push_back("dropped " + Listed(dropped) + ": a " + format->called + " file holds no " +
                        Listed(lacks, " or "));
    }
    if (held.loop && holds.loop && !holds.otherLoops && held.loop->kind != TLoopKind::kForward)
        notes.push_back(std::string("the ") +
                        (held.loop->kind == TLoopKind::kPingPong ? "ping-pong" : "backward") +
                        " loop became a forward loop");
    if (held.sustainLoop && holds.loop && !holds.sustainLoop)
        notes.push_back("dropped " + loopText("the sustain loop", *held.sustainLoop));
    if (holds.name && holds.longestName != 0 && held.name.size() > holds.longestName)
        notes.push_back("the name was cut to " + std::to_string(holds.longestName) + " characters");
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
