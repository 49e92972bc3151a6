#include "extractname.h"

#include <algorithm>
#include <cctype>

namespace {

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

std::string ExtractedSampleName(const std::string& modulePath, unsigned number, std::size_t slots,
                                const std::string& sampleName, bool withName, FileType type) {
    const std::size_t width = std::max<std::size_t>(2, std::to_string(slots).size());
    std::string digits = std::to_string(number);
    digits.insert(0, width > digits.size() ? width - digits.size() : 0, '0');
    std::string name = ModuleNamePart(modulePath) + "-" + digits;
    const std::string sample = withName ? SampleNamePart(sampleName) : std::string();
    if (!sample.empty()) name += "-" + sample;
    return name + "." + ExtensionOf(type);
}
