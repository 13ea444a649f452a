#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

namespace helmert {

// The folder of `path`: "." for a bare name, "/" for a name in the root.
std::string ParentFolder(const std::string& path);

// Throws Error with the message IoErrorMessage gives.
[[noreturn]] void ThrowIo(int error, const std::string& path);

// The user's message for the system error `error` met on `path`: "not
// found" becomes "path not found" when a folder on the path is missing.
std::string IoErrorMessage(int error, const std::string& path);

// A key for the folder `folder` itself, the same by any path that leads to
// it ("folder DEVICE:INODE/"); empty when it is no existing folder.
std::string FolderIdentity(const std::string& folder);

// A file opened for reading only. Throws Error with the I/O message when it
// cannot be opened or is a folder. A named pipe is opened without waiting for
// its writer; while a read waits for one or for data, `whileWaiting` is
// called about ten times a second and may throw to give up.
class InputFile {
public:
    explicit InputFile(const std::string& path, std::function<void()> whileWaiting = {});
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes; 0 at the end. Throws Error on a read failure.
    size_t Read(char* buffer, size_t size);
    const struct stat& Status() const { return m_status; }

private:
    std::string m_path;
    std::function<void()> m_whileWaiting;
    int m_fd = -1;
    bool m_pipe = false;
    struct stat m_status {};
};

}  // namespace helmert
