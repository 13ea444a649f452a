#pragma once

#include <functional>
#include <string>

namespace helmert {

// A new file that is to take the place of `path`. Where the file system
// allows it, the new file has no name until it is put in place, so a killed
// run leaves nothing behind; elsewhere it is written under a short temporary
// name beside `path` (".helmert-" and six characters, whatever the length of
// `path`), which the destructor removes when it was not put in place.
//
// The constructor refuses, with the I/O message, a `path` that is a folder and
// an existing file the user may not write (read-only, or another user's and
// not writable), as writing to it directly would fail. The new file takes the
// mode of an existing file, and its owner and group where the process may set
// them. Throws Error with the I/O message.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void Write(const char* data, size_t size);
    // Forces what was written onto the disk, so that a crash right after
    // Commit cannot leave an empty file in place of the old one.
    void Sync();
    // Ends the writing, reporting a failure the system reports only when a
    // file is closed (a full disk on some file systems).
    void Close();
    // Puts the new file in place of the target, replacing it in one rename.
    void Commit();

    const std::string& Path() const { return m_path; }

private:
    friend void CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid);
    // Gives the new file the name `path`, which must not exist.
    int PlaceAt(const std::string& path);
    void Discard();

    std::string m_path;
    std::string m_temporaryPath;  // empty for a file without a name
    int m_fd = -1;
    bool m_committed = false;
};

// Puts the written outputs of one map in place together: the new .MIF and,
// when `mid` is given, the new .MID. The existing target files are first
// moved aside within their folder, then the new .MID and the new .MIF take
// their names one right after the other while every catchable signal is
// blocked, and only then are the old files removed (their names at once,
// their blocks after the lock is released). When a step fails, what
// was moved is put back, so the old pair stays exactly as it was, and Error
// is thrown with the I/O message. Runs of this program putting outputs into
// the same folder take turns (an advisory lock on the folder, held for the
// renames alone), so their pairs never mix.
void CommitOutputPair(ReplacementFile& mif, ReplacementFile* mid);

// The steps of CommitOutputPair, in their order, for the fault seam below.
enum class CommitStep { kMoveMifAside, kMoveMidAside, kPlaceMid, kPlaceMif, kRemoveOld, kFreeOld };

// Fault seam for tests: called before each step of CommitOutputPair; a
// non-zero result fails that step with this system error number. An empty
// function (the default) lets every step run.
void SetCommitStepHook(std::function<int(CommitStep)> hook);
// Fault seam for tests: write every new file under a temporary name, as on a
// file system without unnamed files.
void SetNamedTemporaryFilesOnly(bool namedOnly);

}  // namespace helmert
