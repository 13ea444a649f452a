#pragma once

#include <functional>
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
    // The point's test statistic (w or τ, see FlagRule): the square root of
    // what the sum of squared residuals loses when the point's two
    // coordinates are left out, divided by σ or σ0. Empty when no test runs.
    std::optional<double> statistic;
    bool flagged = false;
};

// How points are judged.
enum class FlagRule {
    kNone,       // fewer than four points, or too little redundancy for a test
    kTolerance,  // the leave-one-out residual is longer than a given length
    kWTest,      // Baarda's w-test: σ of a coordinate is known beforehand
    kTauTest,    // Pope's τ-test: σ0 is estimated from the residuals
};

// "none", "tolerance", "w-test" or "tau-test".
const char* FlagRuleName(FlagRule rule);

// The level of the tests when none is given: the chance that a set of
// points without a blunder gets any flag.
constexpr double kDefaultAlpha = 0.001;

struct FlagOptions {
    // A length: a point is flagged when its leave-one-out residual is longer
    // (no test runs).
    std::optional<double> tolerance;
    // The standard deviation of each coordinate, known beforehand: the
    // w-test runs with it. Without it the τ-test runs with σ0.
    std::optional<double> sigma;
    // The chance that a set of points without a blunder gets any flag; each
    // of the n points is tested at 1 - (1 - alpha)^(1/n). From 0 to 0.5,
    // both excluded.
    double alpha = kDefaultAlpha;
    // Called now and then while fitting; may throw (Cancelled) to stop.
    std::function<void()> checkStop;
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

    // The rule that flags points, its level and critical value (for the
    // tests: a point is flagged when its statistic exceeds the critical
    // value and its leave-one-out residual is longer than `tolerance`).
    FlagRule rule = FlagRule::kNone;
    double alpha = kDefaultAlpha;
    std::optional<double> pointAlpha;  // the level of each point's test
    std::optional<double> criticalValue;
    std::optional<double> sigma;  // σ of the w-test
    // For kTolerance the given length; for the tests the rounding noise of
    // the coordinates, below which no point is flagged; else empty.
    std::optional<double> tolerance;
    std::vector<PointFit> points;  // in the order of the control points

    // For the rigid model with θ ≠ 0, when the fixed pair lies within 10^9
    // of the origin; about a centre farther out, the window's rotation would
    // lose more than about a micrometre of each pair to rounding.
    std::optional<EquivalentRotation> rotation;

    bool AnyFlagged() const;
};

// Fits `model` to `points` by least squares on coordinates reduced to the
// points' centroids, and finds each point's leave-one-out residual in closed
// form from the sums of that one fit (time grows with the number of points).
// With four points or more, points are flagged by `flags`: by the tolerance
// when one is given, else by the w-test when σ is given, else by the τ-test
// (which needs a redundancy of three or more); the tests never flag a point
// whose leave-one-out residual lies within the rounding noise of the
// coordinates. Throws ControlPointError when the map pairs or the target
// pairs hold fewer than two distinct points, when the fit's parameters are
// not finite, or when a tolerance, σ or alpha is out of range.
HelmertEstimate EstimateHelmert(const std::vector<ControlPoint>& points, HelmertModel model,
                                const FlagOptions& flags = {});

// Throws ControlPointError when the tolerance, σ or alpha of `flags` is out
// of range, as EstimateHelmert does before it fits.
void CheckFlagOptions(const FlagOptions& flags);

// Degrees, minutes and seconds that the window's fields read back as
// `degrees` (a negative count of degrees subtracts the rest, so -0.5° is
// 0°, -30′, 0″).
struct DegreesMinutesSeconds {
    int degrees = 0, minutes = 0;
    double seconds = 0;
};
// Throws Error for an angle that is not finite or whose degrees do not fit
// an int.
DegreesMinutesSeconds ToDegreesMinutesSeconds(double degrees);

}  // namespace helmert
