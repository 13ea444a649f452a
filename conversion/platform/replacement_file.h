#pragma once

#include <memory>
#include <string>

namespace helmert {

// A new file that is to take the place of `path`. Where the file system
// allows it, the new file has no name until it is put in place, so a killed
// run leaves nothing behind; elsewhere it is written under a TemporaryName
// beside `path` (folders.h), which the destructor removes when it was not
// put in place. The file stays open, held (not IsAbandoned), until the object
// goes, so that a later run can tell the file of a dead run from one that is
// still being written.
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
    // Ends the writing: forces what was written onto the disk, so that a
    // power cut after the file is put in place cannot leave it empty, and
    // reports a failure the system reports only then (a full disk on some
    // file systems). Sync is the same.
    void Close();
    void Sync() { Close(); }
    // Puts the new file in place of the target, replacing it in one rename,
    // and forces the folder's names onto the disk.
    void Commit();

    const std::string& Path() const;

    // For a commit of several files (CommitOutputPair). GiveName gives a
    // file without a name a TemporaryName beside the target: 0 or the error
    // number. TemporaryPath is that name. Placed tells the file that the
    // caller renamed it to its target, so that the destructor leaves it.
    // Discard closes the file and, unless it was placed, removes its
    // temporary name.
    int GiveName();
    const std::string& TemporaryPath() const;
    void Placed();
    void Discard();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Fault seam for tests: write every new file under a temporary name, as on a
// file system without unnamed files.
void SetNamedTemporaryFilesOnly(bool namedOnly);

}  // namespace helmert
