#include "files/output_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"

namespace helmert {
namespace {

std::function<int(CommitStep)> g_commitStepHook;
bool g_namedTemporaryFilesOnly = false;

// Runs the fault seam before `step`: its error number, or 0.
int BeforeStep(CommitStep step) { return g_commitStepHook ? g_commitStepHook(step) : 0; }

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

// A name for a file of ours in `folder` that does not depend on the length of
// the output's name, so that every name the folder accepts can be an output.
std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 7919u + ++counter;
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string name = folder + "/.helmert-";
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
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

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Renames `from` to a new temporary name in `folder` without replacing any
// file; the new name, or empty with errno set.
std::string RenameAside(const std::string& from, const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = TemporaryName(folder);
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return {};
        // A file system without the flag: the folder is locked, so a name
        // found free stays free.
        if (Exists(aside)) continue;
        if (rename(from.c_str(), aside.c_str()) == 0) return aside;
        return {};
    }
    errno = EEXIST;
    return {};
}

// Holds an advisory lock on a folder while it lives; without one when the
// folder cannot be opened for reading.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// Blocks every signal that can be blocked in this thread while it lives.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace

void SetCommitStepHook(std::function<int(CommitStep)> hook) { g_commitStepHook = std::move(hook); }

void SetNamedTemporaryFilesOnly(bool namedOnly) { g_namedTemporaryFilesOnly = namedOnly; }

ReplacementFile::ReplacementFile(const std::string& path) : m_path(path) {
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
        m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : 0666);
        // The file gets its name through /proc; without it, take a named one.
        if (m_fd >= 0 && !ProcNamesFiles(m_fd)) {
            close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd < 0) {
        std::string pattern = folder + "/.helmert-XXXXXX";
        m_fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0) ThrowIo(errno, path);
        m_temporaryPath = pattern;
    }
    if (exists && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
        // Owner and group where the process may set them, the group alone
        // where it may not change the owner; otherwise the file is the
        // user's, as a copy would be.
        [[maybe_unused]] const bool kept = fchown(m_fd, existing.st_uid, existing.st_gid) == 0 ||
                                           fchown(m_fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    }
    if (exists || !m_temporaryPath.empty()) fchmod(m_fd, exists ? existing.st_mode & 07777 : CreationMode());
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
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
    // A file without a name lives only as long as it is open.
    if (m_fd < 0 || m_temporaryPath.empty()) return;
    const int result = close(m_fd);
    m_fd = -1;
    if (result != 0 && errno != EINTR) ThrowIo(errno, m_path);
}

int ReplacementFile::PlaceAt(const std::string& path) {
    if (m_temporaryPath.empty()) {
        if (linkat(AT_FDCWD, ProcPath(m_fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    } else if (rename(m_temporaryPath.c_str(), path.c_str()) != 0) {
        return errno;
    }
    m_committed = true;
    return 0;
}

void ReplacementFile::Commit() {
    Close();
    if (m_temporaryPath.empty()) {
        // A name of its own first, then one rename over the target.
        const std::string folder = ParentFolder(m_path);
        for (int attempt = 0; m_temporaryPath.empty(); ++attempt) {
            const std::string name = TemporaryName(folder);
            if (linkat(AT_FDCWD, ProcPath(m_fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_temporaryPath = name;
            } else if (errno != EEXIST || attempt == 100) {
                ThrowIo(errno, m_path);
            }
        }
        close(m_fd);
        m_fd = -1;
    }
    if (rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) ThrowIo(errno, m_path);
    m_committed = true;
}

void CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid) {
    mif.Close();
    if (mid) mid->Close();

    // An old file moved aside, held open so that removing its name is quick
    // and its blocks are freed only when it is closed, after the renames.
    struct Moved {
        const std::string* target;
        std::string aside;
        int holder;
    };
    std::vector<Moved> moved;
    std::vector<ReplacementFile*> placed;
    int error = 0;
    const std::string* failedPath = nullptr;
    {
        const FolderLock lock(ParentFolder(mif.m_path));
        const SignalBlock block;
        auto fail = [&](int number, const std::string& path) {
            error = number;
            failedPath = &path;
        };
        auto moveAside = [&](CommitStep step, const std::string& target) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, target);
            const int holder = open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (holder < 0) {
                if (errno == ENOENT) return;
                return fail(errno, target);
            }
            std::string aside = RenameAside(target, ParentFolder(target));
            if (aside.empty()) {
                const int failed = errno;
                close(holder);
                return fail(failed, target);
            }
            moved.push_back({&target, std::move(aside), holder});
        };
        auto place = [&](CommitStep step, ReplacementFile& file) {
            if (error != 0) return;
            if (const int injected = BeforeStep(step)) return fail(injected, file.m_path);
            if (const int failed = file.PlaceAt(file.m_path)) return fail(failed, file.m_path);
            placed.push_back(&file);
        };
        // Aside first, then in place: at no moment does a .MIF stand beside
        // a .MID of another map, and the .MIF, which readers open first,
        // comes last.
        moveAside(CommitStep::kMoveMifAside, mif.m_path);
        if (mid) moveAside(CommitStep::kMoveMidAside, mid->m_path);
        if (mid) place(CommitStep::kPlaceMid, *mid);
        place(CommitStep::kPlaceMif, mif);

        if (error != 0) {
            // Back to the old pair exactly as it was.
            for (ReplacementFile* file : placed) {
                unlink(file->m_path.c_str());
                file->m_committed = false;
            }
            for (const Moved& entry : moved) rename(entry.aside.c_str(), entry.target->c_str());
        } else {
            BeforeStep(CommitStep::kRemoveOld);
            for (const Moved& entry : moved) unlink(entry.aside.c_str());
        }
    }
    mif.Discard();
    if (mid) mid->Discard();
    // Freeing the old files' blocks takes long on some file systems; it
    // happens here, when the new pair is in place and no name is left to
    // clean up.
    BeforeStep(CommitStep::kFreeOld);
    for (const Moved& entry : moved) close(entry.holder);
    if (error != 0) ThrowIo(error, *failedPath);
}

}  // namespace helmert
