#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mif/coord_sys.h"
#include "mif/mif_keywords.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// How a run rewrites a map.
struct ConversionOptions {
    // Applied to every coordinate pair of the map's objects.
    CoordinateTransform transform;
    // The decimals of every written coordinate, 0 to 15; when unset they
    // follow the unit of the map's CoordSys (DecimalsForUnit).
    std::optional<int> decimals;
    // Turn the objects drawn from an upright box with the map, not only
    // their corners: unless the turn is a whole multiple of 90°, a RECT or
    // ROUNDRECT becomes a REGION, an ELLIPSE a REGION (a circle stays an
    // ELLIPSE), an ARC a PLINE (an arc of a circle stays an ARC with turned
    // angles); a TEXT's Angle and a font symbol's rotation turn at any
    // angle, and a TEXT's box is placed so that GDAL reads the same text,
    // height and turned anchor. Curves get enough vertices to stay within
    // the output's resolution. The output may then have more lines.
    bool exactShapes = false;
    // Write the Bounds of the map's CoordSys clause, in the line and form
    // where they stand, as the smallest box that holds their four turned
    // corners, rounded outward to the map's decimals. The stats' Bounds are
    // then the new ones.
    bool fitBounds = false;
    // Rewrite runs of plain pair lines in batches. When false, every line
    // takes the general path; it writes the same bytes.
    bool fastPairLines = true;
    // The most threads that may rewrite the map at once; the output and the
    // stats are the same for every number.
    unsigned threads = 1;
};

// What one run found and wrote.
struct ConversionStats {
    std::array<uint64_t, kObjectKindCount> objects{};
    uint64_t pairs = 0;         // coordinate pairs rotated
    // RECT, ROUNDRECT, ELLIPSE, ARC and TEXT objects that kept their upright
    // shape: turned by their corners only, without exactShapes, by an angle
    // that is no whole multiple of 90°.
    uint64_t uprightShapes = 0;
    // Lines that stood where a count of points or sections belongs and held
    // none (a clause, an object's keyword line, a blank line): each ended
    // its object and was read as a line of its own. The first one's number
    // in the .MIF and its text, trimmed, fit to quote.
    uint64_t linesWithoutCount = 0;
    uint64_t firstLineWithoutCount = 0;
    std::string firstLineWithoutCountText;
    uint64_t lines = 0;         // input .MIF lines
    uint64_t mifBytesRead = 0;
    uint64_t mifBytesWritten = 0;
    uint64_t midBytes = 0;      // bytes of .MID copied
    bool midCopied = false;
    uint64_t midRows = 0;       // rows of the .MID copied (MidRowCounter)
    // The rotated extent of every rewritten coordinate pair (first and second
    // numbers), valid when `pairs` > 0.
    double minFirst = 0, maxFirst = 0, minSecond = 0, maxSecond = 0;
    // The unit of the header's CoordSys clause (kDegreeUnit when the header
    // has none), the decimals the coordinates were written with, and the
    // clause's Bounds.
    std::string unit;
    int decimals = 0;
    std::optional<Bounds> bounds;
    // The Bounds were fitted (fitBounds) on a map in longitude and latitude,
    // and kept within ±180 and ±90.
    bool degreeBoundsFitted = false;
    // The header ends in a Data line; without one the file holds no map
    // objects for other programs.
    bool dataLine = false;
    // The count of the header's Columns line; none without one.
    std::optional<int32_t> columns;
    // What the user should know about a run that succeeded, one message each.
    std::vector<std::string> warnings;
};

// A sink of bytes: writes all of them or throws Error.
using ByteSink = std::function<void(const char* data, size_t size)>;

}  // namespace helmert
