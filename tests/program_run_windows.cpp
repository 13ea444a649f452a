/*
 * Builds a quoted wide command line from UTF-8 arguments, opens inheritable handles to the output
 * files and to NUL as input, and starts the program with them through CreateProcessW; RunProgram
 * then waits and returns the exit code. Extra variables are set in this process just before the
 * start so the child inherits them, and removed right after.
 */
#include "program_start_windows.h"

namespace {

// Each UTF-8 byte gives at most one UTF-16 unit, so a buffer as long as the input is enough; it is
// cut to the count MultiByteToWideChar returns, which is 0 on failure.
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

// One word of a command line as the C runtime splits it again: in quotes,
// with the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& word) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1 so the runtime reads n backslashes and a
        // literal quote: a\" gives a\\\" inside the quotes. Elsewhere backslashes are literal and
        // stay as they are.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE OpenForWriting(const std::filesystem::path& file) {
    // bInheritHandle TRUE lets the child take the handle; CREATE_ALWAYS empties a file that
    // exists.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

PROCESS_INFORMATION StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& folder, const std::filesystem::path& stdoutFile,
                                 const std::filesystem::path& stderrFile,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 DWORD creationFlags) {
    std::wstring command = Quoted(program.wstring());
    for (const std::string& argument : arguments) command += L" " + Quoted(Wide(argument));
    HANDLE out = OpenForWriting(stdoutFile);
    HANDLE err = OpenForWriting(stderrFile);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                            nullptr);
    // The child inherits the variables; they are taken away again after.
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW is not called when either output file failed to open.
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                                        creationFlags, nullptr, folder.wstring().c_str(), &startup, &process);
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
    // Closed whether or not the start succeeded; a started child holds its own inherited copies.
    for (HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    // Zeroed on failure so callers can test hProcess for null.
    if (!started) process = PROCESS_INFORMATION{};
    return process;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const std::filesystem::path& stdoutFile,
               const std::filesystem::path& stderrFile,
               const std::vector<std::pair<std::string, std::string>>& environment) {
    const PROCESS_INFORMATION process = StartProgram(program, arguments, folder, stdoutFile, stderrFile, environment, 0);
    if (!process.hProcess) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A DWORD exit code above INT_MAX comes back negative after the cast.
    return static_cast<int>(status);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }
