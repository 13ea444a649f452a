/*
 * Finds the spelling of a map file whose extension differs only in case, and builds names that are
 * the same for every spelling of one file. FolderListings caches, under one mutex, each folder's
 * map files grouped by name with a lower-case extension, along with each path's resolution, each
 * folder's identity and each folder's resolved path. ResolveExtensionCase tries the path, then its
 * extension in capitals, then the folder's listing, and keeps the answer. CaseFreeName joins the
 * folder's identity, or its resolved path when it has none, to the name with a lower-case
 * extension.
 */
#include "files/folder_listing.h"

#include <algorithm>
#include <filesystem>

#include "base/utf8_path.h"
#include "files/file_names.h"
#include "platform/file_io.h"
#include "platform/folders.h"

namespace helmert {
namespace {

// `name` with its extension in lower case.
std::string CaseFreeKey(std::string_view name) {
    std::string key(name);
    // Only the extension is lowered: "Town.MIF" gives "Town.mif".
    for (size_t i = key.size() - Extension(name).size(); i < key.size(); ++i) {
        if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
    }
    return key;
}

}  // namespace

std::vector<std::string> FolderListings::Spellings(const std::string& folder, std::string_view name) {
    std::lock_guard lock(m_mutex);
    // The folder is read only when its listing was just added, so each folder is read once, while
    // the lock is held.
    auto [at, added] = m_folders.try_emplace(folder);
    Listing& listing = at->second;
    if (added) {
        for (const std::string& entryName : FolderEntries(folder)) {
            if (IsMapExtension(Extension(entryName))) listing[CaseFreeKey(entryName)].push_back(entryName);
        }
        // Sorted so that front() picks the same spelling every time.
        for (auto& [key, names] : listing) std::sort(names.begin(), names.end());
    }
    const auto found = listing.find(CaseFreeKey(name));
    // Returned as a copy, because the caller uses it after the lock is released.
    return found == listing.end() ? std::vector<std::string>() : found->second;
}

std::string FolderListings::KnownResolution(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_resolutions.find(path);
    // An empty result means the path has not been resolved yet.
    return found == m_resolutions.end() ? std::string() : found->second;
}

void FolderListings::KeepResolution(const std::string& path, const std::string& resolved) {
    std::lock_guard lock(m_mutex);
    // emplace keeps the first resolution if two threads race.
    m_resolutions.emplace(path, resolved);
}

std::string FolderListings::Identity(const std::string& folder) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_identities.find(folder);
        if (found != m_identities.end()) return found->second;
    }
    // Computed outside the lock so that a slow call does not hold up others; if two threads both
    // compute it, the first stored value is returned to both.
    std::string identity = FolderIdentity(folder);
    std::lock_guard lock(m_mutex);
    return m_identities.emplace(folder, std::move(identity)).first->second;
}

namespace {

std::string ResolvedPathOf(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(Utf8Path(folder), error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    // When canonicalising fails, the absolute path is kept.
    if (!error) path = resolved;
    return Utf8Name(path);
}

}  // namespace

std::string FolderListings::ResolvedPath(const std::string& folder) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_resolvedPaths.find(folder);
        if (found != m_resolvedPaths.end()) return found->second;
    }
    std::string resolved = ResolvedPathOf(folder);
    std::lock_guard lock(m_mutex);
    return m_resolvedPaths.emplace(folder, std::move(resolved)).first->second;
}

size_t FolderListings::FoldersRead() const {
    std::lock_guard lock(m_mutex);
    return m_folders.size();
}

namespace {

// True unless `path` is certainly missing: a file that cannot be looked at is
// left for the open to report.
bool MayExist(const std::string& path) {
    return StatusOf(path, Links::kOwn).kind != FileStatus::Kind::kMissing;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string ResolveUncached(const std::string& path, FolderListings& listings) {
    // An existing path, or one that cannot be checked, is taken as it is without reading the
    // folder.
    if (MayExist(path)) return path;
    const std::string_view extension = Extension(path);
    const std::string upper = ReplaceExtension(path, UpperCase(std::string(extension)));
    // The capital extension costs one status check, which is tried before listing the whole
    // folder.
    if (upper != path && MayExist(upper)) return upper;
    const size_t separator = LastSeparator(path);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::vector<std::string> spellings = listings.Spellings(ParentFolder(path), name);
    if (spellings.empty()) return path;
    // Several spellings: take one the same way every time.
    const std::string lower = ReplaceExtension(name, LowerCase(std::string(extension)));
    const auto lowerAt = std::find(spellings.begin(), spellings.end(), lower);
    // The lower-case extension is preferred: of "town.MiF" and "town.mif", "town.mif" is taken;
    // otherwise the first in byte order.
    return path.substr(0, path.size() - name.size()) + (lowerAt != spellings.end() ? *lowerAt : spellings.front());
}

}  // namespace

std::string ResolveExtensionCase(const std::string& path, FolderListings& listings) {
    std::string known = listings.KnownResolution(path);
    if (!known.empty()) return known;
    std::string resolved = ResolveUncached(path, listings);
    // A path found nowhere is kept as itself, so later calls return it without looking again.
    listings.KeepResolution(path, resolved);
    return resolved;
}

std::string CaseFreeName(const std::string& path, FolderListings* listings) {
    const size_t separator = LastSeparator(path);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t extensionLength = Extension(name).size();
    // Only the extension is lowered: "Town.MIF" gives the key "Town.mif".
    const std::string key = name.substr(0, name.size() - extensionLength) + LowerCase(name.substr(name.size() - extensionLength));
    // An existing folder is known by what it is, in one call; the resolved
    // path is the key of a folder that does not exist (yet).
    const std::string folderPath = ParentFolder(path);
    const std::string identity = listings ? listings->Identity(folderPath) : FolderIdentity(folderPath);
    if (!identity.empty()) return identity + key;
    const std::filesystem::path folder = Utf8Path(listings ? listings->ResolvedPath(folderPath) : ResolvedPathOf(folderPath));
    return Utf8Name(folder / Utf8Path(key));
}

}  // namespace helmert
