/*
 * Answers questions about the standard output and error streams through their POSIX descriptors,
 * and writes to standard error with write(2) itself rather than through stdio.
 */
#include "platform/terminal.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace helmert {
namespace {

// Any stream other than kOutput maps to standard error.
int Descriptor(StandardStream stream) { return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(StandardStream stream) {
    winsize size{};
    // A reported width of 0 is treated like a failed query and gives the default.
    if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void WriteStandardError(std::string_view text) {
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t count = write(STDERR_FILENO, data, size);
        // A write cut short by a signal is tried again; a partial write moves on to the rest.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        data += count;
        size -= static_cast<size_t>(count);
    }
}

void ShowUtf8InConsole() {}

}  // namespace helmert
