#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace helmert {

// Names are UTF-8 in this program on every system (on POSIX: the bytes as
// they are). A std::filesystem::path made from a plain std::string would take
// them in the system's narrow code page on Windows; these two go through
// UTF-8 instead, and on POSIX leave every byte as it is.

inline std::filesystem::path Utf8Path(std::string_view name) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

inline std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace helmert
