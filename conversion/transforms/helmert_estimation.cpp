#include "transforms/helmert_estimation.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"

namespace helmert {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A rotation about a centre farther out than this loses more than about a
// micrometre of every pair to rounding.
constexpr double kFarthestCentre = 1e9;

struct Centroids {
    MapPair map, target;
};

Centroids CentroidsOf(const std::vector<const ControlPoint*>& points) {
    // Summing offsets from the first point keeps the sum small for real
    // coordinates (10^5 to 10^7 m) and exact for equal ones.
    const ControlPoint& first = *points.front();
    double p = 0, q = 0, tp = 0, tq = 0;
    for (const ControlPoint* point : points) {
        p += point->p - first.p;
        q += point->q - first.q;
        tp += point->targetP - first.targetP;
        tq += point->targetQ - first.targetQ;
    }
    const double n = static_cast<double>(points.size());
    return {{first.p + p / n, first.q + q / n}, {first.targetP + tp / n, first.targetQ + tq / n}};
}

bool TwoDistinct(const std::vector<const ControlPoint*>& points, bool target) {
    for (const ControlPoint* point : points) {
        if (target ? (point->targetP != points.front()->targetP || point->targetQ != points.front()->targetQ)
                   : (point->p != points.front()->p || point->q != points.front()->q)) {
            return true;
        }
    }
    return false;
}

// The least-squares fit of `model` to `points`, without the statistics.
CoordinateTransform Fit(const std::vector<const ControlPoint*>& points, HelmertModel model) {
    const Centroids c = CentroidsOf(points);
    // With u, v the reduced map pair and U, V the reduced target pair, the
    // normal equations of the turn and scale close in these three sums.
    double uu = 0, dot = 0, cross = 0;
    for (const ControlPoint* point : points) {
        const double u = point->p - c.map.p, v = point->q - c.map.q;
        const double U = point->targetP - c.target.p, V = point->targetQ - c.target.q;
        uu += u * u + v * v;
        dot += u * U + v * V;
        cross += u * V - v * U;
    }
    CoordinateTransform t{c.map.p, c.map.q, 1, 0, c.target.p, c.target.q};
    if (model == HelmertModel::kSimilarity) {
        t.a = dot / uu;
        t.b = cross / uu;
    } else {
        const double theta = std::atan2(cross, dot);
        t.a = std::cos(theta);
        t.b = std::sin(theta);
    }
    return t;
}

bool Determined(const std::vector<const ControlPoint*>& points) {
    return points.size() >= 2 && TwoDistinct(points, false) && TwoDistinct(points, true);
}

MapPair Residual(const CoordinateTransform& t, const ControlPoint& point) {
    const auto [p, q] = ApplyTransform(t, point.p, point.q);
    return {p - point.targetP, q - point.targetQ};
}

double Length(const MapPair& v) { return std::hypot(v.p, v.q); }

}  // namespace

const char* HelmertModelName(HelmertModel model) {
    return model == HelmertModel::kRigid ? "rigid" : "similarity";
}

bool HelmertEstimate::AnyFlagged() const {
    return std::any_of(points.begin(), points.end(), [](const PointFit& point) { return point.flagged; });
}

