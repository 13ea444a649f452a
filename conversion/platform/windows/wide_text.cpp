/*
 * Converts between UTF-8 and UTF-16 with the Windows code page functions, each in two passes: the
 * first, given no buffer, returns the length, and the second fills a string of exactly that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace helmert {

std::wstring ToWide(std::string_view text) {
    // Empty input returns at once without calling the conversion.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wideSize);
    return wide;
}

std::string FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), utf8Size, nullptr, nullptr);
    return utf8;
}

}  // namespace helmert
