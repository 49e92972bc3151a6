#include "destname.h"

#include <algorithm>

#include "platform/pathtext.h"

namespace {

void SplitAtLastDot(const std::string& final, TPathParts& parts) {
    const std::size_t dot = final.rfind('.');
    parts.name = final.substr(0, dot);
    parts.extension = dot == std::string::npos ? std::string() : final.substr(dot);
}

}  // namespace

TPathParts SplitPath(const std::string& path) {
    TPathParts parts;
    const auto lastSeparator = std::find_if(path.rbegin(), path.rend(), IsPatternSeparator);
    parts.directory.assign(path.begin(), lastSeparator.base());
    const std::string final(lastSeparator.base(), path.end());
    if (final == "." || final == "..") {
        parts.directory += final;
        return parts;
    }
    SplitAtLastDot(final, parts);
    return parts;
}

TPathParts SplitFoundName(const std::string& foundName) {
    TPathParts parts;
    SplitAtLastDot(foundName, parts);
    return parts;
}

std::string MergePath(const TPathParts& parts) {
    // The path goes to Linux's file functions, which know only `/`; a `\`
    // typed out of DOS habit separates directories all the same.
    std::string path = parts.directory;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.back() != '/') path += '/';
    path += parts.name;
    if (!parts.extension.empty() && parts.extension.front() != '.') path += '.';
    path += parts.extension;
    return path;
}

bool SubstituteWildcards(std::string& destination, const std::string& source) {
    for (std::size_t i = 0; i < destination.size(); ++i) {
        if (destination[i] == '?') {
            if (i < source.size()) {
                destination[i] = source[i];
            } else {
                // No source character at this place. At the source's very
                // end this is how DOS ended the part; a `?` further on ends it
                // the same way rather than reaching past the source.
                destination.resize(i);
                return true;
            }
        }
        if (destination[i] == '*') {
            // `*` takes the source's rest from its own position; with no
            // source characters left at that position it stays, and the name
            // is refused.
            if (source.size() < i) return false;
            destination.replace(i, std::string::npos, source, i);
            return true;
        }
    }
    return true;
}

TDestinationName DeriveDestination(const std::string& destinationPattern,
                                   const std::string& foundName, const std::string& under) {
    const TPathParts source = SplitFoundName(foundName);
    TPathParts destination = SplitPath(destinationPattern);
    const bool takesName =
        (destination.name + destination.extension).find_first_of("*?") != std::string::npos;
    const bool nameComplete = SubstituteWildcards(destination.name, source.name);
    const bool extensionComplete = SubstituteWildcards(destination.extension, source.extension);
    std::string path = MergePath(destination);
    // The folders below are names found on disk, never parsed again: they go
    // in after the merge, which writes a typed `\` as `/`.
    if (takesName && !under.empty()) path.insert(path.rfind('/') + 1, under);
    return {path, nameComplete && extensionComplete};
}

std::string DestinationPath(const std::string& destinationPattern, const std::string& foundName) {
    return DeriveDestination(destinationPattern, foundName).path;
}
