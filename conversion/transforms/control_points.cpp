/*
 * Reads control points (a name and four coordinates for each line) from text of unknown encoding,
 * and writes them back. ReadControlPoints pulls lines through LineReader and hands each one to a
 * PointReader. The PointReader decodes the line to UTF-8, skips blank and comment lines, and takes
 * the first other line as a header when it looks like one; otherwise it splits the fields and maps
 * them to a ControlPoint by the column order. Points marked unused wait until that order is
 * settled, and faults raised without a place are rethrown with "<source>:<line>".
 * FormatControlPoints writes points back in a form this reader takes.
 */
#include "transforms/control_points.h"

#include <charconv>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"
#include "transforms/control_point_error.h"

namespace helmert {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are stripped; CR and other characters stay.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The comment line that files saved before headers were written start with;
// their columns are name, Y, X, Y', X'.
constexpr std::string_view kOldSavedHeader =
    "# name,map first (Y),map second (X),target first (Y),target second (X)";
// The start of the comment line of a point the window leaves out of the fit.
constexpr std::string_view kUnusedMark = "#不使用";

// A file whose first line is kOldSavedHeader is read with this order instead of the order the list
// already holds.
constexpr ColumnOrder kOldSavedOrder = {PointColumn::kName, PointColumn::kY, PointColumn::kX, PointColumn::kNewY,
                                        PointColumn::kNewX};

// Splits one line into its fields. A field may stand between double quotes
// (a doubled quote inside stands for one), as spreadsheets write names that
// hold the separator. Throws ControlPointError without a place.
std::vector<std::string> SplitFields(std::string_view line) {
    // Tabs first: a row pasted from a spreadsheet may hold commas in its
    // cells, a comma-separated file holds no tabs.
    const char separator = line.find('\t') != std::string_view::npos  ? '\t'
                           : line.find(',') != std::string_view::npos ? ','
                                                                      : ' ';
    std::vector<std::string> fields;
    size_t i = 0;
    // Each pass reads one field starting at i. With the space separator, a run of blanks acts as
    // one separator; with a comma or tab, every separator starts a field, so "a,,b" gives three
    // fields with an empty middle one.
    while (true) {
        while (i < line.size() && IsBlank(line[i]) && (separator == ' ' || line[i] != separator)) ++i;
        // Only in space mode can trailing blanks leave no field; with a comma or tab, "a," gives a
        // last empty field, which is removed below.
        if (separator == ' ' && i == line.size()) break;
        std::string field;
        // A quoted field runs to its closing quote and keeps any separators inside it, and a
        // doubled quote inside yields one quote character.
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size()) throw ControlPointError(ControlPointFault::kUnclosedQuote);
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
            // After the closing quote only blanks may come before the separator or the line's end,
            // so "\"a\"b,1" throws kTextAfterQuote.
            if (i < line.size() && line[i] != separator) throw ControlPointError(ControlPointFault::kTextAfterQuote);
        } else {
            // An unquoted field runs to the next separator (any blank in space mode) and is
            // trimmed; npos means that it runs to the line's end.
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

// Only kInvalid is rejected, so a number that overflows still counts as a number here.
bool IsNumber(const std::string& text) {
    double ignored;
    return ScanFloat(text, '.', ignored) != FloatScan::kInvalid;
}

// `text` shortened for a message: its first 200 bytes and "…".
std::string Quoted(std::string_view text) {
    // The cut point comes from CharacterBoundary at 200, and "…" is appended only when something
    // was left off.
    const size_t shown = CharacterBoundary(text, 200);
    return std::string(text.substr(0, shown)) + (shown < text.size() ? "…" : "");
}

// A header field reduced to what tells the columns apart: full-width forms
// as ASCII, blanks dropped, primes and right quotes as the apostrophe, ASCII
// letters in lower case.
std::string Folded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            if (c != ' ' && c != '\t') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++i;
            continue;
        }
        // This is the length of the UTF-8 sequence, read from its lead byte; a stray continuation
        // byte (0x80 to 0xBF) counts as one byte on its own. A sequence cut short by the end of
        // the text stops the folding, and its bytes are dropped.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + length > text.size()) break;
        // The lead byte is masked to its payload bits (0x1F for two bytes, 0x0F for three, 0x07
        // for four), then six bits are added from each continuation byte.
        char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Full-width forms U+FF01 to U+FF5E lie 0xFEE0 above ASCII: full-width X, U+FF38, becomes
        // 0x58 'X' and then 'x'.
        if (code >= 0xFF01 && code <= 0xFF5E) {
            const char ascii = static_cast<char>(code - 0xFEE0);
            out += ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii - 'A' + 'a') : ascii;
        } else if (code == 0x2032 || code == 0x2019 || code == 0x00B4) {
            // Prime U+2032, right single quote U+2019 and acute accent U+00B4 all become the
            // apostrophe, so X′ and X’ name the same column as X'.
            out += '\'';
        } else if (code != 0x3000) {
            // The ideographic space U+3000 is dropped like an ASCII blank; any other character
            // keeps its original bytes.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

struct LineFault {
    ControlPointFault fault;
    std::vector<std::string> arguments;
};

// The layout of a header line, or the fault of a header that does not name
// the five columns once each.
ColumnOrder HeaderOrder(const std::vector<std::string>& fields, const std::string& header) {
    ColumnOrder order{};
    bool named[5] = {};
    size_t count = 0;
    // Each field must name a column, and no column may be named twice. PointColumn values serve as
    // indices 0 to 4 into `named`.
    for (const std::string& field : fields) {
        const std::optional<PointColumn> column = ColumnNamed(field);
        if (!column) throw ControlPointError(ControlPointFault::kHeaderUnknown, {header, Quoted(field)});
        if (named[static_cast<int>(*column)]) {
            throw ControlPointError(ControlPointFault::kHeaderRepeated, {header, ColumnName(*column)});
        }
        named[static_cast<int>(*column)] = true;
        if (count < 5) order[count] = *column;
        ++count;
    }
    // Columns that were not named are listed in the order of PointColumn's values, joined by ", ".
    std::string missing;
    for (int i = 0; i < 5; ++i) {
        if (named[i]) continue;
        if (!missing.empty()) missing += ", ";
        missing += ColumnName(static_cast<PointColumn>(i));
    }
    if (!missing.empty()) throw ControlPointError(ControlPointFault::kHeaderIncomplete, {header, missing});
    return order;
}

// Takes exactly five fields. The name is checked before any coordinate, so an empty name is
// reported even when a number is also bad. Each coordinate is scanned with '.' as the decimal mark
// into the member its column maps to: X to q, Y to p, X' to targetQ and Y' to targetP.
ControlPoint PointOf(const std::vector<std::string>& fields, const ColumnOrder& order) {
    if (fields.size() < 5) throw ControlPointError(ControlPointFault::kTooFewFields);
    if (fields.size() > 5) throw ControlPointError(ControlPointFault::kTooManyFields);
    ControlPoint point;
    for (size_t i = 0; i < 5; ++i) {
        if (order[i] != PointColumn::kName) continue;
        if (fields[i].empty()) throw ControlPointError(ControlPointFault::kNoName);
        point.name = fields[i];
    }
    for (size_t i = 0; i < 5; ++i) {
        double* target = nullptr;
        switch (order[i]) {
        case PointColumn::kName: continue;
        case PointColumn::kX: target = &point.q; break;
        case PointColumn::kY: target = &point.p; break;
        case PointColumn::kNewX: target = &point.targetQ; break;
        case PointColumn::kNewY: target = &point.targetP; break;
        }
        const FloatScan scan = ScanFloat(fields[i], '.', *target);
        // Overflow is checked before invalid text; both faults quote the field as shortened by
        // Quoted.
        if (scan == FloatScan::kOverflow) throw ControlPointError(ControlPointFault::kNumberOverflow, {Quoted(fields[i])});
        if (scan == FloatScan::kInvalid) throw ControlPointError(ControlPointFault::kNotANumber, {Quoted(fields[i])});
    }
    return point;
}

// Turns the lines of a control-point text into points, one line at a time.
class PointReader {
public:
    // A column order given by the caller applies from the first line and is marked kGiven; a
    // header found later must match it, as TakeHeader checks.
    PointReader(std::string_view source, const ControlPointReading& reading) : m_source(source), m_reading(reading) {
        if (reading.columns) {
            m_list.columns.order = *reading.columns;
            m_list.columns.source = ColumnSource::kGiven;
        }
    }

    // Every line handed in is counted, blank and comment lines included, so the places match the
    // file's own line numbers.
    void Line(std::string_view bytes) {
        ++m_lineNumber;
        // When checkStop is set, it runs at every 4096th line (4096, 8192 and so on).
        if (m_reading.checkStop && m_lineNumber % 4096 == 0) m_reading.checkStop();
        const std::string text = Decoded(bytes);
        const std::string_view content = Trim(text);
        if (content.empty()) return;
        // The old saved header sets the columns only while no non-comment line has been seen. An
        // unused-point mark is kept only when the caller asks for unusedPoints.
        if (content.front() == '#') {
            if (m_first && content == kOldSavedHeader) TakeHeader(kOldSavedOrder, std::string(content));
            if (m_reading.unusedPoints && content.starts_with(kUnusedMark)) Unused(content);
            return;
        }
        try {
            const std::vector<std::string> fields = SplitFields(content);
            // The first non-comment line settles the columns. Either it is a header, or the
            // current order stands, and the unused points waiting for it are added before this
            // line's point, keeping the order of the file.
            if (m_first) {
                m_first = false;
                if (IsHeader(fields)) {
                    TakeHeader(HeaderOrder(fields, Quoted(content)), Quoted(content));
                    return;
                }
                AddPending();
            }
            Add(PointOf(fields, m_list.columns.order), m_lineNumber);
        } catch (const ControlPointError& error) {
            throw ControlPointError(error.fault(), error.arguments(), Place(m_lineNumber));
        }
    }

    // Counts the line it stands for, so the place names it, and always throws, giving
    // kLongestWholeLine as the limit.
    void LineTooLong() {
        ++m_lineNumber;
        throw ControlPointError(ControlPointFault::kLineTooLong, {std::to_string(kLongestWholeLine)},
                                Place(m_lineNumber));
    }

    // Unused points still waiting are added even when no non-comment line came, using the order
    // the list holds then.
    ControlPointList Take() {
        AddPending();
        return std::move(m_list);
    }

private:
    std::string Place(size_t line) const { return std::string(m_source) + ":" + std::to_string(line); }

    // The line as UTF-8. The first line that is not plain ASCII tells the
    // text's encoding; a byte-order mark tells it at once.
    std::string Decoded(std::string_view bytes) {
        // A UTF-8 byte-order mark is looked for on the first line only; it is stripped and fixes
        // the encoding at once.
        if (m_lineNumber == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
            m_encoding = Encoding::kUtf8;
        }
        // Until the encoding is known, all-ASCII lines pass as they are. The first line with a
        // byte of 0x80 or above decides: valid UTF-8 means UTF-8, anything else means Shift_JIS,
        // decoded as CP932.
        if (m_encoding == Encoding::kUnknown) {
            bool ascii = true;
            for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            if (ascii) return std::string(bytes);
            m_encoding = IsValidUtf8(bytes) ? Encoding::kUtf8 : Encoding::kShiftJis;
        }
        // Once UTF-8 is chosen, a later line that is not valid UTF-8 is still converted as CP932
        // instead of failing.
        if (m_encoding == Encoding::kUtf8 && IsValidUtf8(bytes)) return std::string(bytes);
        return Cp932ToUtf8(bytes);
    }

    // A row of titles: one that names a column and holds too few numbers for
    // a point, or one of five fields without a number, or one without a digit.
    // A point's line of the wrong shape, which holds digits, is not taken for
    // one, so that its message says what is wrong with it.
    static bool IsHeader(const std::vector<std::string>& fields) {
        size_t numbers = 0;
        bool namesColumn = false, digits = false;
        for (const std::string& field : fields) {
            if (IsNumber(field)) ++numbers;
            if (ColumnNamed(field)) namesColumn = true;
            if (field.find_first_of("0123456789") != std::string::npos) digits = true;
        }
        // For example, "name,X,Y,X',Y'" holds no numbers and names columns, so it is a header.
        // "P1,abc,1,2,3" names no column and holds three numbers and digits, so it is read as a
        // point.
        return (numbers < 4 && namesColumn) || (numbers == 0 && (fields.size() == 5 || !digits));
    }

    // A header that differs from the order the caller gave is a fault that quotes the given order.
    // Otherwise the header's order, its text and its line are recorded, and the waiting unused
    // points are read with that order.
    void TakeHeader(const ColumnOrder& order, std::string header) {
        m_first = false;
        if (m_reading.columns && *m_reading.columns != order) {
            throw ControlPointError(ControlPointFault::kHeaderDiffers, {header, ColumnOrderText(*m_reading.columns)},
                                    Place(m_lineNumber));
        }
        m_list.columns = {order, ColumnSource::kHeader, std::move(header), m_lineNumber};
        AddPending();
    }

    // A point left out of the fit. Before the first line that is no comment
    // its columns are not known yet: it waits for that line.
    void Unused(std::string_view content) {
        // After kUnusedMark, one comma or tab is dropped, and the rest is trimmed and kept with
        // its line number.
        std::string_view rest = content.substr(kUnusedMark.size());
        if (!rest.empty() && (rest.front() == ',' || rest.front() == '\t')) rest.remove_prefix(1);
        m_pending.emplace_back(m_lineNumber, std::string(Trim(rest)));
        // Once the columns are settled, the point is added at once instead of waiting.
        if (!m_first) AddPending();
    }

    // Each waiting point is read with the current order and marked unused; a fault in one is
    // placed at that point's own line.
    void AddPending() {
        for (const auto& [line, text] : m_pending) {
            try {
                ControlPoint point = PointOf(SplitFields(text), m_list.columns.order);
                point.used = false;
                Add(std::move(point), line);
            } catch (const ControlPointError& error) {
                throw ControlPointError(error.fault(), error.arguments(), Place(line));
            }
        }
        // The list is cleared, so the later calls from Line, TakeHeader, Unused and Take add no
        // point twice.
        m_pending.clear();
    }

    // A name keeps the line where it first appeared, because emplace does not overwrite. A repeat
    // throws with that earlier line, unless repeatedNames is set, in which case the point is still
    // added.
    void Add(ControlPoint point, size_t line) {
        const auto [at, added] = m_lines.emplace(point.name, line);
        if (!added && !m_reading.repeatedNames) {
            throw ControlPointError(ControlPointFault::kDuplicateName, {Quoted(point.name), std::to_string(at->second)});
        }
        m_list.points.push_back(std::move(point));
    }

    enum class Encoding { kUnknown, kUtf8, kShiftJis };

    std::string_view m_source;
    const ControlPointReading& m_reading;
    ControlPointList m_list;
    std::unordered_map<std::string, size_t> m_lines;  // the line of each name
    std::vector<std::pair<size_t, std::string>> m_pending;  // unused points waiting for the columns
    size_t m_lineNumber = 0;
    // Stays true until the first non-comment line or the old saved header has settled the columns.
    bool m_first = true;
    Encoding m_encoding = Encoding::kUnknown;
};

}  // namespace

