/*
 * Walks a folder tree depth-first and collects every entry whose name ends in .MIF in any case,
 * with its path relative to the top. A Walk carries the state shared across the recursion: the
 * folder to skip, the result so far, and the identities of the folders above the one being read.
 * WalkFolder reads one folder and passes its entries to WalkEntries, which recurses into real
 * folders and only records links to folders, never following them.
 */
#include "files/map_tree.h"

#include "base/error.h"
#include "files/file_names.h"
#include "platform/file_io.h"
#include "platform/folder_walk.h"

namespace helmert {
namespace {

// Held by reference for the whole walk; `skipFolder` refers to the caller's string.
struct Walk {
    const std::string& skipFolder;
    MapTree tree;
    // The identities of the folders from the top down to the one being read,
    // which a link that leads to one of them would enter again.
    std::vector<std::string> above;
};

bool IsMifName(std::string_view name) {
    const std::string_view extension = Extension(name);
    // The extension is four bytes including the dot; OR-ing with 0x20 lowers its last letter, so
    // ".MiF" passes because 'F' | 0x20 is 'f', while ".mid" fails.
    return extension.size() == 4 && IsMapExtension(extension) && (extension[3] | 0x20) == 'f';
}

void WalkFolder(Walk& walk, const std::string& path, const std::string& relative);

void WalkEntries(Walk& walk, const std::string& path, const std::string& relative,
                 const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        const std::string entryPath = PathInFolder(path, entry.name);
        // At the top, `relative` is empty, so entries there get their bare names.
        const std::string entryRelative = relative.empty() ? entry.name : PathInFolder(relative, entry.name);
        switch (entry.kind) {
        case EntryKind::kFolder: {
            const std::string identity = FolderIdentity(entryPath);
            // An empty `skipFolder` skips nothing.
            if (!walk.skipFolder.empty() && identity == walk.skipFolder) break;
            // The push and pop around the recursion keep `above` equal to the chain of folders
            // above the entries being read.
            walk.above.push_back(identity);
            WalkFolder(walk, entryPath, entryRelative);
            walk.above.pop_back();
            break;
        }
        case EntryKind::kLinkToFolder: {
            const std::string identity = FolderIdentity(entryPath);
            bool loop = false;
            // A link to any folder on the current chain is reported as a loop; a link to any other
            // folder is reported but not followed.
            for (const std::string& folder : walk.above) loop = loop || folder == identity;
            walk.tree.problems.push_back(
                {loop ? TreeProblem::Kind::kLinkLoop : TreeProblem::Kind::kLinkToFolder, entryPath, {}});
            break;
        }
        case EntryKind::kLinkLoop:
            walk.tree.problems.push_back({TreeProblem::Kind::kLinkLoop, entryPath, {}});
            break;
        case EntryKind::kOther:
            // Of the entries that are neither folders nor links to folders, only .MIF names become
            // maps.
            if (IsMifName(entry.name)) walk.tree.maps.push_back({entryPath, entryRelative});
            break;
        }
    }
}

void WalkFolder(Walk& walk, const std::string& path, const std::string& relative) {
    std::vector<FolderEntry> entries;
    try {
        entries = ReadFolder(path);
    } catch (const Error& error) {
        // A folder below the top that cannot be read is noted, and the walk goes on with its
        // siblings.
        walk.tree.problems.push_back({TreeProblem::Kind::kUnreadable, path, error.what()});
        return;
    }
    WalkEntries(walk, path, relative, entries);
}

}  // namespace

MapTree FindMapsInTree(const std::string& top, const std::string& skipFolder) {
    std::string start = top;
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    // The top must be readable at all; below it, what cannot be read is noted.
    const std::vector<FolderEntry> entries = ReadFolder(start);
    // `above` starts with the top's identity, so a link back to the top counts as a loop.
    Walk walk{skipFolder, {}, {FolderIdentity(start)}};
    WalkEntries(walk, start, "", entries);
    return std::move(walk.tree);
}

}  // namespace helmert
