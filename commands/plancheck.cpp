#include "plancheck.h"

#include <map>
#include <utility>

#include "platform/fileidentity.h"
#include "platform/pathtext.h"

namespace {

// A name in a folder, as the folder's file system compares names. A folder
// that is not there yet is part of the name in the folder above it.
struct TNameKey {
    TFileIdentity folder;
    std::string name;
    friend auto operator<=>(const TNameKey&, const TNameKey&) = default;
};

// Where a path leads: the file, where there is one, and the name it has or
// would get.
struct TPlace {
    std::optional<TFileIdentity> file;
    std::optional<TNameKey> name;
};

bool SameFile(const TPlace& a, const TPlace& b) {
    return (a.file && a.file == b.file) || (a.name && a.name == b.name);
}

// Works out places, asking each folder's file system once how it compares
// names.
class TPlaces {
public:
    TPlace Of(const std::string& path) {
        TPlace place;
        // A link is written at its target, also one that does not exist yet.
        TLinkEnd end = FollowLinks(path);
        place.file = end.file;
        std::string folder = FolderOfPath(end.name);
        std::string name = FileNameOfPath(end.name);
        // Folders that a run makes (a tree's layout) are part of the name in
        // the nearest one that is there.
        std::optional<TFileIdentity> folderFile = FolderIdentity(folder);
        while (!folderFile && FolderOfPath(folder) != folder) {
            name = FileNameOfPath(folder) + "/" + name;
            folder = FolderOfPath(folder);
            folderFile = FolderIdentity(folder);
        }
        if (!folderFile) return place;
        const auto [known, isNew] = folds.try_emplace(*folderFile, false);
        if (isNew) known->second = FolderFoldsCase(folder);
        place.name = TNameKey{*folderFile, known->second ? FoldedName(name) : name};
        return place;
    }

private:
    // A batch's files share a few folders: each is looked up once.
    std::optional<TFileIdentity> FolderIdentity(const std::string& folder) {
        const auto [known, isNew] = folders.try_emplace(folder);
        if (isNew) known->second = IdentityOf(folder);
        return known->second;
    }

    std::map<std::string, std::optional<TFileIdentity>> folders;
    std::map<TFileIdentity, bool> folds;
};

// The places met so far, each with the plan entry it belongs to; a later
// entry takes a place over.
class TPlaceIndex {
public:
    std::optional<std::size_t> Find(const TPlace& place) const {
        if (place.file)
            if (const auto found = files.find(*place.file); found != files.end())
                return found->second;
        if (place.name)
            if (const auto found = names.find(*place.name); found != names.end())
                return found->second;
        return std::nullopt;
    }
    void Add(const TPlace& place, std::size_t entry) {
        if (place.file) files[*place.file] = entry;
        if (place.name) names[*place.name] = entry;
    }

private:
    std::map<TFileIdentity, std::size_t> files;
    std::map<TNameKey, std::size_t> names;
};

}  // namespace

TPlanCheck CheckPlan(TConversionPlan& plan, TSharedDestinations shared, TRepeatedSources repeats) {
    TPlanCheck check;
    TPlaces places;
    TPlaceIndex sources;
    TPlaceIndex destinations;
    std::vector<TPlannedFile> kept;
    std::vector<std::pair<TPlace, TPlace>> keptPlaces;  // source and destination of each
    for (TPlannedFile& file : plan.files) {
        TPlace source = places.Of(file.sourcePath);
        TPlace destination = places.Of(file.destinationPath);
        if (const auto earlier = destinations.Find(destination)) {
            if (repeats == TRepeatedSources::kConvertedOnce &&
                SameFile(keptPlaces[*earlier].first, source)) {
                check.namedTwice.push_back({file.sourcePath, kept[*earlier].sourcePath});
                continue;
            }
            if (shared == TSharedDestinations::kRefused && !check.refusal) {
                const bool leftOver = file.wildcardLeft && kept[*earlier].wildcardLeft;
                check.refusal = TPlanRefusal{
                    leftOver ? TPlanRefusal::kWildcardLeft : TPlanRefusal::kSharedDestination,
                    kept[*earlier].sourcePath, kept[*earlier].destinationPath, file.sourcePath,
                    file.destinationPath};
            }
        }
        sources.Add(source, kept.size());
        destinations.Add(destination, kept.size());
        kept.push_back(std::move(file));
        keptPlaces.emplace_back(std::move(source), std::move(destination));
    }
    plan.files = std::move(kept);
    for (const auto& [source, destination] : keptPlaces)
        check.destinationFiles.push_back(destination.file);
    if (check.refusal) return check;

    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const auto source = sources.Find(keptPlaces[i].second);
        if (!source) continue;
        check.refusal = TPlanRefusal{TPlanRefusal::kReplacesSource,
                                     plan.files[*source].sourcePath,
                                     plan.files[i].destinationPath,
                                     {},
                                     {}};
        break;
    }
    return check;
}

std::string RefusalText(const TPlanRefusal& refusal) {
    if (refusal.kind == TPlanRefusal::kReplacesSource)
        return refusal.destinationPath + " would replace the source " + refusal.sourcePath;
    if (refusal.kind == TPlanRefusal::kWildcardLeft)
        return refusal.destinationPath + " is no name for " + refusal.sourcePath + " and " +
               refusal.otherSourcePath +
               ": its wildcards are left over, as the names are too short to fill them";
    if (refusal.destinationPath == refusal.otherDestinationPath)
        return refusal.sourcePath + " and " + refusal.otherSourcePath +
               " would both be written to " + refusal.destinationPath;
    return refusal.sourcePath + " would be written to " + refusal.destinationPath + " and " +
           refusal.otherSourcePath + " to " + refusal.otherDestinationPath + ", which are one file";
}

std::string NamedTwiceText(const TNamedTwice& repeat) {
    return repeat.dropped + " names the same file as " + repeat.kept + ": it is converted once";
}
