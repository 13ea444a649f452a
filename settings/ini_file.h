#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace helmert {

// A settings file that is not read at all: not a regular file (a pipe, a
// device), larger than IniFile::kMaxFileBytes, or reached through another
// user's symbolic link in a folder others may write. The message names the
// file. A batch run must not go on with the initial texts after it.
class RefusedSettingsFile : public Error {
public:
    using Error::Error;
};

// An INI file held as its bytes. A line "[name]" opens a section, a line
// "key=value" holds a value, a line starting with ';' is a comment. Section
// and key names are byte strings (Shift-JIS in our settings file), matched
// without regard to the case of a-z and to blanks (space, tab) around them.
// Writing a value changes only the bytes of that value's line; every other
// line keeps its bytes and its line end.
class IniFile {
public:
    // Longest value read; a longer one is cut before its 2048th byte, never
    // inside a Shift-JIS double-byte character.
    static constexpr size_t kMaxValueBytes = 2047;
    // Largest file read: seven short values need far less.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    IniFile() = default;
    explicit IniFile(std::string bytes) : m_bytes(std::move(bytes)) {}

    // The file at `path`; a missing or unreadable file gives an empty one
    // (which Save refuses to write over an unreadable file, whose other lines
    // would be lost). Never waits for a pipe or a device. Throws
    // RefusedSettingsFile for a file that is not to be read (see above).
    static IniFile Load(const std::string& path);

    // The value of `key` in `section`, without surrounding blanks and without
    // one pair of enclosing double quotes; nullopt when there is no such key.
    // Duplicates: the first matching key of the first section that has one.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`, which must not hold a line break: an
    // existing key is rewritten in place, a new key goes after the last key of
    // its section, a new section at the end of the file. Added lines end in
    // CR LF. A value that would not read back as it is (blanks at either end,
    // enclosing quotes) is written in double quotes.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Bytes() const { return m_bytes; }

    // Replaces the file at `path` (through a symbolic link, its target) with
    // these bytes: a temporary file in the same folder, then a rename, so the
    // old file stays whole when writing fails; its permissions are kept.
    // Creates missing folders. A file that exists must be writable (and must
    // have been readable when loaded). Throws Error "<full path> に書き込めません".
    void Save(const std::string& path) const;

private:
    std::string m_bytes;
    bool m_unreadable = false;
};

}  // namespace helmert