// These names appear in messages and in ColumnOrderText; the empty string is reached only for a
// value outside the enumerators.
const char* ColumnName(PointColumn column) {
    switch (column) {
    case PointColumn::kName: return "name";
    case PointColumn::kX: return "X";
    case PointColumn::kY: return "Y";
    case PointColumn::kNewX: return "X'";
    case PointColumn::kNewY: return "Y'";
    }
    return "";
}

// The names are joined by commas without spaces, e.g. "name,X,Y,X',Y'".
std::string ColumnOrderText(const ColumnOrder& order) {
    std::string text;
    for (PointColumn column : order) {
        if (!text.empty()) text += ',';
        text += ColumnName(column);
    }
    return text;
}

// The text is folded before the lookup, so full-width X, " X " and "x" all give kX; this is why
// the table holds only folded, lower-case forms.
std::optional<PointColumn> ColumnNamed(std::string_view text) {
    static const std::pair<std::string_view, PointColumn> kNames[] = {
        {"name", PointColumn::kName},  {"point", PointColumn::kName}, {"点名", PointColumn::kName},
        {"点番号", PointColumn::kName}, {"名称", PointColumn::kName},
        {"x", PointColumn::kX},        {"旧x", PointColumn::kX},     {"oldx", PointColumn::kX},
        {"y", PointColumn::kY},        {"旧y", PointColumn::kY},     {"oldy", PointColumn::kY},
        {"x'", PointColumn::kNewX},    {"新x", PointColumn::kNewX},  {"newx", PointColumn::kNewX},
        {"y'", PointColumn::kNewY},    {"新y", PointColumn::kNewY},  {"newy", PointColumn::kNewY},
    };
    const std::string folded = Folded(text);
    for (const auto& [name, column] : kNames) {
        if (folded == name) return column;
    }
    return std::nullopt;
}

