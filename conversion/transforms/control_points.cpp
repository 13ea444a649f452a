#include "transforms/control_points.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace helmert {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits one line into its fields. A field may stand between double quotes
// (a doubled quote inside stands for one), as spreadsheets write names that
// hold the separator. Throws Error with the bare problem.
std::vector<std::string> SplitFields(std::string_view line) {
    // Tabs first: a row pasted from a spreadsheet may hold commas in its
    // cells, a comma-separated file holds no tabs.
    const char separator = line.find('\t') != std::string_view::npos  ? '\t'
                           : line.find(',') != std::string_view::npos ? ','
                                                                      : ' ';
    std::vector<std::string> fields;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlank(line[i]) && (separator == ' ' || line[i] != separator)) ++i;
        if (separator == ' ' && i == line.size()) break;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size()) throw Error("引用符が閉じていません");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && IsBlank(line[i]) && line[i] != separator) ++i;
            if (i < line.size() && line[i] != separator) throw Error("引用符の後に余分な文字があります");
        } else {
            const size_t end = separator == ' ' ? line.find_first_of(" \t", i) : line.find(separator, i);
            field = Trim(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
            i = end == std::string_view::npos ? line.size() : end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) break;
        ++i;  // the separator
    }
    // A spreadsheet row may carry empty cells after the last column.
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

std::optional<double> Coordinate(const std::string& text) {
    double value;
    if (!ScanCoordinate(text, value)) return std::nullopt;
    return value;
}

}  // namespace

std::vector<ControlPoint> ParseControlPoints(std::string_view bytes, std::string_view source) {
    std::string text;
    if (IsValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        text = bytes;
    } else {
        text = Cp932ToUtf8(bytes);
    }

    std::vector<ControlPoint> points;
    bool firstContentLine = true;
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string_view line =
            std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;

        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#') continue;
        const bool mayBeHeader = firstContentLine;
        firstContentLine = false;
        try {
            const std::vector<std::string> fields = SplitFields(content);
            if (mayBeHeader && fields.size() == 5) {
                bool anyNumber = false;
                for (size_t i = 1; i < 5; ++i) {
                    double ignored;
                    if (ScanFloat(fields[i], '.', ignored) != FloatScan::kInvalid) anyNumber = true;
                }
                if (!anyNumber) continue;
            }
            if (fields.size() < 5) {
                throw Error("項目が足りません: 点名と座標4つ（旧座標の1番目と2番目、新座標の1番目と2番目）が必要です");
            }
            if (fields.size() > 5) throw Error("項目が多すぎます: 点名と座標4つだけを書きます");
            if (fields[0].empty()) throw Error("点名がありません");
            ControlPoint point;
            point.name = fields[0];
            double* const targets[] = {&point.p, &point.q, &point.targetP, &point.targetQ};
            for (size_t i = 0; i < 4; ++i) {
                const std::optional<double> value = Coordinate(fields[i + 1]);
                if (!value) throw Error(NotAFloatMessage(fields[i + 1]));
                *targets[i] = *value;
            }
            points.push_back(std::move(point));
        } catch (const Error& error) {
            throw Error(std::string(source) + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return points;
}

std::vector<ControlPoint> ReadControlPointFile(const std::string& path) {
    std::string bytes;
    try {
        InputFile file(path);
        char buffer[65536];
        while (const size_t count = file.Read(buffer, sizeof buffer)) bytes.append(buffer, count);
    } catch (const Error& error) {
        throw Error(path + ": " + error.what());
    }
    return ParseControlPoints(bytes, path);
}

namespace {

std::string ExactNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string NameField(const std::string& name) {
    const bool quote = name.empty() || name.find_first_of(",\"\t") != std::string::npos || name.front() == ' ' ||
                       name.back() == ' ' || name.front() == '#';
    if (!quote) return name;
    std::string field = "\"";
    for (char c : name) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

}  // namespace

std::string FormatControlPoints(const std::vector<ControlPoint>& points) {
    std::string text = "# name,map first (Y),map second (X),target first (Y),target second (X)\n";
    for (const ControlPoint& point : points) {
        text += NameField(point.name);
        for (double value : {point.p, point.q, point.targetP, point.targetQ}) text += "," + ExactNumber(value);
        text += '\n';
    }
    return text;
}

}  // namespace helmert
