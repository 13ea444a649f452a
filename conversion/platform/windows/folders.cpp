// Folders on Windows. A file of this program is known to be held by a live
// run by its open handle: a run keeps its files open while it works, so an
// attempt to open one for this process alone fails until that run has gone.
#include "platform/folders.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/file_io.h"
#include "platform/windows/wide_text.h"

namespace helmert {
namespace {

// A name and the separator to put after it.
std::wstring FolderPrefix(const std::string& folder) {
    std::wstring wide = ToWide(folder);
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
    return wide;
}

uint64_t NextRandom() {
    // Distinct between processes and calls; CREATE_NEW settles any clash.
    static std::atomic<uint64_t> counter{0};
    LARGE_INTEGER time{};
    QueryPerformanceCounter(&time);
    uint64_t x = static_cast<uint64_t>(time.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A file or a folder may be held briefly by an indexer or a virus scanner:
// a rename or a removal that meets one is tried again for a moment.
template <typename Step>
int WithRetries(Step step) {
    for (int attempt = 0;; ++attempt) {
        if (step()) return 0;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            attempt == 10) {
            return static_cast<int>(error);
        }
        Sleep(50);
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW((FolderPrefix(folder) + L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(FromWide(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t random = NextRandom();
    std::string name = folder;
    if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
    name += ".helmert-";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[random % (sizeof kLetters - 1)];
        random /= sizeof kLetters - 1;
    }
    return name;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    const std::wstring source = ToWide(from), target = ToWide(to);
    return WithRetries([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
}

int RenameReplacing(const std::string& from, const std::string& to) {
    const std::wstring source = ToWide(from), target = ToWide(to);
    return WithRetries([&] {
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

int RemoveFile(const std::string& path) {
    const std::wstring wide = ToWide(path);
    return WithRetries([&] { return DeleteFileW(wide.c_str()) != 0; });
}

bool IsAbandoned(const std::string& path) {
    // Shared with nobody: refused while the run that made it holds it.
    const HANDLE handle = CreateFileW(ToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    CloseHandle(handle);
    return regular;
}

struct JournalFile::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
};

JournalFile::JournalFile(const std::string& path, const std::string& bytes) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // Others may read it and remove its name, but only once this run has
    // gone may they have it to themselves (IsAbandoned).
    s.handle = CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (s.handle == INVALID_HANDLE_VALUE) {
        s.error = static_cast<int>(GetLastError());
        return;
    }
    DWORD written = 0;
    if (!WriteFile(s.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        s.error = static_cast<int>(GetLastError());
    } else if (written != bytes.size()) {
        s.error = ERROR_DISK_FULL;
    } else if (!FlushFileBuffers(s.handle)) {
        s.error = static_cast<int>(GetLastError());
    }
}

JournalFile::~JournalFile() {
    if (m_state->handle != INVALID_HANDLE_VALUE) CloseHandle(m_state->handle);
}

int JournalFile::Error() const { return m_state->error; }

// The renames of this program are written through (MOVEFILE_WRITE_THROUGH):
// they are on the disk when they return.
int SyncFolder(const std::string&) { return 0; }

// The lock is a byte of a hidden file in the folder, which goes when the last
// run that holds it closes it; a run that finds it going tries again.
struct FolderLock::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

FolderLock::FolderLock(const std::string& folder) : m_state(std::make_unique<State>()) {
    const std::wstring path = FolderPrefix(folder) + L".helmert-lock";
    for (int attempt = 0; attempt < 500; ++attempt) {
        m_state->handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (m_state->handle != INVALID_HANDLE_VALUE) break;
        // Refused while the last holder's close removes it.
        if (GetLastError() != ERROR_ACCESS_DENIED) return;
        Sleep(10);
    }
    if (m_state->handle == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    if (!LockFileEx(m_state->handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(m_state->handle);
        m_state->handle = INVALID_HANDLE_VALUE;
    }
}

FolderLock::~FolderLock() {
    if (m_state->handle != INVALID_HANDLE_VALUE) CloseHandle(m_state->handle);
}

bool FolderLock::Held() const { return m_state->handle != INVALID_HANDLE_VALUE; }

struct FileHold::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
};

FileHold::FileHold(const std::string& path) : m_state(std::make_unique<State>()) {
    // No access asked: the hold is in nobody's way, renames of the file
    // included.
    m_state->handle = CreateFileW(ToWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (m_state->handle == INVALID_HANDLE_VALUE) m_state->error = static_cast<int>(GetLastError());
}

FileHold::~FileHold() {
    if (m_state && m_state->handle != INVALID_HANDLE_VALUE) CloseHandle(m_state->handle);
}

FileHold::FileHold(FileHold&&) noexcept = default;

bool FileHold::Missing() const { return m_state->error == ERROR_FILE_NOT_FOUND; }

int FileHold::Error() const { return m_state->error; }

}  // namespace helmert
