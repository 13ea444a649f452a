#include "ini_file.h"

#include <cstdint>
#include <filesystem>

#include "base/error.h"
#include "base/utf8_path.h"
#include "files/output_files.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace helmert {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Names match without regard to the case of a-z and to blanks around them,
// on either side.
bool SameName(std::string_view a, std::string_view b) {
    std::string upperA(Trim(a)), upperB(Trim(b));
    UpperCaseAscii(upperA);
    UpperCaseAscii(upperB);
    return upperA == upperB;
}

// One line of the file: its text is [begin, end), its line end (CR LF, LF or
// CR, or none on the last line) runs up to next.
struct Line {
    size_t begin, end, next;
};

// The line that starts at `begin`, which is before the end of `bytes`.
Line LineAt(std::string_view bytes, size_t begin) {
    const size_t end = bytes.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) return {begin, bytes.size(), bytes.size()};
    size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    return {begin, end, next};
}

// The name a section header line "[name]" opens; nullopt for other lines.
// The last ']' closes the name, so a Shift-JIS trail byte 0x5D inside it does
// not.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The position of '=' in a key line; npos for comments and other lines.
// ('=' is never a Shift-JIS trail byte.)
size_t KeySeparator(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::string_view::npos;
    return line.find('=');
}

struct Location {
    std::optional<Line> keyLine;      // the line holding the key
    std::optional<Line> insertAfter;  // the header or last key of the section
};

// One pass over the lines, so that reading is linear in the file's size.
Location Locate(std::string_view bytes, std::string_view section, std::string_view key) {
    Location location;
    bool inSection = false;
    bool inFirstSection = false;
    for (size_t begin = 0; begin < bytes.size();) {
        const Line current = LineAt(bytes, begin);
        begin = current.next;
        const std::string_view line = bytes.substr(current.begin, current.end - current.begin);
        if (std::optional<std::string_view> name = SectionName(line)) {
            inSection = SameName(*name, section);
            inFirstSection = inSection && !location.insertAfter;
            if (inFirstSection) location.insertAfter = current;
            continue;
        }
        if (!inSection) continue;
        const size_t separator = KeySeparator(line);
        if (separator == std::string_view::npos) continue;
        if (inFirstSection) location.insertAfter = current;
        if (!location.keyLine && SameName(Trim(line.substr(0, separator)), key)) location.keyLine = current;
    }
    return location;
}

// A value cut to kMaxValueBytes without splitting a double-byte character.
std::string_view CutValue(std::string_view value) {
    if (value.size() <= IniFile::kMaxValueBytes) return value;
    size_t length = 0;
    while (length < IniFile::kMaxValueBytes) {
        length += IsLeadByte(value[length]) ? 2 : 1;
    }
    if (length > IniFile::kMaxValueBytes) length -= 2;
    return value.substr(0, length);
}

bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    return IsBlank(value.front()) || IsBlank(value.back()) ||
           (value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

std::string FullPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(Utf8Path(path), error);
    return error ? path : Utf8Name(full.lexically_normal());
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile file;
    const std::string shown = DisplayText(FullPath(path));
    // Another user's link in a folder that others may write may have been
    // put there to make us read a file of their choice.
    if (IsForeignLinkInOpenFolder(path)) {
        throw RefusedSettingsFile(shown + " は他のユーザーのシンボリックリンクのため読み込みません");
    }
    // Opened without waiting: a pipe or a device is refused below, not
    // waited for.
    std::optional<InputFile> in;
    try {
        in.emplace(path);
    } catch (const Error&) {
        // A missing file reads as empty; one that is there but cannot be
        // read (a folder too) must not be written over.
        file.m_unreadable = StatusOf(path).Exists();
        return file;
    }
    const FileStatus& status = in->Status();
    const bool regular = status.kind == FileStatus::Kind::kRegular;
    if (!regular) throw RefusedSettingsFile(shown + " は通常のファイルではないため読み込みません");
    if (status.size > kMaxFileBytes) {
        throw RefusedSettingsFile(shown + " は 1 MiB を超えるため設定ファイルとして読み込みません");
    }
    file.m_bytes.resize(kMaxFileBytes + 1);
    size_t size = 0;
    try {
        while (size < file.m_bytes.size()) {
            const size_t got = in->Read(file.m_bytes.data() + size, file.m_bytes.size() - size);
            if (got == 0) break;
            size += got;
        }
    } catch (const Error&) {
        file.m_unreadable = true;
    }
    in.reset();
    if (size > kMaxFileBytes) throw RefusedSettingsFile(shown + " は 1 MiB を超えるため設定ファイルとして読み込みません");
    file.m_bytes.resize(file.m_unreadable ? 0 : size);
    file.m_bytes.shrink_to_fit();
    return file;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    const Location location = Locate(m_bytes, section, key);
    if (!location.keyLine) return std::nullopt;
    const Line& line = *location.keyLine;
    const size_t separator = m_bytes.find('=', line.begin);
    std::string_view value = Trim(std::string_view(m_bytes).substr(separator + 1, line.end - separator - 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(CutValue(value));
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    std::string stored = NeedsQuotes(value) ? "\"" + std::string(value) + "\"" : std::string(value);
    const Location location = Locate(m_bytes, section, key);

    if (location.keyLine) {
        const Line& line = *location.keyLine;
        size_t valueBegin = m_bytes.find('=', line.begin) + 1;
        while (valueBegin < line.end && IsBlank(m_bytes[valueBegin])) ++valueBegin;
        m_bytes.replace(valueBegin, line.end - valueBegin, stored);
        return;
    }

    std::string added = std::string(key) + "=" + stored + "\r\n";
    size_t position = m_bytes.size();
    bool lineEndMissing = !m_bytes.empty() && m_bytes.back() != '\n' && m_bytes.back() != '\r';
    if (location.insertAfter) {
        const Line& line = *location.insertAfter;
        position = line.next;
        lineEndMissing = line.next == line.end;
    } else {
        added = "[" + std::string(section) + "]\r\n" + added;
    }
    if (lineEndMissing) added.insert(0, "\r\n");
    m_bytes.insert(position, added);
}

void IniFile::Save(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target = path;
    if (fs::is_symlink(Utf8Path(target), error)) {
        fs::path resolved = fs::canonical(Utf8Path(target), error);
        if (!error) target = Utf8Name(resolved);
    }
    const Error failure(DisplayText(FullPath(path)) + " に書き込めません");
    if (m_unreadable) throw failure;

    const fs::path folder = Utf8Path(target).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);  // a failure shows below

    try {
        ReplacementFile out(target);
        out.Write(m_bytes.data(), m_bytes.size());
        out.Sync();
        out.Commit();
    } catch (const Error&) {
        throw failure;
    }
}

}  // namespace helmert
