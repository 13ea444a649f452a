/*
 * Builds the transform that ComposeTransform writes out of a rotation about a centre plus an
 * optional scale and shift, with its inverse. It also turns a fitted estimate back into the
 * centre, azimuth and extra values the window holds. Scale 1 and zero shifts skip the arithmetic
 * entirely.
 */
#include "transforms/helmert_transform.h"

#include <utility>

namespace helmert {

CoordinateTransform ComposeTransform(const RotationParameters& rotation, const std::optional<ScaleAndShift>& extra,
                                     bool inverse) {
    CoordinateTransform t = TransformFromRotation(rotation);
    const double scale = extra ? extra->scale : 1;
    // With scale 1 the coefficients from TransformFromRotation stay bit for bit as they are.
    if (scale != 1) {
        t.a *= scale;
        t.b *= scale;
    }
    // Adding a zero shift could turn a centre of -0 into +0 and so the sign
    // of a zero in the output.
    if (extra && extra->shiftP != 0) t.originP += extra->shiftP;
    if (extra && extra->shiftQ != 0) t.originQ += extra->shiftQ;
    // Swapping centre and origin makes the inverse map shifted points back onto the centre. The
    // cosine and negated sine turn by the opposite angle, and dividing undoes the scale.
    if (inverse) {
        std::swap(t.centreP, t.originP);
        std::swap(t.centreQ, t.originQ);
        t.a = rotation.CosAzimuth;
        t.b = -rotation.SinAzimuth;
        if (scale != 1) {
            t.a /= scale;
            t.b /= scale;
        }
    }
    return t;
}

WindowParameters WindowParametersFromEstimate(const HelmertEstimate& estimate) {
    if (estimate.rotation) {
        return {estimate.rotation->centreX, estimate.rotation->centreY, estimate.rotation->azimuthDegrees, {}};
    }
    const CoordinateTransform& t = estimate.transform;
    // The window's X pairs with the second number (Q) and Y with the first (P). Each shift is
    // origin minus centre.
    return {t.centreQ, t.centreP, estimate.rotationDegrees,
            ScaleAndShift{estimate.scale, t.originP - t.centreP, t.originQ - t.centreQ}};
}

}  // namespace helmert
