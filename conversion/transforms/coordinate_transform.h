#pragma once

#include <utility>

#include "transforms/rotation.h"

namespace helmert {

// A 2D similarity (Helmert) transformation of the pairs (p, q) of a map file,
// p being the first number of a pair and q the second:
//   u = p - centreP, v = q - centreQ
//   p' = (u·a - v·b) + originP
//   q' = (u·b + v·a) + originQ
// with a = s·cos θ and b = s·sin θ. The centre is the point that lands on
// (originP, originQ); with the centre at 0 this is the classic form
// p' = a·p - b·q + tp, q' = b·p + a·q + tq. A turn about a point keeps the
// centre where it is (origin = centre), and the operations are those of
// RotatePoint, so such a transform writes the same bytes as the rotation.
// A pair in the order of the map file: p the first number, q the second.
struct MapPair {
    double p = 0, q = 0;
};

struct CoordinateTransform {
    double centreP = 0, centreQ = 0;
    double a = 1, b = 0;
    double originP = 0, originQ = 0;
};

// The turn of `rotation`: about (CentreY, CentreX) by its azimuth.
CoordinateTransform TransformFromRotation(const RotationParameters& rotation);

// The turn of `transform` in degrees, counter-clockwise with p to the right
// and q up, in (-180, 180].
double TurnDegrees(const CoordinateTransform& transform);

inline std::pair<double, double> ApplyTransform(const CoordinateTransform& t, double p, double q) {
    const double u = p - t.centreP;
    const double v = q - t.centreQ;
    const double pu = u * t.a;
    const double pv = v * t.b;
    const double qu = u * t.b;
    const double qv = v * t.a;
    return {(pu - pv) + t.originP, (qu + qv) + t.originQ};
}

}  // namespace helmert
