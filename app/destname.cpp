#include "destname.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

TPathParts SplitPath(const std::string& path) {
    TPathParts parts;
    std::size_t start = path.find_first_not_of(' ');
    if (start == std::string::npos) return parts;

    if (path.size() - start >= 2 && std::isalpha(static_cast<unsigned char>(path[start])) &&
        path[start + 1] == ':') {
        parts.drive = path.substr(start, 2);
        start += 2;
    }

    std::size_t finalStart = start;
    for (std::size_t i = path.size(); i > start; --i) {
        if (IsSeparator(path[i - 1])) {
            finalStart = i;
            break;
        }
    }
    parts.directory = path.substr(start, finalStart - start);

    const std::string final = path.substr(finalStart);
    if (final == "." || final == "..") {
        parts.directory += final;
        return parts;
    }
    const std::size_t dot = final.rfind('.');
    if (dot == std::string::npos) {
        parts.name = final;
    } else {
        parts.name = final.substr(0, dot);
        parts.extension = final.substr(dot);
    }
    return parts;
}

std::string MergePath(const TPathParts& parts) {
    std::string path;
    if (!parts.drive.empty()) {
        path += parts.drive.front();
        path += ':';
    }
    // The path goes to Linux's file functions, which know only `/`; a `\`
    // typed out of DOS habit separates directories all the same.
    std::string directory = parts.directory;
    std::replace(directory.begin(), directory.end(), '\\', '/');
    path += directory;
    if (!directory.empty() && directory.back() != '/') path += '/';
    path += parts.name;
    if (!parts.extension.empty() && parts.extension.front() != '.') path += '.';
    path += parts.extension;
    return path;
}

void SubstituteWildcards(std::string& destination, const std::string& source) {
    for (std::size_t i = 0; i < destination.size(); ++i) {
        if (destination[i] == '?') {
            if (i < source.size()) {
                destination[i] = source[i];
            } else {
                // No source character at this place. At the source's very
                // end this is how DOS ended the part; a `?` further on ends it
                // the same way rather than reaching past the source.
                destination.resize(i);
                return;
            }
        }
        if (destination[i] == '*') {
            // `*` takes the source's rest from its own position; with no
            // source characters left at that position it stays, and the write
            // then refuses the name.
            if (source.size() >= i) destination.replace(i, std::string::npos, source, i);
            return;
        }
    }
}

std::string DestinationPath(const std::string& destinationPattern, const std::string& sourcePath) {
    const TPathParts source = SplitPath(sourcePath);
    TPathParts destination = SplitPath(destinationPattern);
    SubstituteWildcards(destination.name, source.name);
    SubstituteWildcards(destination.extension, source.extension);
    return MergePath(destination);
}
