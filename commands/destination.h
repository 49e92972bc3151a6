// The Destination a user gave, turned into the pattern that every destination
// name is derived from, and checked before anything is searched, read or
// written.
//
// A folder stands for FOLDER/*.EXT with the destination type's extension: an
// existing folder, or a name ending in `/` or `\`. A folder named with a
// trailing separator that does not exist yet is made just before the run,
// when its parent exists (one level, as mkdir makes it).
#pragma once

#include <optional>
#include <string>

#include "sound/formats/filetype.h"

struct TDestination {
    std::string pattern;       // what DestinationPath fills in
    bool folder = false;       // the files go into a folder under their own names
    std::string folderToMake;  // a folder that the run needs and that is not there yet
};

// True when `typed` names a folder: it ends in a separator or is one.
bool NamesFolder(const std::string& typed);

// The pattern for `typed`, or nothing with the reason in `problem` when it
// cannot be used: nothing typed, a name with a trailing separator that is a
// file, or a missing folder whose parent is missing too.
std::optional<TDestination> ResolveDestination(const std::string& typed, FileType type,
                                               std::string& problem);

// Makes the folder that `destination` still needs, if any; false with the
// reason in `problem` when it cannot be made.
bool MakeDestinationFolder(const TDestination& destination, std::string& problem);

// Makes the folders above `path` that are not there yet, each below one that
// is (a destination folder's layout, as a tree's files need it); false with
// the system's reason in `reason` when one cannot be made.
bool MakeFoldersFor(const std::string& path, std::string& reason);
// The same, and `made` says whether the folder `path` goes in was made by
// this call (and so holds nothing yet).
bool MakeFoldersNoting(const std::string& path, std::string& reason, bool& made);
