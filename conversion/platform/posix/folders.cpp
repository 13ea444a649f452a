/*
 * POSIX versions of folders.h: listings, temporary names, renames that do or do not replace, and
 * the locks by which a run tells a dead run's files. Liveness rests on flock: JournalFile takes an
 * exclusive lock on its file and keeps the descriptor open until it is destroyed, and IsAbandoned
 * calls a file abandoned exactly when it can take that same lock. FolderLock takes a blocking
 * flock on the folder itself, so runs writing into one folder take turns.
 */
#include "platform/folders.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace helmert {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    // Without enough random bytes at once, the process id and a counter fill the six bytes, 5 bits
    // apart, so calls in one run still differ.
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 7919u + ++counter;
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string name = folder + "/.helmert-";
    // Each byte is taken modulo 62, the count of letters without the closing NUL: byte 200 gives
    // index 14, 'O'.
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

namespace {

bool Exists(const std::string& path) {
    struct stat status {};
    // lstat, so a dangling link still counts as taken.
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the check and the rename one step; EINVAL is the answer of a file
    // system that lacks the flag.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without the flag: the folder is locked, so a name found
    // free stays free.
    if (Exists(to)) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool IsAbandoned(const std::string& path) {
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps open from waiting on a pipe.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // Its writer holds a lock on it while it lives.
    const bool abandoned = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return abandoned;
}

struct JournalFile::State {
    int fd = -1;
    int error = 0;
};

JournalFile::JournalFile(const std::string& path, const std::string& bytes) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // O_EXCL fails on any existing name, and O_NOFOLLOW on a link.
    s.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s.fd < 0) {
        s.error = errno;
        return;
    }
    flock(s.fd, LOCK_EX | LOCK_NB);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(s.fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write of no bytes is counted as a full disk.
            s.error = count < 0 ? errno : ENOSPC;
            return;
        }
        done += static_cast<size_t>(count);
    }
    // EINVAL is a file that cannot be synced, not a failure.
    if (fdatasync(s.fd) != 0 && errno != EINVAL) s.error = errno;
}

JournalFile::~JournalFile() {
    if (m_state->fd >= 0) close(m_state->fd);
}

int JournalFile::Error() const { return m_state->error; }

int RenameReplacing(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // A file system that cannot sync a folder keeps its names otherwise.
    const int error = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    close(fd);
    return error;
}

struct FolderLock::State {
    int fd = -1;
};

FolderLock::FolderLock(const std::string& folder) : m_state(std::make_unique<State>()) {
    m_state->fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_state->fd < 0) return;
    // Waits for the holder; EINTR retries, and any other failure closes the folder, so Held() is
    // false.
    while (flock(m_state->fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(m_state->fd);
        m_state->fd = -1;
        return;
    }
}

FolderLock::~FolderLock() {
    if (m_state->fd >= 0) close(m_state->fd);
}

bool FolderLock::Held() const { return m_state->fd >= 0; }

struct FileHold::State {
    int fd = -1;
    int error = 0;
};

FileHold::FileHold(const std::string& path) : m_state(std::make_unique<State>()) {
    // O_PATH needs no read or write access, so a file the user cannot read can still be held, and
    // O_NOFOLLOW holds a final link as the link itself.
    m_state->fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (m_state->fd < 0) m_state->error = errno;
}

FileHold::~FileHold() {
    if (m_state && m_state->fd >= 0) close(m_state->fd);
}

// The moved-from object has no State, which the destructor's null check allows for.
FileHold::FileHold(FileHold&&) noexcept = default;

bool FileHold::Missing() const { return m_state->error == ENOENT; }

int FileHold::Error() const { return m_state->error; }

}  // namespace helmert