HelmertEstimate EstimateHelmert(const std::vector<ControlPoint>& controlPoints, HelmertModel model,
                                std::optional<double> tolerance) {
    if (tolerance && !(std::isfinite(*tolerance) && *tolerance >= 0)) {
        throw Error("許容値は0以上の数で指定します");
    }
    std::vector<const ControlPoint*> all;
    for (const ControlPoint& point : controlPoints) all.push_back(&point);
    if (all.size() < 2) throw Error("基準点が足りません: 2点以上必要です");
    if (!TwoDistinct(all, false)) throw Error("基準点の旧座標がすべて同じ位置です: 位置の異なる点が2点以上必要です");
    if (!TwoDistinct(all, true)) throw Error("基準点の新座標がすべて同じ位置です: 位置の異なる点が2点以上必要です");

    HelmertEstimate e;
    e.model = model;
    e.transform = Fit(all, model);
    const CoordinateTransform& t = e.transform;
    e.scale = model == HelmertModel::kRigid ? 1.0 : std::hypot(t.a, t.b);
    e.rotationDegrees = std::atan2(t.b, t.a) / kRadiansPerDegree;
    // The shift of the plain form: where the pair (0, 0) lands.
    e.tp = t.originP - (t.centreP * t.a - t.centreQ * t.b);
    e.tq = t.originQ - (t.centreP * t.b + t.centreQ * t.a);

    const int n = static_cast<int>(all.size());
    const int unknowns = model == HelmertModel::kRigid ? 3 : 4;
    e.redundancy = 2 * n - unknowns;

    double sumSquares = 0;
    for (const ControlPoint* point : all) {
        PointFit fit;
        fit.residual = Residual(t, *point);
        sumSquares += fit.residual.p * fit.residual.p + fit.residual.q * fit.residual.q;
        e.points.push_back(fit);
    }

    if (e.redundancy > 0) {
        const double sigma0 = std::sqrt(sumSquares / e.redundancy);
        e.sigma0 = sigma0;

        // The design matrix of the reduced observations, linearised at the
        // fit: unknowns (a, b, shift p, shift q) for the similarity, (θ,
        // shift p, shift q) for the rigid model, the shifts taken at the
        // centroid.
        Eigen::MatrixXd design = Eigen::MatrixXd::Zero(2 * n, unknowns);
        for (int i = 0; i < n; ++i) {
            const double u = all[i]->p - t.centreP, v = all[i]->q - t.centreQ;
            if (model == HelmertModel::kSimilarity) {
                design.row(2 * i) << u, -v, 1, 0;
                design.row(2 * i + 1) << v, u, 0, 1;
            } else {
                design.row(2 * i) << -t.b * u - t.a * v, 1, 0;
                design.row(2 * i + 1) << t.a * u - t.b * v, 0, 1;
            }
        }
        const Eigen::MatrixXd normal = design.transpose() * design;
        const Eigen::MatrixXd cofactor =
            normal.ldlt().solve(Eigen::MatrixXd::Identity(unknowns, unknowns));

        // The reported parameters as functions of the unknowns: the shift of
        // the plain form moves with the turn about the origin of coordinates.
        const double cp = t.centreP, cq = t.centreQ;
        Eigen::MatrixXd jacobian;
        if (model == HelmertModel::kSimilarity) {
            // (s, θ, tp, tq) from (a, b, shift p, shift q)
            const double s2 = t.a * t.a + t.b * t.b, s = std::sqrt(s2);
            jacobian.resize(4, 4);
            jacobian << t.a / s, t.b / s, 0, 0,
                        -t.b / s2, t.a / s2, 0, 0,
                        -cp, cq, 1, 0,
                        -cq, -cp, 0, 1;
        } else {
            // (θ, tp, tq) from (θ, shift p, shift q)
            jacobian.resize(3, 3);
            jacobian << 1, 0, 0,
                        t.b * cp + t.a * cq, 1, 0,
                        -t.a * cp + t.b * cq, 0, 1;
        }
        const Eigen::MatrixXd covariance = sigma0 * sigma0 * jacobian * cofactor * jacobian.transpose();
        const auto error = [&](int i) { return std::sqrt(std::max(0.0, covariance(i, i))); };
        int row = 0;
        if (model == HelmertModel::kSimilarity) e.scaleError = error(row++);
        e.rotationErrorDegrees = error(row++) / kRadiansPerDegree;
        e.tpError = error(row++);
        e.tqError = error(row++);
    }

    for (int i = 0; i < n; ++i) {
        std::vector<const ControlPoint*> others;
        for (int j = 0; j < n; ++j) {
            if (j != i) others.push_back(all[j]);
        }
        if (Determined(others)) e.points[i].leaveOneOut = Residual(Fit(others, model), *all[i]);
    }

    if (n >= 4) {
        // Exact points still leave rounding noise of a few units in the last
        // digits of the coordinates; a default tolerance below it would flag
        // points at random.
        double magnitude = 1;
        for (const ControlPoint* point : all) {
            magnitude = std::max({magnitude, std::abs(point->p), std::abs(point->q), std::abs(point->targetP),
                                  std::abs(point->targetQ)});
        }
        e.tolerance = tolerance ? *tolerance : std::max(3 * e.sigma0.value_or(0), magnitude * 1e-10);
        for (PointFit& point : e.points) {
            point.flagged = point.leaveOneOut && Length(*point.leaveOneOut) > *e.tolerance;
        }
    }

    if (model == HelmertModel::kRigid && t.b != 0) {
        // The fixed pair f solves R (f - centre) + origin = f, that is
        // (I - R)(f - centre) = origin - centre, with det(I - R) = 2 (1 - cos θ)
        // = 4 sin²(θ/2), taken in the half-angle form to keep its digits.
        const double theta = std::atan2(t.b, t.a);
        const double half = std::sin(theta / 2);
        const double determinant = 4 * half * half;
        const double oneMinusCos = 2 * half * half;
        const double dp = t.originP - t.centreP, dq = t.originQ - t.centreQ;
        const double fp = (oneMinusCos * dp - t.b * dq) / determinant;
        const double fq = (t.b * dp + oneMinusCos * dq) / determinant;
        const EquivalentRotation rotation{t.centreQ + fq, t.centreP + fp, e.rotationDegrees};
        if (std::max(std::abs(rotation.centreX), std::abs(rotation.centreY)) <= kFarthestCentre) e.rotation = rotation;
    }
    return e;
}

DegreesMinutesSeconds ToDegreesMinutesSeconds(double degrees) {
    const double magnitude = std::abs(degrees);
    const double whole = std::floor(magnitude);
    const double minutesAll = (magnitude - whole) * 60;
    const double minutes = std::floor(minutesAll);
    const double seconds = (minutesAll - minutes) * 60;
    DegreesMinutesSeconds dms{static_cast<int>(whole), static_cast<int>(minutes), seconds};
    if (degrees < 0) {
        // The window subtracts minutes and seconds only after a negative
        // count of degrees; below one degree they carry the sign themselves.
        if (dms.degrees > 0) {
            dms.degrees = -dms.degrees;
        } else {
            dms.minutes = -dms.minutes;
            dms.seconds = -dms.seconds;
        }
    }
    return dms;
}

}  // namespace helmert
