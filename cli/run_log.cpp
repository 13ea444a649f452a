/*
 * Reads a run log back to learn, for each output, the parameters it was last converted with. The
 * whole file is loaded, split into lines and tab-separated Fields. Lines whose outcome field is
 * "converted" are kept under LogOutputKey of their unescaped output, so a later line overrides an
 * earlier one. Unescaped undoes LogField of summary.cpp.
 */
#include "run_log.h"

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "base/utf8_path.h"
#include "platform/file_io.h"

namespace helmert {
namespace {

// A field of a log line with its escapes undone.
std::string Unescaped(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char next = field[++i];
        // \t, \n and \r become control characters; any other escaped character stands for itself,
        // so "\\" gives one backslash.
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::string LogOutputKey(const std::string& output) {
    return Utf8Name(Utf8Path(output).lexically_normal());
}

std::unordered_map<std::string, std::string> LoggedParameters(const std::string& path) {
    std::unordered_map<std::string, std::string> logged;
    if (StatusOf(path).kind == FileStatus::Kind::kMissing) return logged;
    std::string text;
    {
        InputFile file(path);
        char buffer[1 << 16];
        while (const size_t count = file.Read(buffer, sizeof buffer)) text.append(buffer, count);
    }
    // date, input, output, parameters, outcome, counts or message
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string_view> fields = Fields(std::string_view(text).substr(start, end - start));
        // Fields 2, 3 and 4 are output, parameters and outcome, as LogLine writes them; the
        // parameters field is kept without unescaping.
        if (fields.size() >= 5 && fields[4] == "converted") {
            logged[LogOutputKey(Unescaped(fields[2]))] = std::string(fields[3]);
        }
        start = end + 1;
    }
    return logged;
}

}  // namespace helmert
