#pragma once

#include <memory>
#include <string>

namespace helmert {

// A new file that is to take the place of `path`. Where the file system
// allows it, the new file has no name until it is put in place, so a killed
// run leaves nothing behind; elsewhere it is written under a TemporaryName
// beside `path` (folders.h), which the destructor removes when it was not
// put in place.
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

    const std::string& Path() const;

    // For a commit of several files (CommitOutputPair). PlaceAt gives the
    // closed new file the name `path`, which must not exist: 0 or the error
    // number. Unplace removes that name again. Discard closes the file and,
    // unless it was placed, removes its temporary name.
    int PlaceAt(const std::string& path);
    void Unplace(const std::string& path);
    void Discard();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Fault seam for tests: write every new file under a temporary name, as on a
// file system without unnamed files.
void SetNamedTemporaryFilesOnly(bool namedOnly);

}  // namespace helmert
