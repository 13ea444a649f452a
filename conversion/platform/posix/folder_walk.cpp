/*
 * Lists a folder as names with kinds, sorted by name, and makes chains of folders. ReadFolder
 * trusts the listing's type where it says folder or a plain kind, and looks a name up only when
 * the type is a link or unknown, so that a link to a folder and a link loop are told apart from
 * other entries.
 */
#include "platform/folder_walk.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/file_io.h"

namespace helmert {
namespace {

// The kind of an entry the folder's listing did not tell.
EntryKind KindByStatus(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return EntryKind::kOther;
    if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
    // A file, pipe or device is kOther; a link is then followed with stat, where ELOOP marks a
    // cycle.
    if (!S_ISLNK(status.st_mode)) return EntryKind::kOther;
    if (stat(path.c_str(), &status) != 0) return errno == ELOOP ? EntryKind::kLinkLoop : EntryKind::kOther;
    return S_ISDIR(status.st_mode) ? EntryKind::kLinkToFolder : EntryKind::kOther;
}

}  // namespace

std::vector<FolderEntry> ReadFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) ThrowIo(errno, folder);
    std::vector<FolderEntry> entries;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // readdir gives null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        EntryKind kind = EntryKind::kOther;
        if (entry->d_type == DT_DIR) {
            kind = EntryKind::kFolder;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            kind = KindByStatus(prefix + name);
        }
        entries.push_back({name, kind});
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) ThrowIo(error, folder);
    // The system gives entries in no set order; sorting by bytes makes the result the same on
    // every file system.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void MakeFolders(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
    const std::string parent = ParentFolder(folder);
    // Parents first: "a/b/c" makes "a", then "a/b", then "a/b/c", skipping any that is already a
    // folder.
    if (parent != folder && parent != "." && parent != "/") MakeFolders(parent);
    if (mkdir(folder.c_str(), 0777) == 0) return;
    const int error = errno;
    // Another map may make the same folder at the same time.
    if (error == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
    // A non-folder in the way is reported as ENOTDIR, so the message calls it a bad name.
    ThrowIo(error == EEXIST ? ENOTDIR : error, folder);
}

}  // namespace helmert
