#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "error.h"

namespace helmert {
namespace {

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool FolderExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

mode_t CreationMode() {
    // The umask can only be read by setting it; do it once, before any
    // threads of ours write files.
    static const mode_t mask = [] {
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

[[noreturn]] void ThrowIo(int error, const std::string& path) { throw Error(IoErrorMessage(error, path)); }

}  // namespace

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

std::string ResolveExtensionCase(const std::string& path) {
    struct stat status {};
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

InputFile::InputFile(const std::string& path) : m_path(path) {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
}

InputFile::~InputFile() {
    if (m_fd >= 0) close(m_fd);
}

size_t InputFile::Read(char* buffer, size_t size) {
    for (;;) {
        const ssize_t count = read(m_fd, buffer, size);
        if (count >= 0) return static_cast<size_t>(count);
        if (errno != EINTR) ThrowIo(errno, m_path);
    }
}

ReplacementFile::ReplacementFile(const std::string& path) : m_path(path) {
    const std::string folder = ParentFolder(path);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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
    if (result != 0 && errno != EINTR) ThrowIo(errno, m_path);
}

void ReplacementFile::Commit() {
    Close();
    if (rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) ThrowIo(errno, m_path);
    m_committed = true;
}

}  // namespace helmert
