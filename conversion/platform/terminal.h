#pragma once

#include <string_view>

namespace helmert {

// The standard output and error streams of a command-line program.
enum class StandardStream { kOutput, kError };

// True when `stream` is a terminal (a console on Windows).
bool IsTerminal(StandardStream stream);

// The width of the terminal on `stream` in columns, or 80 when it does not
// tell.
int TerminalColumns(StandardStream stream);

// Writes `text` whole to the standard error stream at once, below any
// buffering of the C library, so that lines from several threads keep their
// order with a progress line. A failure is ignored: there is nowhere left to
// report it.
void WriteStandardError(std::string_view text);

// Makes a console show the program's UTF-8 output as characters while the
// program runs, and gives the console its own code page back at exit. Nothing
// to do where terminals take the bytes as the locale says (POSIX).
void ShowUtf8InConsole();

}  // namespace helmert
