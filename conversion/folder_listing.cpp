/*
 * Caches each folder's map files from a single directory read, keyed by the name with its
 * extension lower-cased, along with remembered path resolutions and folder identities. Each lookup
 * runs under m_mutex, so one object can serve several threads. Spellings reads a folder on its
 * first request only, and later calls answer from the stored listing.
 */
#include "folder_listing.h"

#include <algorithm>
#include <dirent.h>

#include "file_io.h"
#include "file_names.h"

namespace helmert {
namespace {

// `name` with its extension in lower case.
std::string CaseFreeKey(std::string_view name) {
    // Only the extension is lower-cased and the stem keeps its case, so "Road.MiF" gives
    // "Road.mif" and matches "Road.MIF" but not "ROAD.mif".
    std::string key(name);
    for (size_t i = key.size() - Extension(name).size(); i < key.size(); ++i) {
        if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
    }
    return key;
}

}  // namespace

std::vector<std::string> FolderListings::Spellings(const std::string& folder, std::string_view name) {
    std::lock_guard lock(m_mutex);
    // The listing is created before the folder is opened, so a folder that cannot be read stays
    // with an empty listing, is never read again, and still counts in FoldersRead.
    auto [at, added] = m_folders.try_emplace(folder);
    Listing& listing = at->second;
    if (added) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string_view entryName = entry->d_name;
                if (IsMapExtension(Extension(entryName))) listing[CaseFreeKey(entryName)].emplace_back(entryName);
            }
            closedir(dir);
            // Sorting puts the spellings in byte order, whatever order readdir returned them in.
            for (auto& [key, names] : listing) std::sort(names.begin(), names.end());
        }
    }
    const auto found = listing.find(CaseFreeKey(name));
    return found == listing.end() ? std::vector<std::string>() : found->second;
}

std::string FolderListings::KnownResolution(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_resolutions.find(path);
    return found == m_resolutions.end() ? std::string() : found->second;
}

void FolderListings::KeepResolution(const std::string& path, const std::string& resolved) {
    std::lock_guard lock(m_mutex);
    // emplace leaves an existing entry alone, so the first resolution stored for a path is the one
    // kept.
    m_resolutions.emplace(path, resolved);
}

std::string FolderListings::Identity(const std::string& folder) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_identities.find(folder);
        if (found != m_identities.end()) return found->second;
    }
    // FolderIdentity runs outside the lock so other threads are not held up. When two threads
    // race, emplace keeps the first result and both return the stored one.
    std::string identity = FolderIdentity(folder);
    std::lock_guard lock(m_mutex);
    return m_identities.emplace(folder, std::move(identity)).first->second;
}

size_t FolderListings::FoldersRead() const {
    std::lock_guard lock(m_mutex);
    return m_folders.size();
}

}  // namespace helmert
