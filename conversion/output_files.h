#pragma once

#include <string>

namespace helmert {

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
