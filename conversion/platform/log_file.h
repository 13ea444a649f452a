#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace helmert {

// A log file that runs append lines to. It is opened as the settings are
// read: without waiting (a named pipe is refused, never waited for), only a
// regular file, and not through another user's link in a folder others may
// write (IsForeignLinkInOpenFolder).
class LogFile {
public:
    enum class Refusal { kNone, kSystemError, kNotRegular, kForeignLink };

    // Opens `path` for appending, creating it when missing. Refused() tells
    // why it was not opened; Error() is the error number of kSystemError.
    explicit LogFile(const std::string& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    Refusal Refused() const;
    int Error() const;

    // Appends `text` whole in one write, so that runs sharing a log never
    // interleave their lines. False, with Error() set, when it could not.
    bool Append(std::string_view text);
    // Closes the file, reporting a failure the system reports only then.
    bool Close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace helmert
