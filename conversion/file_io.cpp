/*
 * Wraps POSIX file calls for reading maps. It turns errno values into user messages and finds a
 * file whose extension differs only in case. InputFile opens a named pipe without blocking, so the
 * wait for a writer happens in Read, which polls in 100 ms steps and calls the waiting callback
 * between them. Failures throw Error with the message from IoErrorMessage.
 */
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "error.h"

namespace helmert {

// The text before the last '/': "maps/town.mif" gives "maps", "town.mif" gives "." and "/town.mif"
// gives "/".
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// stat follows links, so a link to a folder counts as a folder.
bool FolderExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void ThrowIo(int error, const std::string& path) { throw Error(IoErrorMessage(error, path)); }

std::string IoErrorMessage(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        // A missing file in an existing folder is reported as not found; when the folder itself is
        // missing, the name is reported as invalid.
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

std::string ResolveExtensionCase(const std::string& path) {
    struct stat status {};
    // Any failure other than ENOENT leaves the path unchanged, for the open to report.
    if (lstat(path.c_str(), &status) == 0 || errno != ENOENT) return path;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return path;
    const std::string folder = ParentFolder(path);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return path;
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        const char* candidate = entry->d_name;
        // A match has the same length, the same bytes before the dot, and an extension that is
        // equal up to ASCII case.
        if (std::strlen(candidate) == name.size() && std::strncmp(candidate, name.c_str(), dot) == 0 &&
            strcasecmp(candidate + dot, name.c_str() + dot) == 0) {
            matches.emplace_back(candidate);
        }
    }
    closedir(dir);
    if (matches.empty()) return path;
    // Several spellings: take one the same way every time.
    std::sort(matches.begin(), matches.end());
    return path.substr(0, path.size() - name.size()) + matches.front();
}

InputFile::InputFile(const std::string& path, std::function<void()> whileWaiting)
    : m_path(path), m_whileWaiting(std::move(whileWaiting)) {
    // Opening a pipe waits for a writer, without a way to stop; a pipe
    // opened without waiting waits in Read instead, where a stop is heard.
    struct stat before {};
    const bool pipe = stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0));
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
    // If the path turned into something other than a pipe between stat and open, blocking reads
    // are restored.
    m_pipe = pipe && S_ISFIFO(m_status.st_mode);
    if (pipe && !m_pipe) fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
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
            // Waits at most 100 ms, so the callback gets a turn while nothing arrives; a timeout
            // or EINTR calls it and loops back.
            const int count = poll(&ready, 1, 100);
            if (count < 0 && errno != EINTR) ThrowIo(errno, m_path);
            if (count <= 0) {
                if (m_whileWaiting) m_whileWaiting();
                continue;
            }
        }
        const ssize_t count = read(m_fd, buffer, size);
        // 0 is the end of the file, or of the pipe once its writer has gone.
        if (count >= 0) return static_cast<size_t>(count);
        // EAGAIN on a pipe means there is no data yet and goes back to poll; EINTR simply retries.
        if (errno != EINTR && !(m_pipe && errno == EAGAIN)) ThrowIo(errno, m_path);
    }
}

}  // namespace helmert
