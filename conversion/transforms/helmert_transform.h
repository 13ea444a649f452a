#pragma once

#include <optional>

#include "transforms/coordinate_transform.h"
#include "transforms/helmert_estimation.h"
#include "transforms/rotation.h"

namespace helmert {

// What a turn about the window's centre cannot express: a scale about the
// centre and a shift after the turn, shiftP added to the first number of each
// pair and shiftQ to the second.
struct ScaleAndShift {
    double scale = 1;
    double shiftP = 0, shiftQ = 0;
};

// The full transformation typed by hand: the turn of `rotation` about its
// centre, scaled about the centre, then shifted. Without `extra` (or with
// scale 1 and no shift) it is the rotation, operation for operation, and so
// writes the rotation's bytes. `inverse` gives the transformation that undoes
// it; for a turn alone that is the opposite angle about the same centre.
CoordinateTransform ComposeTransform(const RotationParameters& rotation,
                                     const std::optional<ScaleAndShift>& extra = std::nullopt,
                                     bool inverse = false);

// A fit as the window holds it: a centre and an azimuth, and the scale and
// shift when the fit is not a turn about a point the window can hold (a
// similarity, a shift alone, a turn about a point too far out). Then the
// centre is the centroid of the map's control points.
struct WindowParameters {
    double centreX = 0, centreY = 0, azimuthDegrees = 0;
    std::optional<ScaleAndShift> extra;
};
WindowParameters WindowParametersFromEstimate(const HelmertEstimate& estimate);

}  // namespace helmert
