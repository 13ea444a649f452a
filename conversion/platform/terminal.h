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

}  // namespace helmert
