#include "transforms/helmert_estimation.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "base/error.h"
#include "transforms/control_point_error.h"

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

const char* FlagRuleName(FlagRule rule) {
    switch (rule) {
    case FlagRule::kNone: return "none";
    case FlagRule::kTolerance: return "tolerance";
    case FlagRule::kWTest: return "w-test";
    case FlagRule::kTauTest: return "tau-test";
    }
    return "";
}

bool HelmertEstimate::AnyFlagged() const {
    return std::any_of(points.begin(), points.end(), [](const PointFit& point) { return point.flagged; });
}

namespace {

}  // namespace

void CheckFlagOptions(const FlagOptions& flags) {
    const auto text = [](double value) {
        char buffer[64];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    if (flags.tolerance && !(std::isfinite(*flags.tolerance) && *flags.tolerance >= 0)) {
        throw ControlPointError(ControlPointFault::kBadTolerance, {text(*flags.tolerance)});
    }
    if (flags.sigma && !(std::isfinite(*flags.sigma) && *flags.sigma > 0)) {
        throw ControlPointError(ControlPointFault::kBadSigma, {text(*flags.sigma)});
    }
    if (!(flags.alpha > 0 && flags.alpha < 0.5)) throw ControlPointError(ControlPointFault::kBadAlpha, {text(flags.alpha)});
}

namespace {

// The sums of the reduced coordinates that the fit and every leave-one-out
// fit close in: with u, v the map pair and U, V the target pair, each less
// its centroid.
struct ReducedSums {
    double uu = 0, UU = 0, dot = 0, cross = 0;
};

CoordinateTransform FitFromSums(const Centroids& c, const ReducedSums& sums, HelmertModel model) {
    CoordinateTransform t{c.map.p, c.map.q, 1, 0, c.target.p, c.target.q};
    if (model == HelmertModel::kSimilarity) {
        t.a = sums.dot / sums.uu;
        t.b = sums.cross / sums.uu;
    } else {
        const double theta = std::atan2(sums.cross, sums.dot);
        t.a = std::cos(theta);
        t.b = std::sin(theta);
    }
    return t;
}

// The leave-one-out residuals of every point from the sums of the whole fit.
// Leaving out point i, whose reduced pairs are (u, v) and (U, V), moves the
// centroids by -1/(n-1) of them and takes n/(n-1) of their products from the
// sums; the point then lies at n/(n-1) (u, v) from the new centroid. This is
// the hat matrix's closed form, exact for the rigid model too. Where a sum
// loses most of its digits by the subtraction (a point far from all others;
// at most one point of three or more), the point is refitted from the others.
void LeaveOneOut(const std::vector<const ControlPoint*>& all, const Centroids& c, const ReducedSums& sums,
                 HelmertModel model, const FlagOptions& flags, std::vector<PointFit>& fits) {
    const size_t n = all.size();
    const double k = static_cast<double>(n) / static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        if (flags.checkStop && i % 4096 == 4095) flags.checkStop();
        const ControlPoint& point = *all[i];
        const double u = point.p - c.map.p, v = point.q - c.map.q;
        const double U = point.targetP - c.target.p, V = point.targetQ - c.target.q;
        ReducedSums others{sums.uu - k * (u * u + v * v), sums.UU - k * (U * U + V * V),
                           sums.dot - k * (u * U + v * V), sums.cross - k * (u * V - v * U)};
        if (!(others.uu > 1e-2 * sums.uu && others.UU > 1e-2 * sums.UU)) {
            std::vector<const ControlPoint*> rest;
            rest.reserve(n - 1);
            for (size_t j = 0; j < n; ++j) {
                if (j != i) rest.push_back(all[j]);
            }
            if (Determined(rest)) fits[i].leaveOneOut = Residual(Fit(rest, model), point);
            continue;
        }
        const CoordinateTransform t = FitFromSums({}, others, model);
        fits[i].leaveOneOut = MapPair{k * (t.a * u - t.b * v - U), k * (t.b * u + t.a * v - V)};
    }
}

// One fit of `points` with its residuals and leave-one-out residuals.
struct CoreFit {
    Centroids centroids;
    ReducedSums sums;
    CoordinateTransform transform;
    std::vector<PointFit> points;
    int redundancy = 0;
    std::optional<double> sigma0;
};

CoreFit FitPoints(const std::vector<const ControlPoint*>& all, HelmertModel model, const FlagOptions& flags) {
    CoreFit fit;
    fit.centroids = CentroidsOf(all);
    const Centroids& c = fit.centroids;
    for (size_t i = 0; i < all.size(); ++i) {
        if (flags.checkStop && i % 4096 == 4095) flags.checkStop();
        const ControlPoint& point = *all[i];
        const double u = point.p - c.map.p, v = point.q - c.map.q;
        const double U = point.targetP - c.target.p, V = point.targetQ - c.target.q;
        fit.sums.uu += u * u + v * v;
        fit.sums.UU += U * U + V * V;
        fit.sums.dot += u * U + v * V;
        fit.sums.cross += u * V - v * U;
    }
    fit.transform = FitFromSums(c, fit.sums, model);
    fit.redundancy = 2 * static_cast<int>(all.size()) - (model == HelmertModel::kRigid ? 3 : 4);
    double sumSquares = 0;
    fit.points.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const MapPair r = Residual(fit.transform, *all[i]);
        fit.points[i].residual = r;
        sumSquares += r.p * r.p + r.q * r.q;
    }
    if (fit.redundancy > 0) fit.sigma0 = std::sqrt(sumSquares / fit.redundancy);
    return fit;
}

