#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace helmert {

// The .MIF and .MID files of folders, each folder read once, to find the
// spellings of a map's names where the file system tells case apart, and what
// a run has learnt about its names, so that each is looked up once. One
// object serves all the maps of a run; it may be used from several threads.
class FolderListings {
public:
    // The file a map name stands for, as ResolveExtensionCase found it
    // earlier in the run; empty when it has not been asked.
    std::string KnownResolution(const std::string& path) const;
    void KeepResolution(const std::string& path, const std::string& resolved);

    // FolderIdentity of `folder`, looked up once in the run.
    std::string Identity(const std::string& folder);

    // The absolute path of `folder` with the links of its existing part
    // resolved, looked up once in the run; for folders that do not exist
    // (yet), such as the output folders of a tree.
    std::string ResolvedPath(const std::string& folder);

    // The names of the files in `folder` that equal `name` (whose extension
    // is .mif or .mid in some case) but for the case of the extension, in
    // byte order; none when the folder cannot be read.
    std::vector<std::string> Spellings(const std::string& folder, std::string_view name);

    // How many folders have been read.
    size_t FoldersRead() const;

private:
    // A folder's map files by their name with the extension in lower case.
    using Listing = std::unordered_map<std::string, std::vector<std::string>>;

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Listing> m_folders;
    std::unordered_map<std::string, std::string> m_resolutions;
    std::unordered_map<std::string, std::string> m_identities;
    std::unordered_map<std::string, std::string> m_resolvedPaths;
};

// The file a map name `path` (with a .mif or .mid extension in some case)
// stands for: `path` itself when it exists; otherwise the same name with the
// extension in upper case; otherwise another spelling of the extension that
// `listings` finds in the folder, lower case first, then in byte order;
// otherwise `path`. Each name is resolved once in the run of `listings`.
std::string ResolveExtensionCase(const std::string& path, FolderListings& listings);

// A key equal for two names of one file that differ at most in the case of
// the extension or in the way they lead to the folder: the folder's identity
// (or, for a folder that does not exist, its resolved absolute path) and the
// name with its extension in lower case. With `listings`, each folder is
// looked up once in the run.
std::string CaseFreeName(const std::string& path, FolderListings* listings = nullptr);

}  // namespace helmert
