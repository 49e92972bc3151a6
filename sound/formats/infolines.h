// What `kestrelle-cli info` shows of a file, line by line: a label and its
// value, as text for a person and as a typed value for JSON. The formats'
// header descriptions (formattable.h) build them, and so does the command
// line for modules and the pitch; the command line only prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/sample/sampledescription.h"

// One line. The text line shows `text`; JSON gets a string, a number, true
// or false, or null by the kind.
struct TInfoLine {
    enum Kind { kText, kNumber, kYesNo, kUnknown };

    TInfoLine(std::string label, Kind kind, double number, bool yes, std::string text)
        : label(std::move(label)), kind(kind), number(number), yes(yes), text(std::move(text)) {}

    std::string label;  // "sample rate"; the JSON key is "sample_rate"
    Kind kind = kText;
    double number = 0;  // kNumber
    bool yes = false;   // kYesNo
    std::string text;   // the value as the text output shows it
    std::string key;    // the JSON key, when it is not the label's
    bool jsonOnly = false;
};

class TInfoLines {
public:
    void Text(const std::string& label, const std::string& value);
    // `shown` and `note` make the text line; JSON gets `value`.
    void Number(const std::string& label, double value, const std::string& shown,
                const std::string& note = {});
    void YesNo(const std::string& label, bool value, const std::string& shown);
    void Count(const std::string& label, std::uint64_t value, const std::string& note = {});
    // A value nobody knows: null in JSON, `shown` in the text.
    void Unknown(const std::string& label, const std::string& shown);
    // A number, or null shown as `none`.
    void CountOrNone(const std::string& label, const std::optional<std::uint64_t>& value,
                     const std::string& none);
    // "loop begin" and "loop end" (the frame after it), `none` without a loop.
    void Loop(const std::optional<TSampleLoop>& loop, const std::string& none);
    void Rate(std::uint32_t rate, const std::string& note);
    // frames / rate in seconds; "unknown (no rate)" without a rate.
    void Duration(std::uint64_t frames, std::uint32_t rate, const std::string& note = {});

    std::vector<TInfoLine> fields;
};
