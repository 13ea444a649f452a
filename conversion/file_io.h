#pragma once

#include <string>
#include <sys/stat.h>

namespace helmert {

// The user's message for the system error `error` met on `path`: "not
// found" becomes "path not found" when a folder on the path is missing.
std::string IoErrorMessage(int error, const std::string& path);

// `path` itself when it exists; otherwise a file in the same folder whose
// name differs from it only in the case of the extension ("town.mif" for
// "town.MIF"); otherwise `path`.
std::string ResolveExtensionCase(const std::string& path);

// A file opened for reading only. Throws Error with the I/O message when it
// cannot be opened or is a folder.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes; 0 at the end. Throws Error on a read failure.
    size_t Read(char* buffer, size_t size);
    const struct stat& Status() const { return m_status; }

private:
    std::string m_path;
    int m_fd = -1;
    struct stat m_status {};
};

// A new file written under a temporary name beside `path` and moved onto
// `path` by Commit. Until then `path` is untouched; the destructor removes
// an uncommitted temporary file. Throws Error with the I/O message.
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
    // Closes the temporary file, reporting a failed close (a full disk).
    void Close();
    // Renames the closed temporary file onto the target.
    void Commit();

private:
    std::string m_path;
    std::string m_temporaryPath;
    int m_fd = -1;
    bool m_committed = false;
};

}  // namespace helmert
