/*
 * Builds a turn about a fixed centre from rotation parameters, and reads back any transform's turn
 * in degrees.
 */
#include "transforms/coordinate_transform.h"

#include <cmath>
#include <numbers>

namespace helmert {

CoordinateTransform TransformFromRotation(const RotationParameters& rotation) {
    CoordinateTransform transform;
    // CentreY goes with p, the first number; the origin equals the centre, so the centre stays
    // where it is.
    transform.centreP = transform.originP = rotation.CentreY;
    transform.centreQ = transform.originQ = rotation.CentreX;
    transform.a = rotation.CosAzimuth;
    transform.b = rotation.SinAzimuth;
    return transform;
}

double TurnDegrees(const CoordinateTransform& transform) {
    // atan2 drops the scale: a = 0, b = 2 gives 90.
    return std::atan2(transform.b, transform.a) * 180.0 / std::numbers::pi;
}

}  // namespace helmert
