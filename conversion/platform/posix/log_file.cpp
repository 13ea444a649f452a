/*
 * POSIX LogFile: refuses a foreign link before opening, opens for appending without blocking, and
 * keeps the descriptor only for a regular file. O_APPEND starts each write at the current end, so
 * runs sharing the file add after one another.
 */
#include "platform/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace helmert {

struct LogFile::State {
    int fd = -1;
    Refusal refusal = Refusal::kNone;
    int error = 0;
};

LogFile::LogFile(const std::string& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    if (IsForeignLinkInOpenFolder(path)) {
        s.refusal = Refusal::kForeignLink;
        return;
    }
    // Without waiting: a pipe without a reader fails here, one with a reader
    // is refused below.
    s.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (s.fd < 0) {
        s.error = errno;
        // ENXIO is what opening a pipe with no reader for writing without blocking gives, so it is
        // reported as not regular.
        s.refusal = s.error == ENXIO ? Refusal::kNotRegular : Refusal::kSystemError;
        return;
    }
    struct stat status {};
    const bool looked = fstat(s.fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        // A file that opened but is not regular leaves Error() 0; only a failed fstat keeps an
        // errno.
        s.error = looked ? 0 : errno;
        s.refusal = looked ? Refusal::kNotRegular : Refusal::kSystemError;
        close(s.fd);
        s.fd = -1;
    }
}

LogFile::~LogFile() {
    if (m_state->fd >= 0) close(m_state->fd);
}

LogFile::Refusal LogFile::Refused() const { return m_state->refusal; }

int LogFile::Error() const { return m_state->error; }

bool LogFile::Append(std::string_view text) {
    State& s = *m_state;
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t count = write(s.fd, data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write of no bytes is counted as a full disk.
            s.error = count < 0 ? errno : ENOSPC;
            return false;
        }
        data += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

bool LogFile::Close() {
    State& s = *m_state;
    if (s.fd < 0) return true;
    const int result = close(s.fd);
    s.fd = -1;
    // On Linux the descriptor is closed even when close gives EINTR, so it is not retried.
    if (result == 0 || errno == EINTR) return true;
    s.error = errno;
    return false;
}

}  // namespace helmert
