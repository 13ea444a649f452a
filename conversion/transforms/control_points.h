#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mif/line_reader.h"

namespace helmert {

// A point known in the map's system and in the target system. Each pair is
// in the order of the map file: p the first number (survey Y), q the second
// (survey X).
struct ControlPoint {
    std::string name;  // UTF-8
    double p = 0, q = 0;
    double targetP = 0, targetQ = 0;
    // False for a point the window's table keeps but leaves out of the fit
    // (its 使用 box unticked). EstimateHelmert does not look at it.
    bool used = true;
};

// The five columns of a control-point file: the name, the map's survey X
// (the second number of a pair) and Y (the first), the target's X' and Y'.
enum class PointColumn { kName, kX, kY, kNewX, kNewY };
using ColumnOrder = std::array<PointColumn, 5>;

// The order of a file without a header: name, X, Y, X', Y', as surveyors
// list points and as the window's table shows them.
constexpr ColumnOrder kDefaultColumnOrder = {PointColumn::kName, PointColumn::kX, PointColumn::kY,
                                             PointColumn::kNewX, PointColumn::kNewY};

// "name", "X", "Y", "X'" or "Y'".
const char* ColumnName(PointColumn column);

// The names of `order` joined by commas: "name,X,Y,X',Y'".
std::string ColumnOrderText(const ColumnOrder& order);

// The column a header field or a list item names, in any case, full-width
// letters too: name/point/点名/点番号/名称, X/旧X/oldX, Y/旧Y/oldY, X'/新X/newX,
// Y'/新Y/newY. Empty when it names none.
std::optional<PointColumn> ColumnNamed(std::string_view text);

// Reads a list of the five columns, as `--columns name,Y,X,newY,newX`
// gives it (items separated by commas, each named once). Empty when the list
// is not such a list.
std::optional<ColumnOrder> ParseColumnOrder(std::string_view list);

// How the order of the columns was decided.
enum class ColumnSource { kHeader, kDefault, kGiven };

struct ColumnLayout {
    ColumnOrder order = kDefaultColumnOrder;
    ColumnSource source = ColumnSource::kDefault;
    std::string header;      // the header line as read (UTF-8), for kHeader
    size_t headerLine = 0;   // its line number, for kHeader
};

struct ControlPointList {
    std::vector<ControlPoint> points;
    ColumnLayout columns;
};

struct ControlPointReading {
    // The order of a file without a header; a header that names another
    // order is then an error.
    std::optional<ColumnOrder> columns;
    // Called now and then; may throw (Cancelled) to stop the reading.
    std::function<void()> checkStop;
    // For the window's table, which marks them: a name that stands on an
    // earlier line is read again instead of refused.
    bool repeatedNames = false;
    // For the window's table: a line "#不使用,<point>", as FormatControlPoints
    // writes a point left out of the fit, is read as that point with `used`
    // false. Otherwise it is a comment, so that a reader of the file fits
    // the points the window fitted.
    bool unusedPoints = false;
};

// Reads a control-point text: one point a line, five fields separated by
// tabs, commas or runs of spaces (a line with a tab splits at tabs, else one
// with a comma at commas, and blanks around a field are dropped, so names
// may hold spaces there; a field may stand between double quotes; empty
// fields at the end of a line, as a spreadsheet leaves them, are ignored).
// Numbers take a full stop. Blank lines and lines starting with '#' are
// skipped. The first other line is a header when none of its fields is a
// number, or when fewer than four are and one names a column (ColumnNamed);
// a header names all five columns, in any order. Without a header the order
// is `reading.columns` or else kDefaultColumnOrder. Files saved before
// headers were written start with the comment line of the order name, Y, X,
// Y', X', which counts as their header.
// The bytes are UTF-8 (a byte-order mark is dropped) or else Shift-JIS, as
// the first line that is not plain ASCII shows. Lines may end in CR LF, LF or
// CR and are at most kLongestWholeLine bytes long. Throws ControlPointError
// with the place "<source>:<line>" for a bad line, a bad header or a name
// that stands on an earlier line too; Error for a failing source.
ControlPointList ReadControlPoints(const ByteSource& bytes, std::string_view source,
                                   const ControlPointReading& reading = {});

// ReadControlPoints on `bytes` held whole.
ControlPointList ParseControlPointList(std::string_view bytes, std::string_view source,
                                       const ControlPointReading& reading = {});

// ReadControlPoints on the file `path`, named by its path. Throws Error
// "<path>: <I/O message>" when it cannot be read.
ControlPointList ReadControlPointList(const std::string& path, const ControlPointReading& reading = {});

// The points alone, as the window takes them.
std::vector<ControlPoint> ParseControlPoints(std::string_view bytes, std::string_view source);
std::vector<ControlPoint> ReadControlPointFile(const std::string& path);

// The bytes of a control-point file as the window saves it and the readers
// above read it back: UTF-8 with a byte-order mark, the header row
// "点名,旧X,旧Y,新X,新Y" (the table's order), then one comma-separated line
// each, numbers with all the digits a double needs, LF line ends. A name
// that holds a comma or a double quote is written between double quotes,
// which the reader removes. A point whose `used` is false is written as a
// comment line "#不使用,<point>" (see ControlPointReading::unusedPoints).
std::string FormatControlPoints(const std::vector<ControlPoint>& points);

}  // namespace helmert
