#pragma once

#include <string>
#include <vector>

#include "preview/map_sample.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// One object as a picture draws it, in map coordinates (p the first number
// of a pair, q the second), after the transform the conversion applies.
// Boxes, ellipses and arcs are drawn as the converted map states them:
// upright between their two transformed corners, or, with exact shapes,
// turned with the map (a turned rectangle, ellipse or arc, a TEXT's turned
// box).
struct Sketch {
    ObjectKind kind = ObjectKind::kNone;
    // Drawn from an upright box that stays upright while the map turns by
    // an angle that is no whole multiple of 90°: its shape changes.
    bool keptUpright = false;
    std::vector<std::vector<MapPair>> lines;  // open lines
    std::vector<std::vector<MapPair>> rings;  // closed outlines, last pair not repeated
    std::vector<MapPair> points;
};

// The objects of `sample` with every pair passed through `transform` (the
// identity, CoordinateTransform{}, draws the map as it is). Adds every drawn
// pair to `extent`. Throws Error (kFloatOverflowMessage) for a drawn pair
// beyond the range of numbers.
std::vector<Sketch> SketchSample(const MapSample& sample, const CoordinateTransform& transform, Extent& extent,
                                 bool exactShapes = false);


// Points of the circular arc about (p, q) of `radius` from `startDegrees`
// turning by `sweepDegrees` (positive counter-clockwise), every few degrees.
std::vector<MapPair> ArcPoints(double p, double q, double radius, double startDegrees, double sweepDegrees);

// What a picture of a map before and after its turn shows: `maps` (both
// extents) and the centre when it lies near them (no farther out than their
// larger side), with a margin of a twentieth on every side. Never empty or
// flat: a single point gets a square around it. Throws Error
// (kFloatOverflowMessage) when that picture is beyond the range of numbers.
Extent PictureExtent(const Extent& maps, MapPair centre);

// The centre's label: "X 35000  Y -12000" (X the second number, Y the first),
// numbers with up to three decimals.
std::string CentreLabel(const CoordinateTransform& transform);
// A turn as degrees, minutes and seconds with its sign: "+1°30′00″",
// "-0°00′12.5″".
std::string TurnLabel(double degrees);

}  // namespace helmert
