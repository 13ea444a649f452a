#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "transforms/coordinate_transform.h"

// The geometry that turns the objects a map draws from an upright box
// (RECT, ROUNDRECT, ELLIPSE, ARC and the box of a TEXT), angles and Bounds
// with the map, where turning the two defining corners would keep them
// upright. Plain arithmetic on pairs (p, q): p is the first number of a map
// pair, drawn to the right, q the second, drawn upwards; angles are degrees,
// counter-clockwise in that plane, as the format and GDAL read them.

namespace helmert {

struct MapPoint {
    double p = 0, q = 0;
};

// An upright box, min <= max on both axes.
struct Box {
    double minP = 0, minQ = 0, maxP = 0, maxQ = 0;
};

// The box with the corners (p1, q1) and (p2, q2) in any order.
Box BoxFromCorners(double p1, double q1, double p2, double q2);

// The scale of `transform` (1 for a turn about a point).
double TransformScale(const CoordinateTransform& transform);
// True when the turn is a whole multiple of 90° (of 180° for the second),
// so that an upright box stays upright.
bool IsQuarterTurn(const CoordinateTransform& transform);
bool IsHalfTurn(const CoordinateTransform& transform);

// `degrees` brought into [0, 360).
double NormalizeDegrees(double degrees);

// An angle as it is written into a map: in [0, 360), at most six decimals,
// without trailing zeros ("30", "121.5", "0.003472"), always with a full
// stop. WrittenAngle is the value a reader gets back from that text.
std::string AngleText(double degrees);
double WrittenAngle(double degrees);
// `degrees` as it stands, with at most six decimals and no trailing zeros;
// for the end of an arc, which may lie a turn beyond its start.
std::string DegreesText(double degrees);

// How many vertices a full turn of a curve with the largest radius `radius`
// needs so that no point of the true curve lies further than `resolution`
// from the written polygon, whose vertices are themselves rounded to
// `resolution`: at least 72, at most kMaxVerticesPerTurn.
int VerticesPerTurn(double radius, double resolution);
constexpr int kMaxVerticesPerTurn = 1 << 20;

// The upright ellipse inscribed in `box`, its points at the parametric
// angle t being (centre.p + rp·cos t, centre.q + rq·sin t), as GDAL draws
// ellipses and arcs.
struct Ellipse {
    MapPoint centre;
    double rp = 0, rq = 0;
};
Ellipse EllipseInBox(const Box& box);
// True when the ellipse is a circle within `resolution`: the two radii
// differ by no more than half of it.
bool IsCircle(const Ellipse& ellipse, double resolution);

// Receives the points of a curve, one after the other.
using PointSink = std::function<void(const MapPoint& point)>;

// The points of `ellipse` from the parametric angle `startDegrees` counter-
// clockwise to `endDegrees` (an end below the start goes once round, as GDAL
// reads an arc), both ends included, `verticesPerTurn` spread over a full
// turn and at least one segment. Returns how many points it gave.
size_t ArcPoints(const Ellipse& ellipse, double startDegrees, double endDegrees, int verticesPerTurn,
                 const PointSink& sink);
// The closed ring of `ellipse` from angle 0, `verticesPerTurn` points, the
// first not repeated at the end.
size_t EllipseRing(const Ellipse& ellipse, int verticesPerTurn, const PointSink& sink);
// The four corners of `box`, counter-clockwise from (minP, minQ).
size_t RectRing(const Box& box, const PointSink& sink);
// The ring of a rounded rectangle whose corner value (the format's corner
// diameter) is `corner`: each corner a quarter ellipse of radius corner / 2,
// cut to half the box's width and height, counter-clockwise from the lower
// left corner's arc, a point shared by two arcs given once, the first point
// not repeated at the end. A corner of 0 gives the four corners.
size_t RoundRectRing(const Box& box, double corner, int verticesPerTurn, const PointSink& sink);
// The largest radius of the corners of such a rounded rectangle.
double RoundRectRadius(const Box& box, double corner);

// The smallest upright box holding the four turned corners of `box`.
Box TurnedBox(const CoordinateTransform& transform, const Box& box);
// `box` widened to the nearest multiples of 10^-decimals outside it.
Box RoundOutward(const Box& box, int decimals);

// A TEXT as GDAL reads it from its box and its Angle: the box is the upright
// box about the turned text, its height (maxQ - minQ) the text's height, and
// the anchor the lower left corner of the text before it is turned about it.
struct TextPlacement {
    MapPoint anchor;
    double height = 0;
    double width = 0;
    double angle = 0;  // degrees
};
TextPlacement ReadTextPlacement(const Box& box, double angleDegrees);
// The box from which GDAL reads `placement` again: its height is the
// placement's height, its anchor the placement's anchor, and its width that
// of the turned text box (GDAL reads the width back exactly when the text
// is closer to level than to upright).
Box TextBoxFor(const TextPlacement& placement);

}  // namespace helmert
