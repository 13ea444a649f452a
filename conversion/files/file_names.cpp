/*
 * Finds and replaces the extension of a name, which runs from the last dot after the last
 * separator, and matches one map extension's letter case to another.
 */
#include "files/file_names.h"

#include <strings.h>

namespace helmert {

std::string_view Extension(std::string_view name) {
    size_t separator = name.find_last_of("/\\:");
    size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < start) return {};
    return name.substr(dot);
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
    // A name without an extension keeps all of its text and gets `extension` appended.
    std::string result(name.substr(0, name.size() - Extension(name).size()));
    result += extension;
    return result;
}

bool IsMapExtension(std::string_view extension) {
    return extension.size() == 4 &&
           (strncasecmp(extension.data(), ".mif", 4) == 0 || strncasecmp(extension.data(), ".mid", 4) == 0);
}

std::string ExtensionInCaseOf(std::string_view extension, std::string_view pattern) {
    std::string result(extension);
    for (size_t i = 0; i < result.size() && i < pattern.size(); ++i) {
        // Letters are only lowered, so ".mid" after ".MIF" stays ".mid".
        const bool lower = pattern[i] >= 'a' && pattern[i] <= 'z';
        if (lower && result[i] >= 'A' && result[i] <= 'Z') result[i] = static_cast<char>(result[i] - 'A' + 'a');
    }
    return result;
}

}  // namespace helmert
