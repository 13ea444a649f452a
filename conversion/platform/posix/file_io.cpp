/*
 * POSIX versions of the path helpers, error texts, file status and input reader of file_io.h.
 * StatusOf and InputFile both build a FileStatus through StatusFrom, so a file's kind, size, time
 * and identity come out the same from either. Failures are errno values, and ThrowIo turns one
 * into an Error carrying IoErrorMessage's text. InputFile opens without blocking, and for a named
 * pipe Read polls in rounds of 100 ms, calling whileWaiting between rounds until data or the end
 * arrives.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/error.h"

namespace helmert {

// npos when the path has no '/'.
size_t LastSeparator(std::string_view path) { return path.rfind('/'); }

// A folder that already ends in '/' gets no second one: ("out/", "a") and ("out", "a") both give
// "out/a".
std::string PathInFolder(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "a/b/c" gives "a/b", "c" gives ".", "/c" gives "/", and "a/b/" gives "a/b".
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

// kLink only comes from lstat, since stat follows links.
FileStatus::Kind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileStatus::Kind::kRegular;
    if (S_ISDIR(mode)) return FileStatus::Kind::kFolder;
    if (S_ISFIFO(mode)) return FileStatus::Kind::kPipe;
    if (S_ISLNK(mode)) return FileStatus::Kind::kLink;
    return FileStatus::Kind::kOther;
}

// Size is filled only for a regular file. Seconds and nanoseconds are joined: 2 s and 5 ns give
// 2000000005. The identity is the device and inode, which every name of the file shares.
FileStatus StatusFrom(const struct stat& status) {
    FileStatus file;
    file.kind = KindOf(status.st_mode);
    if (file.kind == FileStatus::Kind::kRegular) file.size = static_cast<uint64_t>(status.st_size);
    file.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    file.identity = "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return file;
}

}  // namespace

void ThrowIo(int error, const std::string& path) { throw Error(IoErrorMessage(error, path)); }

std::string IoErrorMessage(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        // ENOENT under a missing parent folder is reported as a bad name rather than a missing
        // file.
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

std::string SystemErrorText(int error) { return std::strerror(error); }

// Empty when the path is missing or not a folder; the "folder " prefix keeps it apart from a
// file's "inode " identity.
std::string FolderIdentity(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    return "folder " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "/";
}

FileStatus StatusOf(const std::string& path, Links links) {
    struct stat status {};
    const int result = links == Links::kFollow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status);
    if (result == 0) return StatusFrom(status);
    FileStatus missing;
    missing.error = errno;
    // Only ENOENT counts as missing; any other failure is kUnknown, with its errno kept.
    missing.kind = missing.error == ENOENT ? FileStatus::Kind::kMissing : FileStatus::Kind::kUnknown;
    return missing;
}

bool IsForeignLinkInOpenFolder(const std::string& path) {
    struct stat link {};
    // True only for a link owned by someone other than the effective user, in a world-writable
    // folder whose owner is also not the link's owner.
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid == geteuid()) return false;
    struct stat folder {};
    return stat(ParentFolder(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) && link.st_uid != folder.st_uid;
}

std::string ReadProblem(const std::string& path) {
    // access checks with the real, not the effective, user and group.
    if (access(path.c_str(), R_OK) == 0) return {};
    return std::strerror(errno);
}

struct InputFile::State {
    std::string path;
    std::function<void()> whileWaiting;
    int fd = -1;
    bool pipe = false;
    FileStatus status;
};

InputFile::InputFile(const std::string& path, std::function<void()> whileWaiting)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    s.whileWaiting = std::move(whileWaiting);
    // Opening a pipe waits for a writer, without a way to stop; a pipe
    // opened without waiting waits in Read instead, where a stop is heard.
    // Reads of a regular file never wait, whatever the flag.
    s.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (s.fd < 0) ThrowIo(errno, path);
    struct stat status {};
    if (fstat(s.fd, &status) != 0) {
        const int error = errno;
        close(s.fd);
        s.fd = -1;
        ThrowIo(error, path);
    }
    // A folder opens read-only without error, so it is refused here.
    if (S_ISDIR(status.st_mode)) {
        close(s.fd);
        s.fd = -1;
        ThrowIo(EISDIR, path);
    }
    s.status = StatusFrom(status);
    s.pipe = S_ISFIFO(status.st_mode);
    // A device or other non-pipe goes back to blocking reads, since only a pipe's Read polls.
    if (!s.pipe && !S_ISREG(status.st_mode)) fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) & ~O_NONBLOCK);
    // A large map is read once from start to end: the kernel may read
    // further ahead (a small one is read whole at once anyway).
    if (S_ISREG(status.st_mode) && status.st_size > (off_t{1} << 22))
        posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    if (m_state->fd >= 0) close(m_state->fd);
}

const FileStatus& InputFile::Status() const { return m_state->status; }

size_t InputFile::Read(char* buffer, size_t size) {
    State& s = *m_state;
    for (;;) {
        if (s.pipe) {
            // Until a writer has come, a pipe reads as ended; poll tells
            // data and a writer that has gone apart from no writer yet.
            pollfd ready{s.fd, POLLIN, 0};
            // A timeout or an interrupted poll calls whileWaiting before the next round, so a
            // caller can look for a stop while no writer has come.
            const int count = poll(&ready, 1, 100);
            if (count < 0 && errno != EINTR) ThrowIo(errno, s.path);
            if (count <= 0) {
                if (s.whileWaiting) s.whileWaiting();
                continue;
            }
        }
        const ssize_t count = read(s.fd, buffer, size);
        if (count >= 0) return static_cast<size_t>(count);
        // EINTR retries; on a pipe EAGAIN, with nothing to read after all, goes back to poll.
        if (errno != EINTR && !(s.pipe && errno == EAGAIN)) ThrowIo(errno, s.path);
    }
}

}  // namespace helmert