// The per-point level that gives `alpha` for any flag among `tests` points.
double PointLevel(double alpha, size_t tests) {
    return -std::expm1(std::log1p(-alpha) / static_cast<double>(tests));
}

// The test of one round: its critical value, its level for each point and
// the scale the statistics are divided by; empty when no test can run.
struct TestRound {
    double critical = 0, level = 0, scale = 0;
};

std::optional<TestRound> RoundOfTests(const CoreFit& fit, const FlagOptions& flags) {
    size_t tests = 0;
    for (const PointFit& point : fit.points) tests += point.leaveOneOut ? 1 : 0;
    if (tests == 0) return std::nullopt;
    TestRound round;
    round.level = PointLevel(flags.alpha, tests);
    if (flags.sigma) {
        // What a point's coordinates add to the sum of squares is σ² χ² with
        // two degrees of freedom: its tail beyond c² is exp(-c²/2).
        round.critical = std::sqrt(-2 * std::log(round.level));
        round.scale = *flags.sigma;
    } else {
        // With σ0 estimated, τ² / f of a point follows Beta(1, (f - 2) / 2),
        // whose tail beyond x is (1 - x)^((f - 2) / 2).
        const int f = fit.redundancy;
        if (f < 3 || !fit.sigma0) return std::nullopt;
        round.critical = std::sqrt(f * -std::expm1(std::log(round.level) * 2 / (f - 2)));
        round.scale = *fit.sigma0;
    }
    return round;
}

// w or τ of a point: the square root of what the sum of squares loses when
// the point is left out, r·l with r the residual and l the leave-one-out
// residual (r = (I - H) l), over σ or σ0.
double Statistic(const PointFit& point, double scale) {
    const double lost =
        std::max(0.0, point.residual.p * point.leaveOneOut->p + point.residual.q * point.leaveOneOut->q);
    return scale > 0 ? std::sqrt(lost) / scale : (lost > 0 ? INFINITY : 0.0);
}

// Data snooping flags the point of the largest statistic beyond the
// critical value, fits the rest again and tests them anew, so that a
// blunder's pull on its neighbours flags none of them. After this many rounds
// every point beyond the critical value of the last round is flagged at once,
// which keeps the time linear.
constexpr int kSnoopingRounds = 20;

// Flags the points of `e` by the rule `flags` chooses; `fit` is the fit of
// all points.
void FlagPoints(HelmertEstimate& e, const std::vector<const ControlPoint*>& all, const CoreFit& whole,
                const FlagOptions& flags) {
    const size_t n = all.size();
    e.alpha = flags.alpha;
    if (n < 4) return;
    if (flags.tolerance) {
        e.rule = FlagRule::kTolerance;
        e.tolerance = *flags.tolerance;
        for (PointFit& point : e.points) {
            point.flagged = point.leaveOneOut && Length(*point.leaveOneOut) > *e.tolerance;
        }
        return;
    }
    // Exact points still leave rounding noise of a few units in the last
    // digits of the coordinates; no test may flag a point within it.
    double magnitude = 1;
    for (const ControlPoint* point : all) {
        magnitude = std::max({magnitude, std::abs(point->p), std::abs(point->q), std::abs(point->targetP),
                              std::abs(point->targetQ)});
    }
    const double floor = magnitude * 1e-10;

    std::vector<size_t> active(n);
    for (size_t i = 0; i < n; ++i) active[i] = i;
    std::optional<CoreFit> refit;
    for (int round = 0;; ++round) {
        const CoreFit& fit = round == 0 ? whole : *refit;
        const std::optional<TestRound> test = RoundOfTests(fit, flags);
        if (!test) return;
        if (round == 0) {
            e.rule = flags.sigma ? FlagRule::kWTest : FlagRule::kTauTest;
            e.sigma = flags.sigma;
            e.criticalValue = test->critical;
            e.pointAlpha = test->level;
            e.tolerance = floor;
        }
        std::vector<size_t> beyond;  // positions in `active`
        for (size_t k = 0; k < active.size(); ++k) {
            const PointFit& point = fit.points[k];
            if (!point.leaveOneOut) continue;
            const double statistic = Statistic(point, test->scale);
            e.points[active[k]].statistic = statistic;
            if (statistic > test->critical && Length(*point.leaveOneOut) > floor) beyond.push_back(k);
        }
        if (beyond.empty()) return;
        if (round + 1 == kSnoopingRounds || active.size() <= 4) {
            for (size_t k : beyond) e.points[active[k]].flagged = true;
            return;
        }
        const size_t worst = *std::max_element(beyond.begin(), beyond.end(), [&](size_t a, size_t b) {
            return *e.points[active[a]].statistic < *e.points[active[b]].statistic;
        });
        e.points[active[worst]].flagged = true;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(worst));
        std::vector<const ControlPoint*> rest;
        rest.reserve(active.size());
        for (size_t index : active) rest.push_back(all[index]);
        if (!Determined(rest)) return;
        refit = FitPoints(rest, e.model, flags);
        LeaveOneOut(rest, refit->centroids, refit->sums, e.model, flags, refit->points);
    }
}

