#include "platform/user_folders.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/wide_text.h"

namespace helmert {

// %APPDATA%: the roaming application data folder of the user.
std::string ConfigurationFolder() {
    wchar_t folder[32768];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, 32768);
    if (length == 0 || length >= 32768) return {};
    return FromWide(std::wstring_view(folder, length));
}

std::string ExecutablePath(const char* argv0) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) break;
        if (length < path.size()) return FromWide(std::wstring_view(path.data(), length));
        path.resize(path.size() * 2);
    }
    std::error_code error;
    const std::u8string name = std::filesystem::absolute(ToWide(argv0), error).u8string();
    return std::string(name.begin(), name.end());
}

// Whether a file can be made there: the folder's access rules decide, which
// its attributes do not tell. The trial file is gone when its handle closes.
bool CanWriteIn(const std::string& folder) {
    const std::wstring trial =
        ToWide(folder) + L"\\.helmert-write-check-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
}

}  // namespace helmert
