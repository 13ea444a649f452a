/*
 * Opens a log for appending through the Win32 file API and keeps the handle, the refusal reason
 * and the last system error code in a State held by pointer. The constructor never throws: a
 * failed open or a target that is not a regular disk file is only recorded, and callers read
 * Refused() and Error() afterwards. Append and Close report failure by returning false and storing
 * the error code.
 */
#include "platform/log_file.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace helmert {

struct LogFile::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Refusal refusal = Refusal::kNone;
    int error = 0;
};

LogFile::LogFile(const std::string& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // Appending only: every write goes to the end, also with other runs
    // appending to the same log.
    s.handle = CreateFileW(ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.handle == INVALID_HANDLE_VALUE) {
        s.error = static_cast<int>(GetLastError());
        s.refusal = Refusal::kSystemError;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe, device or folder opened by that name is refused, and its handle is closed and reset
    // so that the destructor and Close skip it.
    if (GetFileType(s.handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(s.handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        s.refusal = Refusal::kNotRegular;
        CloseHandle(s.handle);
        s.handle = INVALID_HANDLE_VALUE;
    }
}

LogFile::~LogFile() {
    if (m_state->handle != INVALID_HANDLE_VALUE) CloseHandle(m_state->handle);
}

LogFile::Refusal LogFile::Refused() const { return m_state->refusal; }

int LogFile::Error() const { return m_state->error; }

bool LogFile::Append(std::string_view text) {
    State& s = *m_state;
    DWORD written = 0;
    if (!WriteFile(s.handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        s.error = static_cast<int>(GetLastError());
        return false;
    }
    // A write that reports success but stores fewer bytes than asked is counted as a full disk.
    if (written != text.size()) {
        s.error = ERROR_DISK_FULL;
        return false;
    }
    return true;
}

bool LogFile::Close() {
    State& s = *m_state;
    // Closing twice, or after a refused open, succeeds without a system call.
    if (s.handle == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(s.handle) != 0;
    s.handle = INVALID_HANDLE_VALUE;
    if (!closed) s.error = static_cast<int>(GetLastError());
    return closed;
}

}  // namespace helmert
