/*
 * Replaces a name's extension; a dot before the last '/', '\\' or ':' does not start one, so
 * "v1.2/town" gets the extension appended.
 */
#include "file_names.h"

namespace helmert {

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
    size_t separator = name.find_last_of("/\\:");
    size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    size_t dot = name.rfind('.');
    std::string result(name);
    if (dot != std::string_view::npos && dot >= start) result.resize(dot);
    result += extension;
    return result;
}

}  // namespace helmert
