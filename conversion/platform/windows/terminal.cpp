/*
 * Works with the standard output and error handles: whether each is a console, how wide its window
 * is, and how text reaches standard error. A console is sent UTF-16 through WriteConsoleW with
 * virtual terminal processing turned on, while a file or pipe gets the raw bytes.
 * ShowUtf8InConsole switches the console's output code page to UTF-8 once and restores the earlier
 * page when the program exits.
 */
#include "platform/terminal.h"

#include <windows.h>

#include <cstdlib>

#include "platform/windows/wide_text.h"

namespace helmert {
namespace {

HANDLE Handle(StandardStream stream) {
    return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StandardStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The width counts both edge columns: Left 0 and Right 79 give 80; a handle that is not a
    // console, or a window one column wide, falls back to 80.
    if (GetConsoleScreenBufferInfo(Handle(stream), &info) && info.srWindow.Right > info.srWindow.Left) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 80;
}

void WriteStandardError(std::string_view text) {
    const HANDLE handle = Handle(StandardStream::kError);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows the text as characters, whatever its code page, and
        // takes the progress line's control sequences.
        if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
        const std::wstring wide = ToWide(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        DWORD written = 0;
        // A failed write, or one that takes no bytes, drops the rest of the text without reporting
        // it.
        if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage() {
    if (g_consoleCodePage != 0) SetConsoleOutputCP(g_consoleCodePage);
}

}  // namespace

void ShowUtf8InConsole() {
    // A code page of 0 means the query failed; the earlier page is saved only on the first switch,
    // so a second call neither overwrites it nor registers the restore twice.
    if (const UINT codePage = GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8 && g_consoleCodePage == 0) {
        g_consoleCodePage = codePage;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsoleCodePage);
    }
}

}  // namespace helmert
