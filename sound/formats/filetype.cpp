#include "sound/formats/filetype.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* TypeName(std::uint8_t type) {
    switch (type) {
        case kTypeWav: return "wav";
        case kTypeSam: return "sam";
        case kTypeSmp: return "smp";
        default: return "?";
    }
}

std::optional<FileType> ParseTypeName(const std::string& text) {
    const std::string name = Lowered(text);
    for (const FileType type : kFileTypes)
        if (name == TypeName(type)) return type;
    return std::nullopt;
}

std::optional<FileType> TypeFromExtension(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    return ParseTypeName(name.substr(dot + 1));
}
