/*
 * Starts the test program again with CreateProcessW and a gtest filter for one test. It sets the
 * extra variables in this process so the child inherits them, and clears them once the child is
 * started. It then waits for the child and returns its exit code.
 */
#include "child_process.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

using helmert::ToWide;

int RunTestInChild(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment) {
    wchar_t program[MAX_PATH];
    // With a null module handle, GetModuleFileNameW gives the path of the running executable.
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The program path is quoted because it may contain spaces.
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + ToWide(testName) + L" --gtest_brief=1";
    // The child inherits the variables; they are taken away again after.
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(ToWide(name).c_str(), ToWide(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    // Setting a variable to null deletes it. This also deletes any value the variable held before
    // it was set above.
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(ToWide(name).c_str(), nullptr);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A crash returns its exception code as the exit status, since Windows has no separate signal
    // status.
    return static_cast<int>(status);
}
