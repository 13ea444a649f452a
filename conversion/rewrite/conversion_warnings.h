#pragma once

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

// What a person should know about a finished run that succeeded, one text
// (UTF-8, Japanese) for each warning; empty when there is nothing to say.
std::vector<std::string> ConversionWarnings(const ConversionStats& stats);

}  // namespace helmert
