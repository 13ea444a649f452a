#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "base/error.h"

namespace helmert {

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

bool FolderExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void ThrowIo(int error, const std::string& path) { throw Error(IoErrorMessage(error, path)); }

std::string IoErrorMessage(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return FolderExists(ParentFolder(path)) ? "ファイルが見つかりません" : "不正なファイル名です";
    case ENOTDIR:
    case ENAMETOOLONG:
        return "不正なファイル名です";
    case EMFILE:
    case ENFILE:
        return "オープンしたファイルが多すぎます";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return "ファイルへのアクセスが拒否されました";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "ディスクがいっぱいです";
    default:
        return "I/O エラー (" + std::to_string(error) + ")";
    }
}

std::string FolderIdentity(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    return "folder " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "/";
}

InputFile::InputFile(const std::string& path, std::function<void()> whileWaiting)
    : m_path(path), m_whileWaiting(std::move(whileWaiting)) {
    // Opening a pipe waits for a writer, without a way to stop; a pipe
    // opened without waiting waits in Read instead, where a stop is heard.
    // Reads of a regular file never wait, whatever the flag.
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) ThrowIo(errno, path);
    if (fstat(m_fd, &m_status) != 0) {
        const int error = errno;
        close(m_fd);
        m_fd = -1;
        ThrowIo(error, path);
    }
    if (S_ISDIR(m_status.st_mode)) {
        close(m_fd);
        m_fd = -1;
        ThrowIo(EISDIR, path);
    }
    m_pipe = S_ISFIFO(m_status.st_mode);
    if (!m_pipe && !S_ISREG(m_status.st_mode)) fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    // A large map is read once from start to end: the kernel may read
    // further ahead (a small one is read whole at once anyway).
    if (S_ISREG(m_status.st_mode) && m_status.st_size > (off_t{1} << 22))
        posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    if (m_fd >= 0) close(m_fd);
}

size_t InputFile::Read(char* buffer, size_t size) {
    for (;;) {
        if (m_pipe) {
            // Until a writer has come, a pipe reads as ended; poll tells
            // data and a writer that has gone apart from no writer yet.
            pollfd ready{m_fd, POLLIN, 0};
            const int count = poll(&ready, 1, 100);
            if (count < 0 && errno != EINTR) ThrowIo(errno, m_path);
            if (count <= 0) {
                if (m_whileWaiting) m_whileWaiting();
                continue;
            }
        }
        const ssize_t count = read(m_fd, buffer, size);
        if (count >= 0) return static_cast<size_t>(count);
        if (errno != EINTR && !(m_pipe && errno == EAGAIN)) ThrowIo(errno, m_path);
    }
}

}  // namespace helmert
