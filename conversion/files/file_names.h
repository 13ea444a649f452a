#pragma once

#include <string>
#include <string_view>

namespace helmert {

// Replaces the extension of `name` by `extension` (given with its dot). The
// extension is the part from the last dot after the last path separator
// ('/', '\\' or ':'); a name without one gets `extension` appended.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

// The extension of `name` with its dot, as ReplaceExtension finds it; empty
// when the name has none.
std::string_view Extension(std::string_view name);

// True when `extension` is ".mif" or ".mid" in any case.
bool IsMapExtension(std::string_view extension);

// `extension` (".MIF" or ".MID") with each letter in the case of the letter
// at its place in the map extension `pattern`: ".MID" after ".mIf" is ".mId".
std::string ExtensionInCaseOf(std::string_view extension, std::string_view pattern);

}  // namespace helmert
