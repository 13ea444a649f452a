/*
 * Writes a new file under a hidden temporary name in the target's folder, so that the final rename
 * replaces the target in one step. Write, Sync and Close act on the open descriptor, and Commit
 * closes it and then renames it onto the target. The destructor closes the descriptor if it is
 * still open and deletes the temporary file unless Commit succeeded.
 */
#include "output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"

namespace helmert {
namespace {

mode_t CreationMode() {
    // The umask can only be read by setting it; do it once, before any
    // threads of ours write files.
    static const mode_t mask = [] {
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    // With a umask of 022 this gives 0644, the mode a plain open would give. fchmod then replaces
    // the mode that mkostemp chose.
    return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path) : m_path(path) {
    const std::string folder = ParentFolder(path);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For example, "out.txt" gives ".out.txt.XXXXXX" and "a/b" gives "a/.b.XXXXXX".
    std::string pattern = (folder == "." && slash == std::string::npos ? std::string() : folder + "/") + "." +
                          name + ".XXXXXX";
    // An output path that names a folder fails as such, not as a clash of
    // the temporary name.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) ThrowIo(EISDIR, path);
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) ThrowIo(errno, path);
    m_temporaryPath = pattern;
    fchmod(m_fd, CreationMode());
}

ReplacementFile::~ReplacementFile() {
    if (m_fd >= 0) close(m_fd);
    if (!m_committed && !m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
}

void ReplacementFile::Write(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t count = write(m_fd, data, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            ThrowIo(errno, m_path);
        }
        // A write that accepts no bytes is reported as a full disk, so the loop cannot spin
        // forever.
        if (count == 0) ThrowIo(ENOSPC, m_path);
        data += count;
        size -= static_cast<size_t>(count);
    }
}

void ReplacementFile::Sync() {
    if (m_fd >= 0 && fsync(m_fd) != 0 && errno != EINVAL) ThrowIo(errno, m_path);
}

void ReplacementFile::Close() {
    if (m_fd < 0) return;
    const int result = close(m_fd);
    m_fd = -1;
    // The descriptor is cleared first, so a failed close is never retried.
    if (result != 0 && errno != EINTR) ThrowIo(errno, m_path);
}

void ReplacementFile::Commit() {
    Close();
    if (rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) ThrowIo(errno, m_path);
    m_committed = true;
}

}  // namespace helmert
