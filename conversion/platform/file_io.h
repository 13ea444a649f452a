#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace helmert {

// Names, errors and reading of files. An "error number" is the system's own
// (errno on POSIX, GetLastError on Windows); only the functions below turn it
// into words.

// The folder of `path`: "." for a bare name, "/" for a name in the root.
// On Windows a backslash separates folders too, and the root of a drive keeps
// its separator ("C:\").
std::string ParentFolder(const std::string& path);

// The position of the last folder separator in `path` ('/', on Windows also
// the backslash), or npos when there is none: the name in the folder follows it.
size_t LastSeparator(std::string_view path);

// The path of `name` in `folder`: joined by the system's separator (on
// Windows the one the folder is written with), or directly when `folder`
// ends with a separator.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Throws Error with the message IoErrorMessage gives.
[[noreturn]] void ThrowIo(int error, const std::string& path);

// The user's message for the system error `error` met on `path`: "not
// found" becomes "path not found" when a folder on the path is missing.
std::string IoErrorMessage(int error, const std::string& path);

// The system's own short description of `error` ("No such file or
// directory"), for messages of the command line.
std::string SystemErrorText(int error);

// A key for the folder `folder` itself, the same by any path that leads to
// it ("folder DEVICE:INODE/"); empty when it is no existing folder.
std::string FolderIdentity(const std::string& folder);

// What a name stands for. `identity` is the same for every name of one file
// and empty when the file was not found; `error` is the error number when
// the name could not be looked at (kMissing: the name is certainly free).
struct FileStatus {
    enum class Kind { kMissing, kUnknown, kFolder, kRegular, kPipe, kLink, kOther };
    Kind kind = Kind::kMissing;
    uint64_t size = 0;                // of a regular file
    int64_t modifiedNanoseconds = 0;  // since 1970
    std::string identity;
    int error = 0;

    bool Exists() const { return kind != Kind::kMissing && kind != Kind::kUnknown; }
};
enum class Links { kFollow, kOwn };
// The status of `path`: of the file a link leads to with kFollow, of the link
// itself with kOwn. Never throws.
FileStatus StatusOf(const std::string& path, Links links = Links::kFollow);

// True when `path` is a link that another user put in a folder others may
// write, and not the folder's owner: following it would let them choose the
// file this program opens.
bool IsForeignLinkInOpenFolder(const std::string& path);

// The system's description of why the user cannot read `path`; empty when
// they can.
std::string ReadProblem(const std::string& path);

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
    // The status of the open file.
    const FileStatus& Status() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace helmert
