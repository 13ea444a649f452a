#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace helmert {

// The .MIF and .MID files of folders, each folder read once, to find the
// spellings of a map's names where the file system tells case apart. One
// object serves all the maps of a run; it may be used from several threads.
class FolderListings {
public:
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
};

}  // namespace helmert
