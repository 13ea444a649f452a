#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace helmert {

// A point known in the map's system and in the target system. Each pair is
// in the order of the map file: p the first number (survey Y), q the second
// (survey X).
struct ControlPoint {
    std::string name;  // UTF-8
    double p = 0, q = 0;
    double targetP = 0, targetQ = 0;
};

// Reads a control-point text: one point a line, its name, the map pair and
// the target pair, separated by tabs, commas or runs of spaces (a line with
// a tab splits at tabs, else one with a comma at commas, and blanks around a
// field are dropped, so names may hold spaces there; a field may stand
// between double quotes; empty fields at the end of a line, as a spreadsheet
// leaves them, are ignored). Numbers take a full stop. Blank lines and lines
// starting with '#' are skipped, and so is a first line of five fields of
// which the last four are not numbers (a header).
// The bytes are UTF-8 (a byte-order mark is dropped) or else Shift-JIS.
// Lines may end in CR LF, LF or CR. Throws Error "<source>:<line>: <what is
// wrong>" for a bad line; `source` names the text (usually its file).
std::vector<ControlPoint> ParseControlPoints(std::string_view bytes, std::string_view source);

// Reads the control-point file `path` as ParseControlPoints does. Throws
// Error with the I/O message when it cannot be read.
std::vector<ControlPoint> ReadControlPointFile(const std::string& path);

// The text of `points` as ReadControlPointFile reads it back: a header line,
// then one comma-separated line each, numbers with all the digits a double
// needs, UTF-8, LF line ends. A name that holds a comma or a double quote is
// written between double quotes, which the reader removes.
std::string FormatControlPoints(const std::vector<ControlPoint>& points);

}  // namespace helmert
