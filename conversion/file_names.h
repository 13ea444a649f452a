#pragma once

#include <string>
#include <string_view>

namespace helmert {

// Replaces the extension of `name` by `extension` (given with its dot). The
// extension is the part from the last dot after the last path separator
// ('/', '\\' or ':'); a name without one gets `extension` appended.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

}  // namespace helmert
