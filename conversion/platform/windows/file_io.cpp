/*
 * Windows file paths, error texts, file status and input reading. Paths accept both separators.
 * Status is read through handles opened only for their attributes and shared with everyone, so
 * looking never gets in the way of another program. Identities join volume serial and file index,
 * so one file reached by two paths compares equal. InputFile keeps the handle it opens and polls a
 * pipe, calling back while it waits.
 */
#include "platform/file_io.h"

#include <windows.h>

#include "base/error.h"
#include "platform/windows/wide_text.h"

namespace helmert {

// Either separator counts; npos when the path has none.
size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    // Forward slashes are used only when the folder has them and no backslash: "out/sub" with
    // "a.txt" gives "out/sub/a.txt", and "C:\x" gives "C:\x\a.txt".
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    return folder + (slashes ? '/' : '\\') + name;
}

std::string ParentFolder(const std::string& path) {
    const size_t separator = LastSeparator(path);
    if (separator == std::string::npos) {
        // "C:name" is a name in the current folder of drive C.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    // The root of a drive or of the current drive keeps its separator.
    if (separator == 0) return path.substr(0, 1);
    // "C:\a" gives "C:\" rather than "C:", which would name the current folder of drive C;
    // "C:\a\b" gives "C:\a".
    if (separator == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, separator);
}

namespace {

bool FolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
    // Any failure to read the attributes counts as no folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t NanosecondsSince1970(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
    // FILETIME counts 100 ns ticks since 1601: the offset moves the start to 1970 and the product
    // turns ticks into nanoseconds; earlier times come out negative.
    return (static_cast<int64_t>(ticks) - kTicksFrom1601To1970) * 100;
}

std::string IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // The text is "serial:index", with both numbers in decimal.
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

// Opens `path` to look at it only, never in the way of another program.
HANDLE OpenToLook(const std::string& path, Links links) {
    // Backup semantics are needed for a handle to a folder; kOwn opens a link itself instead of
    // what it points to.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (links == Links::kOwn) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

FileStatus StatusOfHandle(HANDLE handle) {
    FileStatus file;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(handle);
    // A pipe has no disk information, so it is told apart before GetFileInformationByHandle.
    if (type == FILE_TYPE_PIPE) {
        file.kind = FileStatus::Kind::kPipe;
        return file;
    }
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        file.kind = FileStatus::Kind::kOther;
        return file;
    }
    // The reparse point is tested first, since a link to a folder carries the directory attribute
    // too.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        file.kind = FileStatus::Kind::kLink;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        file.kind = FileStatus::Kind::kFolder;
    } else {
        file.kind = FileStatus::Kind::kRegular;
        file.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    file.modifiedNanoseconds = NanosecondsSince1970(info.ftLastWriteTime);
    // The "file " prefix keeps these identities apart from the "path " ones of StatusOf's fallback
    // and the "folder " ones of FolderIdentity.
    file.identity = "file " + IdentityOf(info);
    return file;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

void ThrowIo(int error, const std::string& path) { throw Error(IoErrorMessage(error, path)); }

std::string IoErrorMessage(int error, const std::string& path) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        // A missing parent folder means the name itself cannot be right, so it reads as an invalid
        // name rather than a missing file.
        return FolderExists(ParentFolder(path)) ? "ファイルが見つかりません" : "不正なファイル名です";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
        return "不正なファイル名です";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "オープンしたファイルが多すぎます";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_SAME_DEVICE:
        return "ファイルへのアクセスが拒否されました";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return "ファイルは他のプログラムが使用中です";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "ディスクがいっぱいです";
    default:
        // Codes without a message of their own show their number.
        return "I/O エラー (" + std::to_string(error) + ")";
    }
}

std::string SystemErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW allocates the buffer itself, and LocalFree gives it back whether or not text
    // came out.
    std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    // The system's texts end in a full stop and a line break.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\x3002')) {
        wide.pop_back();
    }
    // A code the system has no text for, or text that trims to nothing, gives "error" and the
    // number.
    if (wide.empty()) return "error " + std::to_string(error);
    return FromWide(wide);
}

std::string FolderIdentity(const std::string& folder) {
    const HANDLE handle = OpenToLook(folder, Links::kFollow);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle follows links, so a link to a folder yields the identity of the folder it
    // reaches; anything not a folder yields empty.
    const bool folderFound = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    // The trailing "/" and the "folder " prefix keep the result distinct from a file identity of
    // the same numbers.
    return folderFound ? "folder " + IdentityOf(info) + "/" : std::string();
}

