#pragma once

#include <optional>
#include <string>
#include <vector>

#include "map_plan.h"
#include "map_runner.h"

namespace helmert {

// The rectangle of a CoordSys clause's "Bounds (x1, y1) (x2, y2)", in the
// order of the map's coordinate pairs.
struct Bounds {
    double minFirst, minSecond, maxFirst, maxSecond;
};

// The Bounds of a CoordSys header text, when it has a readable one.
std::optional<Bounds> ParseBounds(const std::string& coordSys);

// The warning for a converted map whose rotated coordinates leave the Bounds
// of its CoordSys, naming `input` and the rotated extent; empty when they
// stay inside or the map has no Bounds or no pairs.
std::string BoundsWarning(const std::string& input, const ConversionStats& stats);

// One line (with its line break) on a map's run for a person to read.
std::string SummaryLine(const MapJob& job, const MapResult& result);

// The closing line: maps converted and failed, objects, pairs, bytes, seconds.
std::string TotalLine(const std::vector<MapResult>& results, double seconds);

// The same summary as one JSON document (UTF-8, ending in a line break).
std::string SummaryJson(const std::vector<MapJob>& jobs, const std::vector<MapResult>& results, double seconds);

// `text` as a JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace helmert
