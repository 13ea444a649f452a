#include "platform/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace helmert {
namespace {

bool g_namedTemporaryFilesOnly = false;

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

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the file without a name open as `fd` can be given one through
// /proc; once it could, it is taken to work for the rest of the run.
bool ProcNamesFiles(int fd) {
    static std::atomic<bool> works{false};
    if (works.load(std::memory_order_relaxed)) return true;
    if (access(ProcPath(fd).c_str(), F_OK) != 0) return false;
    works.store(true, std::memory_order_relaxed);
    return true;
}

}  // namespace

void SetNamedTemporaryFilesOnly(bool namedOnly) { g_namedTemporaryFilesOnly = namedOnly; }

struct ReplacementFile::State {
    std::string path;
    std::string temporaryPath;  // empty for a file without a name
    int fd = -1;
    bool committed = false;
    bool synced = false;
};

ReplacementFile::ReplacementFile(const std::string& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    // A folder fails as such, not as a clash of names.
    if (exists && S_ISDIR(existing.st_mode)) ThrowIo(EISDIR, path);
    // What the user protected is not replaced behind their back: the file
    // must be writable as it stands, as for a write into it.
    if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) ThrowIo(errno, path);

    const std::string folder = ParentFolder(path);
    if (!g_namedTemporaryFilesOnly) {
        // A new file is made with its final mode at once; the mode of an
        // existing one is set below.
        s.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : 0666);
        // The file gets its name through /proc; without it, take a named one.
        if (s.fd >= 0 && !ProcNamesFiles(s.fd)) {
            close(s.fd);
            s.fd = -1;
        }
    }
    if (s.fd < 0) {
        // Made and held while the folder is locked, so that a run cleaning
        // up after a dead one never takes it for a file of that run.
        const FolderLock lock(folder);
        std::string pattern = folder + "/.helmert-XXXXXX";
        s.fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (s.fd < 0) ThrowIo(errno, path);
        s.temporaryPath = pattern;
        flock(s.fd, LOCK_EX | LOCK_NB);
    } else {
        flock(s.fd, LOCK_EX | LOCK_NB);
    }
    if (exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
        // Owner and group where the process may set them, the group alone
        // where it may not change the owner; otherwise the file is the
        // user's, as a copy would be.
        [[maybe_unused]] const bool kept = fchown(s.fd, existing.st_uid, existing.st_gid) == 0 ||
                                           fchown(s.fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    }
    if (exists || !s.temporaryPath.empty()) fchmod(s.fd, exists ? existing.st_mode & 07777 : CreationMode());
}

ReplacementFile::~ReplacementFile() { Discard(); }

const std::string& ReplacementFile::Path() const { return m_state->path; }

void ReplacementFile::Discard() {
    State& s = *m_state;
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    if (!s.committed && !s.temporaryPath.empty()) unlink(s.temporaryPath.c_str());
}

void ReplacementFile::Write(const char* data, size_t size) {
    State& s = *m_state;
    while (size > 0) {
        const ssize_t count = write(s.fd, data, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            ThrowIo(errno, s.path);
        }
        if (count == 0) ThrowIo(ENOSPC, s.path);
        data += count;
        size -= static_cast<size_t>(count);
    }
}

void ReplacementFile::Close() {
    State& s = *m_state;
    if (s.fd < 0 || s.synced) return;
    if (fdatasync(s.fd) != 0 && errno != EINVAL) ThrowIo(errno, s.path);
    s.synced = true;
}

int ReplacementFile::GiveName() {
    State& s = *m_state;
    const std::string folder = ParentFolder(s.path);
    for (int attempt = 0; s.temporaryPath.empty(); ++attempt) {
        const std::string name = TemporaryName(folder);
        if (linkat(AT_FDCWD, ProcPath(s.fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            s.temporaryPath = name;
        } else if (errno != EEXIST || attempt == 100) {
            return errno;
        }
    }
    return 0;
}

const std::string& ReplacementFile::TemporaryPath() const { return m_state->temporaryPath; }

void ReplacementFile::Placed() { m_state->committed = true; }

void ReplacementFile::Commit() {
    Close();
    State& s = *m_state;
    if (const int error = GiveName()) ThrowIo(error, s.path);
    if (rename(s.temporaryPath.c_str(), s.path.c_str()) != 0) ThrowIo(errno, s.path);
    s.committed = true;
    SyncFolder(ParentFolder(s.path));
}

}  // namespace helmert
