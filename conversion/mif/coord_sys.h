#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace helmert {

// The CoordSys clause of a map's header: the unit of the map's coordinates,
// its Bounds, and the decimals a coordinate in that unit is written with.

// The rectangle of "Bounds (x1, y1) (x2, y2)", in the order of the map's
// coordinate pairs.
struct Bounds {
    double minFirst, minSecond, maxFirst, maxSecond;
};

// The unit of longitude/latitude coordinates, as the summary names it.
inline constexpr std::string_view kDegreeUnit = "degree";

struct CoordSysClause {
    // The unit as the clause names it ("m", "survey ft"), kDegreeUnit for
    // longitude/latitude, empty when the clause names none.
    std::string unit;
    std::optional<Bounds> bounds;
    // An Earth map in longitude and latitude (Projection 1, or none): its
    // first numbers lie within ±180, its second within ±90.
    bool longLat = false;
};

// Reads a CoordSys clause, its lines joined by spaces, keywords in any case:
//   CoordSys Earth Projection 1, ...           degrees
//   CoordSys Earth (no Projection)             degrees
//   CoordSys Earth Projection n, ... "unit"    the first quoted string
//   CoordSys NonEarth|Layout Units "unit" ...  the name after Units
// and "Bounds (x1, y1) (x2, y2)" wherever it stands. Never throws.
CoordSysClause ReadCoordSys(std::string_view clause);

// Where the four numbers of "Bounds (x1, y1) (x2, y2)" stand in `text`, in
// that order, and their values; nothing when `text` holds no Bounds that
// ReadCoordSys would read.
struct BoundsNumbers {
    std::array<size_t, 4> offset{}, length{};
    std::array<double, 4> value{};
};
std::optional<BoundsNumbers> FindBoundsNumbers(std::string_view text);

// The clause of a header that has none: longitude/latitude, no Bounds.
CoordSysClause NoCoordSys();

// The decimals that keep at least 1 mm of resolution in `unit` (names
// compared ignoring case): 3 for "m", "cm", "mm", "in", "ft", "survey ft",
// "yd", "li" and unknown or missing names; 4 "rd"; 5 "ch"; 6 "km"; 7 "mi",
// "nmi"; 9 degrees.
int DecimalsForUnit(std::string_view unit);

// True when `line`, trimmed, begins with a keyword of the header (Version,
// Charset, Delimiter, Unique, Index, CoordSys, Transform, Columns, Data),
// which ends a CoordSys clause continued on the lines before it.
bool IsHeaderKeywordLine(std::string_view line);

}  // namespace helmert
