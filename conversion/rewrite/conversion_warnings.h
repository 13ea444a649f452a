#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mif/coord_sys.h"
#include "rewrite/mif_rewrite.h"

namespace helmert {

// The Bounds of the map's CoordSys when the rotated coordinates of a finished
// run leave them; nothing when they stay inside, or the map has no Bounds or
// no pairs.
std::optional<Bounds> BoundsLeft(const ConversionStats& stats);

// True when the Bounds were fitted on a map in longitude and latitude and
// the rotated coordinates leave the range of longitudes and latitudes
// (±180, ±90): no Bounds can hold them.
bool LeavesDegreeRange(const ConversionStats& stats);

// The objects of the map, every kind.
uint64_t ObjectCount(const ConversionStats& stats);

// True when the .MID was copied and its rows are not as many as the map's
// objects, each of which has one row (a map without a Data line, or with
// Columns 0, aside).
bool MidRowsDiffer(const ConversionStats& stats);

// What a person should know about a finished run that succeeded, one text
// (UTF-8, Japanese) for each warning; empty when there is nothing to say.
std::vector<std::string> ConversionWarnings(const ConversionStats& stats);

}  // namespace helmert