FileStatus StatusOf(const std::string& path, Links links) {
    const HANDLE handle = OpenToLook(path, links);
    if (handle != INVALID_HANDLE_VALUE) {
        FileStatus file = StatusOfHandle(handle);
        CloseHandle(handle);
        return file;
    }
    FileStatus missing;
    missing.error = static_cast<int>(GetLastError());
    // Only not-found codes mean kMissing; any other failure is kUnknown, and the error number is
    // kept either way.
    missing.kind = IsMissing(missing.error) ? FileStatus::Kind::kMissing : FileStatus::Kind::kUnknown;
    if (missing.kind == FileStatus::Kind::kUnknown) {
        // A file that cannot be opened even to look at (a system file in
        // use) still shows its attributes.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) {
            FileStatus file;
            file.kind = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileStatus::Kind::kFolder
                                                                         : FileStatus::Kind::kRegular;
            if (file.kind == FileStatus::Kind::kRegular) {
                file.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            }
            file.modifiedNanoseconds = NanosecondsSince1970(data.ftLastWriteTime);
            // Without a handle there is no file index, so the path stands in as identity: one file
            // under two names gives two identities here.
            file.identity = "path " + path;
            return file;
        }
    }
    return missing;
}

// Windows has no folders that every user may write and take files from
// others in: a link there was made by someone allowed to.
bool IsForeignLinkInOpenFolder(const std::string&) { return false; }

std::string ReadProblem(const std::string& path) {
    const HANDLE handle = CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Empty means the file can be opened for reading; otherwise the system's text for the failure.
    if (handle == INVALID_HANDLE_VALUE) return SystemErrorText(static_cast<int>(GetLastError()));
    CloseHandle(handle);
    return {};
}

struct InputFile::State {
    std::string path;
    // Called between polls while a pipe holds no data.
    std::function<void()> whileWaiting;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool pipe = false;
    FileStatus status;
};

InputFile::InputFile(const std::string& path, std::function<void()> whileWaiting)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    s.whileWaiting = std::move(whileWaiting);
    const std::wstring wide = ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A folder is refused up front with access denied.
        ThrowIo(ERROR_ACCESS_DENIED, path);
    }
    // Others may read it and rename it, as a commit of this program does;
    // nobody may write it while it is read.
    s.handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Without FILE_SHARE_WRITE this open fails while another handle has the file open for writing,
    // and later opens for writing fail while it is held.
    if (s.handle == INVALID_HANDLE_VALUE) ThrowIo(static_cast<int>(GetLastError()), path);
    // Status comes from the open handle, so it describes the file actually read even if the path
    // changes later.
    s.status = StatusOfHandle(s.handle);
    s.pipe = s.status.kind == FileStatus::Kind::kPipe;
}

InputFile::~InputFile() {
    if (m_state->handle != INVALID_HANDLE_VALUE) CloseHandle(m_state->handle);
}

const FileStatus& InputFile::Status() const { return m_state->status; }

size_t InputFile::Read(char* buffer, size_t size) {
    State& s = *m_state;
    // ReadFile takes a DWORD count: asking for 3 GiB reads at most 1 GiB in this call, and the
    // caller reads again for the rest.
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    while (s.pipe) {
        // A pipe is read only when it holds data, so that a stop is heard
        // while its writer is silent.
        DWORD available = 0;
        if (!PeekNamedPipe(s.handle, nullptr, 0, nullptr, &available, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has gone is at its end: reading returns 0.
            if (error == ERROR_BROKEN_PIPE) return 0;
            ThrowIo(static_cast<int>(error), s.path);
        }
        if (available > 0) break;
        if (s.whileWaiting) s.whileWaiting();
        // The callback runs once per 100 ms poll, so it can check for a stop while no data comes.
        Sleep(100);
    }
    DWORD count = 0;
    if (ReadFile(s.handle, buffer, chunk, &count, nullptr)) return count;
    const DWORD error = GetLastError();
    // Both a closed pipe and the end of a file count as the end, giving 0; other failures throw
    // with the path.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    ThrowIo(static_cast<int>(error), s.path);
}

}  // namespace helmert
