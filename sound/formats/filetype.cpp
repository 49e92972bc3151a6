/*
 * Turns type numbers into names and extensions and back by searching the format table, so both
 * directions rest on the same rows.
 */
#include "sound/formats/filetype.h"

#include <algorithm>
#include <cctype>

#include "sound/formats/formattable.h"

namespace {

std::string Lowered(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a signed char gives for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* TypeName(std::uint8_t type) {
    const TSampleFormat* format = FormatOf(type);
    return format != nullptr ? format->name : "?";
}

std::optional<FileType> ParseTypeName(const std::string& text) {
    const std::string name = Lowered(text);
    // Only the text is lowered, so a table name with a capital would never match.
    for (const TSampleFormat& format : SampleFormats())
        if (name == format.name) return format.type;
    return std::nullopt;
}

std::optional<FileType> TypeFromExtension(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "kit.wav/kick" has its dot at 3 and
    // slash at 7, so no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    const std::string extension = Lowered(name.substr(dot + 1));
    for (const TSampleFormat& format : SampleFormats())
        if (std::find(format.extensions.begin(), format.extensions.end(), extension) !=
            format.extensions.end())
            return format.type;
    return std::nullopt;
}

std::string ExtensionOf(std::uint8_t type) {
    const TSampleFormat* format = FormatOf(type);
    return format != nullptr ? std::string(format->Extension()) : "?";
}
