#pragma once

#include <string>
#include <string_view>

namespace helmert {

// Appends `value` as printf("%.3f") writes it in the C locale (exact
// decimal rounding, ties to even, "-0.000" for a negative value that rounds
// to zero), without going through printf.
void AppendFixed3(std::string& out, double value);

// Appends `value` in a coordinate field: "%.3f" right-aligned in 13
// characters, or after one space when it needs 13 or more, so that two
// fields never touch.
void AppendCoordinateField(std::string& out, double value);

// Appends `text` right-aligned in a field of `width` characters, or after one
// space when it needs `width` or more.
void AppendAlignedField(std::string& out, std::string_view text, size_t width);

// Parses a coordinate as the map format writes it: a float text whose
// decimal separator is always a full stop. Returns false when it is not one;
// throws Error on a magnitude beyond the double range.
bool ScanCoordinate(std::string_view text, double& value);

}  // namespace helmert
