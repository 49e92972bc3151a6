/*
 * Builds the two names an extracted sample gets, a file name and an 8.3 DOS name, from a module
 * part and a zero-padded number; the file name alone may add a cleaned sample name. PlanExtraction
 * settles the module part first, with DistinctModuleNamePart where two modules would clash, and
 * hands the same part to both builders. NameForFile only chooses between raw names; the cleaning
 * happens later, inside ExtractedSampleNameFor.
 */
#include "extractname.h"

#include <algorithm>
#include <cctype>

namespace {

// The range test comes first so that no locale can let a byte above ASCII through. A `/` is not
// kept, so a sample name cannot add a folder to the path.
bool KeptInNames(unsigned char c) {
    return (c < 0x80 && std::isalnum(c)) || c == ' ' || c == '.' || c == '_' || c == '-';
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string ModuleNamePart(const std::string& modulePath) {
    const std::size_t slash = modulePath.rfind('/');
    const std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // `mod.song` gives `song`. In `mod.song.x` the last dot is not at 3, so the general rule below
    // gives `mod.song`; a bare `mod.` gives `mod`.
    if (Lower(name.substr(0, 4)) == "mod." && dot == 3 && name.size() > 4) return name.substr(4);
    // A leading dot begins the name, not an extension.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string SampleNamePart(const std::string& sampleName) {
    std::string part;
    for (const char c : sampleName) part += KeptInNames(static_cast<unsigned char>(c)) ? c : '_';
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return part.substr(first, part.find_last_not_of(' ') - first + 1);
}

namespace {

std::string Digits(unsigned number, std::size_t slots) {
    // With 31 slots number 5 becomes `05`, with 120 slots `005`. A number wider than the width
    // stays whole, and the comparison below keeps the unsigned subtraction from wrapping.
    const std::size_t width = std::max<std::size_t>(2, std::to_string(slots).size());
    std::string digits = std::to_string(number);
    digits.insert(0, width > digits.size() ? width - digits.size() : 0, '0');
    return digits;
}

std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
    return text;
}

}  // namespace

std::string ExtractedSampleNameFor(const std::string& modulePart, unsigned number,
                                   std::size_t slots, const std::string& sampleName, bool withName,
                                   FileType type) {
    std::string name = modulePart + "-" + Digits(number, slots);
    const std::string sample = withName ? SampleNamePart(sampleName) : std::string();
    if (!sample.empty()) name += "-" + sample;
    return name + "." + ExtensionOf(type);
}

std::string ExtractedSampleName(const std::string& modulePath, unsigned number, std::size_t slots,
                                const std::string& sampleName, bool withName, FileType type) {
    return ExtractedSampleNameFor(ModuleNamePart(modulePath), number, slots, sampleName, withName,
                                  type);
}

std::string DistinctModuleNamePart(const std::string& modulePath) {
    const std::size_t slash = modulePath.rfind('/');
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    std::replace(name.begin(), name.end(), '.', '-');
    return name;
}

bool LooksLikeText(const std::string& name) {
    unsigned words = 0;
    bool inWord = false;
    for (const char c : name) {
        // Anything but an ASCII letter ends a word, digits and apostrophes included: `bass drum 2`
        // counts two, `don't stop` three.
        const bool letter = static_cast<unsigned char>(c) < 0x80 && std::isalpha(c);
        if (letter && !inWord) ++words;
        inWord = letter;
    }
    return words >= 3;
}

std::string NameForFile(const std::string& sampleName, const std::string& instrumentName,
                        bool& fromInstrument) {
    // Blankness is judged on the cleaned name, so a name of control bytes alone, which becomes
    // underscores, is not blank.
    const bool blank = SampleNamePart(sampleName).empty();
    fromInstrument =
        !SampleNamePart(instrumentName).empty() && (blank || LooksLikeText(sampleName));
    return fromInstrument ? instrumentName : sampleName;
}

std::string ExtractedDosName(const std::string& modulePart, unsigned number, std::size_t slots,
                             FileType type) {
    const std::string digits = Digits(number, slots);
    std::string base = modulePart + "-" + digits;
    if (base.size() > 8) {
        // For `gd-canyon`, number 1 of 31, the digits `01` leave room for six characters:
        // `gd-can01`, without the joining `-`.
        const std::size_t room = digits.size() < 8 ? 8 - digits.size() : 0;
        // The number's last eight digits at most: its low ones tell the files apart.
        base = modulePart.substr(0, room) +
               digits.substr(digits.size() - std::min<std::size_t>(digits.size(), 8));
    }
    // Printable swaps byte for byte, so the lengths cut above still hold.
    return Printable(base + "." + std::string(TypeName(type)).substr(0, 3));
}