// The standard errors of the reported parameters from σ0 and the design of
// the reduced observations, linearised at the fit.
void StandardErrors(HelmertEstimate& e, const std::vector<const ControlPoint*>& all, double sumUu) {
    const CoordinateTransform& t = e.transform;
    const bool similarity = e.model == HelmertModel::kSimilarity;
    const int unknowns = similarity ? 4 : 3;
    const double n = static_cast<double>(all.size());
    // With reduced coordinates the normal matrix is diagonal: Σ(u² + v²)
    // for the turn (and scale), n for each shift.
    Eigen::MatrixXd cofactor = Eigen::MatrixXd::Zero(unknowns, unknowns);
    const double turnScale = similarity ? sumUu : sumUu * (t.a * t.a + t.b * t.b);
    int row = 0;
    cofactor(row, row) = 1 / turnScale;
    ++row;
    if (similarity) {
        cofactor(row, row) = 1 / sumUu;
        ++row;
    }
    cofactor(row, row) = 1 / n;
    cofactor(row + 1, row + 1) = 1 / n;

    // The reported parameters as functions of the unknowns: the shift of
    // the plain form moves with the turn about the origin of coordinates.
    const double cp = t.centreP, cq = t.centreQ;
    Eigen::MatrixXd jacobian;
    if (similarity) {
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
    const double sigma0 = *e.sigma0;
    const Eigen::MatrixXd covariance = sigma0 * sigma0 * jacobian * cofactor * jacobian.transpose();
    const auto error = [&](int i) { return std::sqrt(std::max(0.0, covariance(i, i))); };
    row = 0;
    if (similarity) e.scaleError = error(row++);
    e.rotationErrorDegrees = error(row++) / kRadiansPerDegree;
    e.tpError = error(row++);
    e.tqError = error(row++);
}

// Refuses a fit whose sums or parameters overflowed (coordinates of 1e160
// and more), or whose scale is 0: such a fit would write a map of inf, nan
// or a single point.
void CheckFinite(const HelmertEstimate& e, const ReducedSums& sums) {
    const CoordinateTransform& t = e.transform;
    for (double value : {sums.uu, sums.UU, sums.dot, sums.cross, t.centreP, t.centreQ, t.a, t.b, t.originP,
                         t.originQ, e.scale, e.rotationDegrees, e.tp, e.tq, e.sigma0.value_or(0)}) {
        if (!std::isfinite(value)) throw ControlPointError(ControlPointFault::kNotFinite);
    }
    if (!(e.scale > 0)) throw ControlPointError(ControlPointFault::kNotFinite);
}

}  // namespace

HelmertEstimate EstimateHelmert(const std::vector<ControlPoint>& controlPoints, HelmertModel model,
                                const FlagOptions& flags) {
    CheckFlagOptions(flags);
    std::vector<const ControlPoint*> all;
    all.reserve(controlPoints.size());
    for (const ControlPoint& point : controlPoints) all.push_back(&point);
    if (all.size() < 2) throw ControlPointError(ControlPointFault::kTooFewPoints);
    if (!TwoDistinct(all, false)) throw ControlPointError(ControlPointFault::kMapPointsCoincide);
    if (!TwoDistinct(all, true)) throw ControlPointError(ControlPointFault::kTargetPointsCoincide);

    HelmertEstimate e;
    e.model = model;
    CoreFit whole = FitPoints(all, model, flags);
    e.transform = whole.transform;
    const CoordinateTransform& t = e.transform;
    e.scale = model == HelmertModel::kRigid ? 1.0 : std::hypot(t.a, t.b);
    e.rotationDegrees = std::atan2(t.b, t.a) / kRadiansPerDegree;
    // The shift of the plain form: where the pair (0, 0) lands.
    e.tp = t.originP - (t.centreP * t.a - t.centreQ * t.b);
    e.tq = t.originQ - (t.centreP * t.b + t.centreQ * t.a);
    e.redundancy = whole.redundancy;
    e.sigma0 = whole.sigma0;
    CheckFinite(e, whole.sums);
    if (e.sigma0) StandardErrors(e, all, whole.sums.uu);

    LeaveOneOut(all, whole.centroids, whole.sums, model, flags, whole.points);
    e.points = whole.points;
    FlagPoints(e, all, whole, flags);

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
    if (!(magnitude < 2147483648.0)) throw Error("角度が有限の数ではないか、大きすぎます");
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
