/*
 * Lists a folder's entries sorted by name, telling folders, links to folders and link loops from
 * other entries, and makes a folder with every missing parent above it. Both throw Error through
 * ThrowIo with the path.
 */
#include "platform/folder_walk.h"

#include <windows.h>

#include <algorithm>

#include "platform/file_io.h"
#include "platform/windows/wide_text.h"

namespace helmert {
namespace {

// What a link or junction to a folder leads to.
EntryKind KindOfLink(const std::wstring& path) {
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the open follows the link to its target.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A loop of links cannot be resolved; a broken link, or one whose target cannot be opened,
        // is kOther.
        return GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? EntryKind::kLinkLoop : EntryKind::kOther;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    return folder ? EntryKind::kLinkToFolder : EntryKind::kOther;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::vector<FolderEntry> ReadFolder(const std::string& folder) {
    std::wstring prefix = ToWide(folder);
    // A separator is added so that "*" matches inside the folder, not names beside it.
    if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE find =
        FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A file named as a folder is no folder.
        ThrowIo(error == ERROR_FILE_NOT_FOUND && !IsFolder(folder) ? ERROR_DIRECTORY : static_cast<int>(error), folder);
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        EntryKind kind = EntryKind::kOther;
        // A reparse point that is not a folder stays kOther, like a plain file.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) kind = KindOfLink(prefix + name);
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            kind = EntryKind::kFolder;
        }
        entries.push_back({FromWide(name), kind});
    } while (FindNextFileW(find, &found));
    const DWORD error = GetLastError();
    FindClose(find);
    // The walk ends when FindNextFileW fails, and only ERROR_NO_MORE_FILES is a normal end.
    if (error != ERROR_NO_MORE_FILES) ThrowIo(static_cast<int>(error), folder);
    // Sorting by bytes gives one order whatever order the file system returns.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void MakeFolders(const std::string& folder) {
    if (IsFolder(folder)) return;
    const std::string parent = ParentFolder(folder);
    // Parents are made first. Recursion stops at "." or where ParentFolder gives back the path
    // itself, as for "C:\" or "\".
    if (parent != folder && parent != ".") MakeFolders(parent);
    if (CreateDirectoryW(ToWide(folder).c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    // Another map may make the same folder at the same time.
    if (error == ERROR_ALREADY_EXISTS && IsFolder(folder)) return;
    // A name already taken by something that is not a folder is reported as not a folder.
    ThrowIo(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : static_cast<int>(error), folder);
}

}  // namespace helmert
