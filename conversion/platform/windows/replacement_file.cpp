// The replacement file on Windows: every new file has a name from the start
// (Windows has no file without one), a TemporaryName beside the target made
// with CREATE_NEW, held open until the object goes so that a later run can
// tell it from the file of a dead run (IsAbandoned).
#include "platform/replacement_file.h"

#include <windows.h>

#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/windows/wide_text.h"

namespace helmert {

// Every file has a name here already.
void SetNamedTemporaryFilesOnly(bool) {}

struct ReplacementFile::State {
    std::string path;
    std::string temporaryPath;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool committed = false;
    bool synced = false;
};

namespace {

// Why the file `path` could not be replaced now, or 0: a folder, a read-only
// file, or a file another program has open without letting others rename it
// (a map open in an editor).
int ReplacementProblem(const std::string& path) {
    const std::wstring wide = ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    const HANDLE handle = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    if (const int problem = ReplacementProblem(path)) ThrowIo(problem, path);

    const std::string folder = ParentFolder(path);
    // Made while the folder is locked, so that a run cleaning up after a dead
    // one never takes it for a file of that run. Others may read it and
    // rename it (the commit renames it by its name), never write it.
    const FolderLock lock(folder);
    for (int attempt = 0;; ++attempt) {
        const std::string name = TemporaryName(folder);
        s.handle = CreateFileW(ToWide(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle != INVALID_HANDLE_VALUE) {
            s.temporaryPath = name;
            break;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
            ThrowIo(static_cast<int>(error), path);
        }
    }
}

ReplacementFile::~ReplacementFile() { Discard(); }

const std::string& ReplacementFile::Path() const { return m_state->path; }

void ReplacementFile::Discard() {
    State& s = *m_state;
    if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    if (!s.committed && !s.temporaryPath.empty()) RemoveFile(s.temporaryPath);
}

void ReplacementFile::Write(const char* data, size_t size) {
    State& s = *m_state;
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(s.handle, data, chunk, &written, nullptr)) ThrowIo(static_cast<int>(GetLastError()), s.path);
        if (written == 0) ThrowIo(ERROR_DISK_FULL, s.path);
        data += written;
        size -= written;
    }
}

void ReplacementFile::Close() {
    State& s = *m_state;
    if (s.handle == INVALID_HANDLE_VALUE || s.synced) return;
    if (!FlushFileBuffers(s.handle)) ThrowIo(static_cast<int>(GetLastError()), s.path);
    s.synced = true;
}

int ReplacementFile::GiveName() { return 0; }

const std::string& ReplacementFile::TemporaryPath() const { return m_state->temporaryPath; }

// In place, the file has no temporary name left to guard, and a rollback
// must be able to put the old file back over it: it is closed.
void ReplacementFile::Placed() {
    State& s = *m_state;
    s.committed = true;
    if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
}

void ReplacementFile::Commit() {
    Close();
    State& s = *m_state;
    if (const int error = RenameReplacing(s.temporaryPath, s.path)) ThrowIo(error, s.path);
    Placed();
}

}  // namespace helmert
