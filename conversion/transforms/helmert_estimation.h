#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transforms/control_points.h"
#include "transforms/coordinate_transform.h"

namespace helmert {

// The model fitted to control points: a turn and a shift (scale 1), or a
// turn, a scale and a shift (the four-parameter Helmert transformation).
enum class HelmertModel { kRigid, kSimilarity };

// "rigid" or "similarity".
const char* HelmertModelName(HelmertModel model);

// What one point tells about the fit. Residuals are the transformed map pair
// minus the target pair.
struct PointFit {
    MapPair residual;
    // The residual when the parameters come from all the other points; empty
    // when those do not determine the model.
    std::optional<MapPair> leaveOneOut;
    bool flagged = false;
};

// The centre and azimuth of the window that perform a rigid fit's turn: the
// one pair the turn keeps fixed. centreY goes with the first number, centreX
// with the second.
struct EquivalentRotation {
    double centreX = 0, centreY = 0, azimuthDegrees = 0;
};

struct HelmertEstimate {
    HelmertModel model = HelmertModel::kRigid;
    // The fit as it is applied: the centroid of the map pairs lands on that
    // of the targets, so that no product of two large coordinates is formed.
    CoordinateTransform transform;

    // The parameters of p' = a p - b q + tp, q' = b p + a q + tq.
    double scale = 1;             // s; exactly 1 for the rigid model
    double rotationDegrees = 0;   // θ, counter-clockwise with p drawn to the right
    double tp = 0, tq = 0;

    // 2n - u: the observations beyond those the parameters take up.
    int redundancy = 0;
    // Standard deviation of unit weight √(Σv²/(2n - u)) and the standard
    // errors of the parameters; empty when the redundancy is 0. The scale's
    // standard error is empty for the rigid model.
    std::optional<double> sigma0;
    std::optional<double> scaleError, rotationErrorDegrees, tpError, tqError;

    // The leave-one-out distance beyond which a point is flagged; empty with
    // fewer than four points, when no point is flagged.
    std::optional<double> tolerance;
    std::vector<PointFit> points;  // in the order of the control points

    // For the rigid model with θ ≠ 0, when the fixed pair lies within 10^9
    // of the origin; about a centre farther out, the window's rotation would
    // lose more than about a micrometre of each pair to rounding.
    std::optional<EquivalentRotation> rotation;

    bool AnyFlagged() const;
};

// Fits `model` to `points` by least squares on coordinates reduced to the
// points' centroids. A point is flagged when its leave-one-out residual is
// longer than `tolerance` (default three times σ0, never below the rounding
// noise of the coordinates); with fewer than four points none is flagged.
// Throws Error when the map pairs or the target pairs hold fewer than two
// distinct points, or when `tolerance` is negative or not finite.
HelmertEstimate EstimateHelmert(const std::vector<ControlPoint>& points, HelmertModel model,
                                std::optional<double> tolerance = std::nullopt);

// Degrees, minutes and seconds that the window's fields read back as
// `degrees` (a negative count of degrees subtracts the rest, so -0.5° is
// 0°, -30′, 0″).
struct DegreesMinutesSeconds {
    int degrees = 0, minutes = 0;
    double seconds = 0;
};
DegreesMinutesSeconds ToDegreesMinutesSeconds(double degrees);

}  // namespace helmert
