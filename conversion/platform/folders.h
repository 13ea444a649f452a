#pragma once

#include <memory>
#include <string>
#include <vector>

namespace helmert {

// Folders and the names in them, for listings and for the commit of an
// output pair. Functions that return an int give 0 on success or the
// system's error number (see file_io.h).

// The names in `folder`, "." and ".." left out, in the order the system
// gives; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// A new name for a file of this program in `folder`: the folder, "/", then
// ".helmert-" and six random letters or digits, whatever the length of the
// names in it, so that every name the folder takes can be an output.
std::string TemporaryName(const std::string& folder);

// Renames `from` to `to`, which must not exist (a file there is never
// replaced).
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Renames `from` to `to`, replacing a file `to` in one step.
int RenameReplacing(const std::string& from, const std::string& to);

// Removes the name `path` (a file, not a folder).
int RemoveFile(const std::string& path);

// True when `path`, a file of this program (a TemporaryName), is held by no
// running program: the run that wrote it has died. False for a file that
// cannot be opened.
bool IsAbandoned(const std::string& path);

// A small file written whole and forced onto the disk when it is made, named
// `path` (which must not exist), and held (not IsAbandoned) while the object
// lives: the journal of a commit, which the next run finishes or undoes when
// this one dies. The file stays when the object goes; Error() is the error
// number when it could not be written.
class JournalFile {
public:
    JournalFile(const std::string& path, const std::string& bytes);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    int Error() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Forces the names in `folder` (new, renamed, removed) onto the disk.
int SyncFolder(const std::string& folder);

// Holds an exclusive lock on `folder` while it lives, shared by every run of
// this program that writes into it; waits for a run that holds it. Held()
// is false where the folder cannot be locked (no lock is then taken).
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Keeps the file named `path` open while it lives, so that removing its name
// is quick and its space is given back only when the hold ends. Error() is
// the error number when it could not be held (a missing file: Missing()).
class FileHold {
public:
    explicit FileHold(const std::string& path);
    ~FileHold();
    FileHold(FileHold&&) noexcept;
    FileHold& operator=(FileHold&&) = delete;

    bool Missing() const;
    int Error() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace helmert
