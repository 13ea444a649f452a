#pragma once

#include <string>
#include <vector>

namespace helmert {

// What an entry of a folder is; a link is known by what it leads to.
enum class EntryKind {
    kFolder,        // a folder itself, not a link
    kLinkToFolder,  // a symbolic link that leads to a folder
    kLinkLoop,      // a symbolic link that cannot be followed to an end
    kOther,         // anything else: a file, a pipe, a link to a file or to nothing
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// The entries of `folder` but "." and "..", in byte order of their names.
// Throws Error with the I/O message when the folder cannot be read.
std::vector<FolderEntry> ReadFolder(const std::string& folder);

// Makes `folder` and every folder above it that is missing; an existing
// folder is no failure. Throws Error with the I/O message of the first
// folder that cannot be made.
void MakeFolders(const std::string& folder);

}  // namespace helmert