// Parses a comma list such as "name, Y, X, Y', X'" into an order. An unknown name, a repeat, a
// sixth entry or fewer than five entries gives nullopt, and so does an empty entry, such as one
// left by a trailing comma.
std::optional<ColumnOrder> ParseColumnOrder(std::string_view list) {
    ColumnOrder order{};
    bool named[5] = {};
    size_t count = 0;
    while (true) {
        const size_t comma = list.find(',');
        const std::optional<PointColumn> column = ColumnNamed(Trim(list.substr(0, comma)));
        if (!column || named[static_cast<int>(*column)] || count == 5) return std::nullopt;
        named[static_cast<int>(*column)] = true;
        order[count++] = *column;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (count != 5) return std::nullopt;
    return order;
}

ControlPointList ReadControlPoints(const ByteSource& bytes, std::string_view source,
                                   const ControlPointReading& reading) {
    PointReader points(source, reading);
    uint64_t bytesRead = 0;
    const ProgressCallback noProgress;
    LineReader lines(bytes, noProgress, bytesRead);
    std::string_view line;
    while (lines.Next(line)) {
        // A line that did not fit whole ends the read with kLineTooLong before it is parsed. No
        // progress is reported while reading.
        if (!lines.Whole()) points.LineTooLong();
        points.Line(line);
    }
    return points.Take();
}

ControlPointList ParseControlPointList(std::string_view bytes, std::string_view source,
                                       const ControlPointReading& reading) {
    // The lambda consumes `bytes` as it copies, so each call goes on where the last one stopped
    // and returns 0 once everything has been handed out.
    const ByteSource fromBytes = [&bytes](char* buffer, size_t size) {
        const size_t count = std::min(size, bytes.size());
        std::copy_n(bytes.data(), count, buffer);
        bytes.remove_prefix(count);
        return count;
    };
    return ReadControlPoints(fromBytes, source, reading);
}

ControlPointList ReadControlPointList(const std::string& path, const ControlPointReading& reading) {
    std::optional<InputFile> file;
    try {
        // The file is held in an optional so that opening it can sit in a try of its own while the
        // file outlives that try for the reads. Errors from opening or reading are rethrown with
        // the path in front.
        file.emplace(path);
    } catch (const Error& error) {
        throw Error(path + ": " + error.what());
    }
    const ByteSource fromFile = [&](char* buffer, size_t size) {
        try {
            return file->Read(buffer, size);
        } catch (const Error& error) {
            throw Error(path + ": " + error.what());
        }
    };
    return ReadControlPoints(fromFile, path, reading);
}

// Reads with the default reading settings and keeps only the points, dropping the column
// information.
std::vector<ControlPoint> ParseControlPoints(std::string_view bytes, std::string_view source) {
    return ParseControlPointList(bytes, source).points;
}

std::vector<ControlPoint> ReadControlPointFile(const std::string& path) { return ReadControlPointList(path).points; }

namespace {

// Fixed notation with no precision given prints the shortest digits that read back to the same
// double, so saved coordinates come back exactly; the 400 bytes hold the fixed form of any finite
// double.
std::string ExactNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// A name is quoted when it is empty, holds a comma, quote or tab, starts or ends with a space, or
// starts with '#', and inner quotes are doubled. This way SplitFields reads it back whole and a
// line starting with the name is not taken for a comment; a"b becomes "a""b".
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

// Writes a UTF-8 byte-order mark and a header naming the columns name, X, Y, X', Y', then one line
// for each point with q, p, targetQ and targetP to match it. An unused point is written with
// kUnusedMark and a comma in front, which Unused strips when the file is read back.
std::string FormatControlPoints(const std::vector<ControlPoint>& points) {
    std::string text = "\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\n";
    for (const ControlPoint& point : points) {
        if (!point.used) text.append(kUnusedMark).append(",");
        text += NameField(point.name);
        for (double value : {point.q, point.p, point.targetQ, point.targetP}) text += "," + ExactNumber(value);
        text += '\n';
    }
    return text;
}

}  // namespace helmert
