/*
 * Builds a CoordinateTransform from rotation parameters: the centre is also the origin, Y becomes
 * P and X Q, the cosine a and the sine b.
 */
#include "coordinate_transform.h"

namespace helmert {

CoordinateTransform TransformFromRotation(const RotationParameters& rotation) {
    CoordinateTransform transform;
    transform.centreP = transform.originP = rotation.CentreY;
    transform.centreQ = transform.originQ = rotation.CentreX;
    transform.a = rotation.CosAzimuth;
    transform.b = rotation.SinAzimuth;
    return transform;
}

}  // namespace helmert
