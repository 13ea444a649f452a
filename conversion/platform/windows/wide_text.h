#pragma once

// UTF-8 and the UTF-16 of Windows' wide functions, for the files of this
// folder. Names stay UTF-8 everywhere else in the program.

#include <string>
#include <string_view>

namespace helmert {

// The UTF-16 of the UTF-8 `text` (invalid bytes become U+FFFD).
std::wstring ToWide(std::string_view text);

// The UTF-8 of the UTF-16 `text`.
std::string FromWide(std::wstring_view text);

}  // namespace helmert
