/*
 * Turns the difference between a sample's source and what was written into sentences for the user.
 * LossNotes compares the stored shape with the written description, then asks the destination's
 * row in the format table what it holds, and checks the ScreamTracker 3 limits for a .smp. It
 * changes nothing in the sample, and an empty list means no loss of these kinds was found.
 */
#include "sound/conversion/lossnotes.h"

#include "sound/conversion/st3fit.h"
#include "sound/formats/formattable.h"

namespace {

std::string ChannelsText(std::uint32_t channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

std::string ShapeText(std::uint32_t bits, std::uint32_t channels) {
    return std::to_string(bits) + "-bit " + ChannelsText(channels);
}

}  // namespace

// Commas go in from the right, so the positions still to come don't shift: 1234567 becomes
// 1234,567 and then 1,234,567.
std::string WithThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// The smaller bit count is named as the result: 4-bit stereo written as 8-bit mono reads "4-bit
// stereo to 4-bit mono".
std::vector<std::string> LossNotes(const std::optional<TSampleShape>& stored,
                                   const TSampleDescription& written, std::uint64_t frames,
                                   FileType destination, bool fitted) {
    std::vector<std::string> notes;
    // A coding of fewer bits than it is decoded to (ADPCM, A-law) loses
    // nothing to the width.
    if (stored && stored->channels != 0 &&
        (stored->bits > written.bits || stored->channels > written.channels))
        notes.push_back(
            "narrowed " + ShapeText(stored->bits, stored->channels) + " to " +
            ShapeText(std::min<std::uint32_t>(stored->bits, written.bits), written.channels));
    const TSampleFormat* format = FormatOf(destination);
    if (format != nullptr && !format->holds.rate && written.rate != 0)
        notes.push_back("dropped the rate " + std::to_string(written.rate) + " Hz: give --rate " +
                        std::to_string(written.rate) + " to read it back");
    if (destination == kTypeSmp && !fitted) {
        // The limit is held against bytes, not frames: 40,000 frames of 16-bit mono count as
        // 80,000.
        const std::uint64_t bytes = frames * written.BytesPerFrame();
        if (bytes > kST3MostFrames)
            notes.push_back("ScreamTracker 3 loads at most " + WithThousands(kST3MostFrames) +
                            " bytes of a sample, and this one has " + WithThousands(bytes) +
                            "; --fit st3 makes it fit");
        if (written.rate > kST3MostC2Speed)
            notes.push_back("ScreamTracker 3 plays a C2 speed of at most " +
                            std::to_string(kST3MostC2Speed) + ", and this one is " +
                            std::to_string(written.rate) + "; --fit st3 makes it fit");
    }
    return notes;
}
