/*
 * Builds a description line by line, each call appending to `fields`, so the lines stand in the
 * order of the calls. The helpers narrow down to a few kinds: Loop goes through CountOrNone to
 * Count or Unknown, and Count, Rate and Duration all end in Number, which sets the typed value and
 * its text together.
 */
#include "sound/formats/infolines.h"

#include <cstdio>

void TInfoLines::Text(const std::string& label, const std::string& value) {
    fields.emplace_back(label, TInfoLine::kText, 0, false, value);
}

void TInfoLines::Number(const std::string& label, double value, const std::string& shown,
                        const std::string& note) {
    // The note is joined on with nothing between, so it has to bring its own leading space.
    fields.emplace_back(label, TInfoLine::kNumber, value, false, shown + note);
}

void TInfoLines::YesNo(const std::string& label, bool value, const std::string& shown) {
    fields.emplace_back(label, TInfoLine::kYesNo, 0, value, shown);
}

void TInfoLines::Count(const std::string& label, std::uint64_t value, const std::string& note) {
    // The text comes from the integer and keeps every digit; the double is exact only up to 2^53.
    Number(label, static_cast<double>(value), std::to_string(value), note);
}

void TInfoLines::Unknown(const std::string& label, const std::string& shown) {
    fields.emplace_back(label, TInfoLine::kUnknown, 0, false, shown);
}

void TInfoLines::CountOrNone(const std::string& label, const std::optional<std::uint64_t>& value,
                             const std::string& none) {
    if (value)
        Count(label, *value);
    else
        Unknown(label, none);
}

void TInfoLines::Loop(const std::optional<TSampleLoop>& loop, const std::string& none) {
    CountOrNone("loop begin", loop ? std::optional<std::uint64_t>(loop->begin) : std::nullopt,
                none);
    CountOrNone("loop end", loop ? std::optional<std::uint64_t>(loop->end) : std::nullopt, none);
}

void TInfoLines::Rate(std::uint32_t rate, const std::string& note) {
    Number("sample rate", rate, std::to_string(rate) + " Hz", note);
}

void TInfoLines::Duration(std::uint64_t frames, std::uint32_t rate, const std::string& note) {
    // Tested before the division, which would give infinity or NaN.
    if (rate == 0) {
        Unknown("duration", "unknown (no rate)");
        return;
    }
    const double seconds = static_cast<double>(frames) / static_cast<double>(rate);
    char shown[32];
    // 33075 frames at 22050 Hz show as "1.500 s", while Number gets the unrounded quotient.
    std::snprintf(shown, sizeof shown, "%.3f s", seconds);
    Number("duration", seconds, shown, note);
}
