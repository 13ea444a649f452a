#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The clause lines of an object whose values are angles that turn with the
// map: a TEXT's "Angle a" and the rotation of a font symbol,
// "Symbol (shape, color, size, "font", style, rotation)". Keywords are
// matched ignoring the case of a-z; nothing here changes a line.

namespace helmert {

// A number inside a clause line: where its text stands and its value.
struct ClauseNumber {
    size_t offset = 0, length = 0;
    double value = 0;
};

// True when `line` is one of a TEXT's clauses: Font, Spacing, Justify, Angle
// or Label, indented or not.
bool IsTextClause(std::string_view line);

// The number of an "Angle a" clause; nothing when `line` is no such clause
// or its value is no number.
std::optional<ClauseNumber> TextAngle(std::string_view line);

// The rotation, the sixth value, of a font symbol clause whose fourth value
// is a quoted font name; nothing for every other line (the three-value
// symbol, the bitmap symbol with its file name first, a value that is no
// number).
std::optional<ClauseNumber> FontSymbolRotation(std::string_view line);

}  // namespace helmert
