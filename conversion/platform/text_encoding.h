#pragma once

#include <string>
#include <string_view>

namespace helmert {

// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Decodes CP932 (Shift-JIS as Windows writes it) to UTF-8. Bytes that are not
// valid CP932 become U+FFFD; never throws.
std::string Cp932ToUtf8(std::string_view bytes);

// Encodes UTF-8 as CP932. Returns false, leaving `out` unspecified, when the
// text holds a character CP932 cannot represent or is not valid UTF-8.
bool Utf8ToCp932(std::string_view text, std::string& out);

// Text fit to quote in a message: `bytes` itself when it is UTF-8, otherwise
// its CP932 reading; control characters but the tab show as U+FFFD.
std::string DisplayText(std::string_view bytes);

// The length of the longest beginning of `bytes`, at most `limit` bytes long,
// that ends between characters: UTF-8 ones when such a beginning is valid
// UTF-8, otherwise CP932 ones.
size_t CharacterBoundary(std::string_view bytes, size_t limit);

// Upper-cases a-z in place, leaving the trail byte of every Shift-JIS
// double-byte character alone.
void UpperCaseAscii(std::string& text);
// A copy of `text` upper-cased as UpperCaseAscii does.
std::string UpperCopy(std::string_view text);

}  // namespace helmert
