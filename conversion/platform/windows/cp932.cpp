// CP932 through Windows' own code page 932: the text_encoding.h functions
// that need a code page.
#include <windows.h>

#include "platform/text_encoding.h"

namespace helmert {
namespace {

constexpr UINT kCp932 = 932;

// The UTF-8 of the CP932 bytes `bytes`, if every one of them is valid.
bool DecodeWhole(std::string_view bytes, std::string& out) {
    if (bytes.empty()) return true;
    const int size = static_cast<int>(bytes.size());
    const int wideSize = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wideSize);
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), utf8Size, nullptr, nullptr);
    out += utf8;
    return true;
}

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes) {
    std::string out;
    if (DecodeWhole(bytes, out)) return out;
    // Character by character: a byte that starts no valid character becomes
    // U+FFFD and the next byte is read afresh (a lead byte takes its trail
    // along only when the pair is valid).
    out.clear();
    while (!bytes.empty()) {
        const size_t length = IsLeadByte(static_cast<unsigned char>(bytes[0])) && bytes.size() > 1 ? 2 : 1;
        if (DecodeWhole(bytes.substr(0, length), out)) {
            bytes.remove_prefix(length);
        } else {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        }
    }
    return out;
}

bool Utf8ToCp932(std::string_view text, std::string& out) {
    out.clear();
    if (!IsValidUtf8(text)) return false;
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wideSize <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wideSize);
    // No "best fit": a character CP932 lacks (U+301C WAVE DASH) is refused,
    // never written as a look-alike.
    BOOL usedDefault = FALSE;
    const int outSize = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr, 0,
                                            nullptr, &usedDefault);
    if (outSize <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(outSize));
    WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, out.data(), outSize, nullptr,
                        &usedDefault);
    // As on other systems: only a text that reads back as itself counts.
    return !usedDefault && Cp932ToUtf8(out) == text;
}

}  // namespace helmert
