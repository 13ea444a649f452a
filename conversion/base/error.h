#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace helmert {

// A failure whose message (UTF-8) is shown to the user as it is.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A failure caused by the text of a map file: what() is the message alone;
// file() names the .MIF as it was opened (empty until the caller that opened
// it fills it in) and line() the line where the failure happened, counted
// from 1 (the last line when the file ended inside an object).
class MapFileError : public Error {
public:
    MapFileError(const std::string& message, std::string file, uint64_t line)
        : Error(message), m_file(std::move(file)), m_line(line) {}

    const std::string& file() const { return m_file; }
    uint64_t line() const { return m_line; }
    void SetFile(std::string file) { m_file = std::move(file); }

private:
    std::string m_file;
    uint64_t m_line;
};

// A failure of one file the run writes, which file() names as it was given
// (an output that cannot be written or put in place).
class FileError : public Error {
public:
    FileError(const std::string& message, std::string file) : Error(message), m_file(std::move(file)) {}

    const std::string& file() const { return m_file; }

private:
    std::string m_file;
};

// Thrown by a caller's progress callback to stop a conversion. The run ends
// as after any failure: earlier outputs stay as they were and no temporary
// file is left.
class Cancelled : public Error {
public:
    Cancelled() : Error("変換を中止しました") {}
};

}  // namespace helmert
