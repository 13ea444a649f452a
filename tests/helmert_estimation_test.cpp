// Control points made from known parameters, with and without noise, and
// what the fit makes of them. (PROJ's helmert operation checks the
// transformation the fit describes in helmert_estimation_proj_test.cpp.)

#include "transforms/helmert_estimation.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>

#include "base/error.h"
#include "known_helmert.h"
#include "transforms/control_point_error.h"
#include "transforms/rotation.h"

namespace helmert {
namespace {

// The options of a fit that flags by a length alone.
FlagOptions Tolerance(std::optional<double> tolerance) {
    // Only the tolerance is set; every other flag option keeps its default, and an empty optional
    // means no tolerance is given at all. The degenerate-set test also passes negative and
    // infinite values through here to reach the tolerance check.
    FlagOptions flags;
    flags.tolerance = tolerance;
    return flags;
}

// The difference of two angles in degrees, folded into (-180, 180].
double AngleDifference(double a, double b) {
    // std::fmod keeps the sign of a - b, so d starts in (-360, 360) and the two folds bring it
    // into (-180, 180]. For a = -170 and b = 100, d = -270, which is at most -180, so 90 is
    // returned. For a = 179.5 and b = -179.5, d = 359, which becomes -1.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Builds the SCOPED_TRACE text for a case. A precision of 10 keeps scales such as 1.000123 and
// 0.9996 apart from 1 in failure output.
std::string Label(HelmertModel model, const Known& k) {
    std::ostringstream text;
    text.precision(10);
    text << HelmertModelName(model) << " s=" << k.scale << " θ=" << k.degrees << " t=(" << k.tp << ", " << k.tq
         << ")";
    return text.str();
}

// Pairs a model with the parameters the points are made from. The Known fields run scale, degrees,
// tp, tq, as Label and the braced initialisers use them.
struct ModelCase {
    HelmertModel model;
    Known known;
};

// Every rigid case has scale 1, because the rigid model cannot take up a scale. The angles 90, 180
// and -179.5 exercise the wrap of the rotation, and shifts of millions of metres check that large
// offsets cost no precision.
const ModelCase kExactCases[] = {
    {HelmertModel::kRigid, {1, 0, 1e6, -2e6}},
    {HelmertModel::kRigid, {1, 0.25, -1234567.891, 987654.321}},
    {HelmertModel::kRigid, {1, -37.5, 3e6, 1e6}},
    {HelmertModel::kRigid, {1, 90, 0, 0}},
    {HelmertModel::kRigid, {1, 180, 1e6, 1e6}},
    {HelmertModel::kSimilarity, {0.9996, 0, 1e6, -1e6}},
    {HelmertModel::kSimilarity, {1.000123, 12.3456, -2e6, 5e5}},
    {HelmertModel::kSimilarity, {2.5, 180, 1e6, 2e6}},
    {HelmertModel::kSimilarity, {0.5, -179.5, -1e6, -1e6}},
};

TEST(HelmertEstimation, ExactPointsGiveBackTheKnownParameters) {
    for (const ModelCase& c : kExactCases) {
        SCOPED_TRACE(Label(c.model, c.known));
        // Ten points are made from the known parameters with no noise, so only rounding separates
        // the fit from the truth.
        const HelmertEstimate e = EstimateHelmert(MakePoints(c.known, 10), c.model);
        EXPECT_NEAR(e.scale, c.known.scale, 1e-12);
        EXPECT_NEAR(AngleDifference(e.rotationDegrees, c.known.degrees), 0, 1e-10);
        EXPECT_NEAR(e.tp, c.known.tp, 1e-6);
        EXPECT_NEAR(e.tq, c.known.tq, 1e-6);
        // Redundancy is observations minus parameters: 10 points give 20 coordinates, less 3 rigid
        // parameters is 17, and less 4 similarity parameters is 16.
        EXPECT_EQ(e.redundancy, c.model == HelmertModel::kRigid ? 17 : 16);
        ASSERT_TRUE(e.sigma0);
        EXPECT_LT(*e.sigma0, 1e-6);
        ASSERT_EQ(e.points.size(), 10u);
        for (const PointFit& point : e.points) {
            EXPECT_LT(std::hypot(point.residual.p, point.residual.q), 1e-6);
            ASSERT_TRUE(point.leaveOneOut);
            EXPECT_LT(std::hypot(point.leaveOneOut->p, point.leaveOneOut->q), 1e-6);
            EXPECT_FALSE(point.flagged);  // rounding noise is no blunder
        }
        // The centre-and-azimuth form is expected only for a rigid fit with a nonzero turn. A pure
        // shift has no centre to turn about.
        EXPECT_EQ(e.rotation.has_value(), c.model == HelmertModel::kRigid && c.known.degrees != 0);
    }
}

TEST(HelmertEstimation, NoisyPointsGiveTheParametersWithinTheirStandardErrors) {
    // Each target coordinate gets normal noise of 1 cm. Twelve points with seed 7 keep the draw
    // repeatable.
    const double sigma = 0.01;
    for (const ModelCase& c : kExactCases) {
        SCOPED_TRACE(Label(c.model, c.known));
        const HelmertEstimate e = EstimateHelmert(MakePoints(c.known, 12, sigma, 7), c.model);
        ASSERT_TRUE(e.sigma0 && e.rotationErrorDegrees && e.tpError && e.tqError);
        // The band of 0.6 to 1.5 sigma leaves room for the sampling scatter of sigma0 at a
        // redundancy of only 20 to 21.
        EXPECT_GT(*e.sigma0, 0.6 * sigma);
        EXPECT_LT(*e.sigma0, 1.5 * sigma);
        // Each parameter must lie within three of its own claimed standard errors of the truth.
        EXPECT_LT(std::abs(AngleDifference(e.rotationDegrees, c.known.degrees)), 3 * *e.rotationErrorDegrees);
        EXPECT_LT(std::abs(e.tp - c.known.tp), 3 * *e.tpError);
        EXPECT_LT(std::abs(e.tq - c.known.tq), 3 * *e.tqError);
        if (c.model == HelmertModel::kSimilarity) {
            ASSERT_TRUE(e.scaleError);
            EXPECT_LT(std::abs(e.scale - c.known.scale), 3 * *e.scaleError);
        } else {
            // The rigid model fixes the scale at exactly 1 and reports no error for it.
            EXPECT_FALSE(e.scaleError);
            EXPECT_EQ(e.scale, 1);
        }
    }
}

// The standard errors claim how far estimates scatter over repeated surveys
// of the same points; repeat the survey and measure the scatter.
TEST(HelmertEstimation, StandardErrorsMatchTheScatterOfRepeatedSurveys) {
    const Known known{1.0002, -21.5, 1.5e6, -0.5e6};
    const double sigma = 0.02;
    const int trials = 400;
    for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
        SCOPED_TRACE(HelmertModelName(model));
        // The rigid run uses the same turn and shift with scale 1, since a rigid fit cannot
        // recover 1.0002.
        const Known k = model == HelmertModel::kRigid ? Known{1, known.degrees, known.tp, known.tq} : known;
        // sumSquares collects the squared deviations from the truth per parameter, and claimed
        // collects the mean of the claimed standard errors. Index 3 is the scale.
        std::array<double, 4> sumSquares{}, claimed{};
        for (int trial = 0; trial < trials; ++trial) {
            // Seeds 100 to 499 give each trial its own noise, and both models meet the same seeds.
            const HelmertEstimate e = EstimateHelmert(MakePoints(k, 8, sigma, 100 + trial), model);
            const std::array<double, 4> deviation = {AngleDifference(e.rotationDegrees, k.degrees), e.tp - k.tp,
                                                     e.tq - k.tq, e.scale - k.scale};
            // The claimed errors scale with σ0; compare them at the true σ.
            const double toTrue = sigma / *e.sigma0;
            // The rigid fit has no scale error, so value_or(0) fills the slot; the loop below
            // never reads it for rigid.
            const std::array<double, 4> errors = {*e.rotationErrorDegrees * toTrue, *e.tpError * toTrue,
                                                  *e.tqError * toTrue, e.scaleError.value_or(0) * toTrue};
            for (size_t i = 0; i < 4; ++i) {
                sumSquares[i] += deviation[i] * deviation[i];
                claimed[i] += errors[i] / trials;
            }
        }
        const char* names[] = {"rotation", "tp", "tq", "scale"};
        // Only rotation, tp and tq are judged for the rigid model.
        for (size_t i = 0; i < (model == HelmertModel::kRigid ? 3u : 4u); ++i) {
            SCOPED_TRACE(names[i]);
            // The RMS deviation over 400 trials should match the mean claimed error. An RMS from
            // 400 samples scatters by about 1/sqrt(800), roughly 3.5 %, so a 15 % band leaves a
            // wide margin.
            const double scatter = std::sqrt(sumSquares[i] / trials);
            EXPECT_GT(scatter / claimed[i], 0.85);
            EXPECT_LT(scatter / claimed[i], 1.15);
        }
    }
}

TEST(HelmertEstimation, OnePlantedBlunderIsTheOnlyPointFlagged) {
    for (const ModelCase& c : {ModelCase{HelmertModel::kRigid, {1, 33.3, 2e6, -1e6}},
                               ModelCase{HelmertModel::kSimilarity, {1.0005, -0.75, -1e6, 3e6}}}) {
        SCOPED_TRACE(Label(c.model, c.known));
        // Plants the blunder at points 0, 3, 6 and 9 in turn.
        for (size_t blunder = 0; blunder < 10; blunder += 3) {
            SCOPED_TRACE("blunder at " + std::to_string(blunder));
            std::vector<ControlPoint> points = MakePoints(c.known, 10, 0.005, 11);
            // Shifts of 0.12 and -0.09 make a 3-4-5 triangle, so the blunder is 0.15 m, thirty
            // times the 5 mm noise.
            points[blunder].targetP += 0.12;
            points[blunder].targetQ -= 0.09;
            const HelmertEstimate e = EstimateHelmert(points, c.model);
            // With neither sigma nor a tolerance given, the fit judges points by the tau test.
            EXPECT_EQ(e.rule, FlagRule::kTauTest);
            ASSERT_TRUE(e.criticalValue);
            for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(e.points[i].flagged, i == blunder) << "point " << i;
            const PointFit& bad = e.points[blunder];
            EXPECT_NEAR(std::hypot(bad.leaveOneOut->p, bad.leaveOneOut->q), 0.15, 0.02);  // the planted 0.15 m

            // A tolerance of 0.5 m exceeds the 0.15 m blunder, so a length-only rule flags
            // nothing; the tolerance replaces the statistical test.
            EXPECT_FALSE(EstimateHelmert(points, c.model, Tolerance(0.5)).AnyFlagged());
            // Even a zero tolerance returns a fit for all ten points rather than dropping any.
            EXPECT_EQ(EstimateHelmert(points, c.model, Tolerance(0.0)).points.size(), 10u);
        }
    }
}

// The flags' rates, counted over seeded sets as a surveyor meets them:
// points spread over 2 km, σ = 2 cm on every target coordinate. The default
// level promises that at most 0.1 % of sets without a blunder get a flag;
// the count may show at most 1 %. A blunder of 10 σ (in a random direction)
// among 10 points must be found in 95 % of sets, with another point flagged
// beside it in at most 5 %.
struct FlagRates {
    // othersFlagged counts only sets where the blunder was flagged and at least one other point
    // was flagged beside it.
    int sets = 0, anyFlag = 0, blunderFlagged = 0, othersFlagged = 0;
};

// Each set scatters count points uniformly over a 2 km square near (-45678, 123456) and maps them
// with Target. Every target coordinate gets 2 cm of noise, and point 0 optionally gets a 10 sigma
// blunder. Giving sigma switches the fit to the w-test.
FlagRates CountFlags(HelmertModel model, int count, int sets, bool blunder, bool sigmaKnown, unsigned seed) {
    constexpr double kSigma = 0.02;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> spread(-1000, 1000), direction(0, 2 * std::numbers::pi);
    std::normal_distribution<double> noise(0, kSigma);
    // The rigid truth has scale 1 so that the rigid model can fit it exactly.
    const Known k = model == HelmertModel::kRigid ? Known{1, 23.4, 1e6, -2e6} : Known{1.0003, -7.5, -1e6, 5e5};
    FlagRates rates;
    for (int set = 0; set < sets; ++set) {
        std::vector<ControlPoint> points;
        for (int i = 0; i < count; ++i) {
            // The fields run name, map p and q, then target p and q; the targets are filled just
            // below.
            ControlPoint point{"P" + std::to_string(i), -45678 + spread(random), 123456 + spread(random), 0, 0};
            const MapPair target = Target(k, point.p, point.q);
            point.targetP = target.p + noise(random);
            point.targetQ = target.q + noise(random);
            points.push_back(point);
        }
        if (blunder) {
            const double angle = direction(random);
            // The blunder's length is exactly 10 x 0.02 = 0.2 m whatever the angle; only its
            // direction is random.
            points[0].targetP += 10 * kSigma * std::cos(angle);
            points[0].targetQ += 10 * kSigma * std::sin(angle);
        }
        FlagOptions flags;
        if (sigmaKnown) flags.sigma = kSigma;
        const HelmertEstimate e = EstimateHelmert(points, model, flags);
        ++rates.sets;
        rates.anyFlag += e.AnyFlagged() ? 1 : 0;
        rates.blunderFlagged += e.points[0].flagged ? 1 : 0;
        bool others = false;
        // Once one other point is flagged, the short-circuit keeps others true.
        for (size_t i = 1; i < e.points.size(); ++i) others = others || e.points[i].flagged;
        rates.othersFlagged += e.points[0].flagged && others ? 1 : 0;
    }
    return rates;
}

TEST(HelmertEstimation, NoiseAloneIsFlaggedInAtMostOnePercentOfSets) {
    for (bool sigmaKnown : {false, true}) {
        for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
            SCOPED_TRACE(std::string(HelmertModelName(model)) + (sigmaKnown ? ", w-test" : ", tau-test"));
            FlagRates all;
            for (int count : {4, 5, 6, 8, 10, 15, 20, 30}) {
                // Eight point counts of 250 sets each make 2000 sets per model and test. A seed
                // per count keeps each set repeatable.
                const FlagRates rates = CountFlags(model, count, 250, false, sigmaKnown, 1000 + count);
                all.sets += rates.sets;
                all.anyFlag += rates.anyFlag;
                // Five of 250 is a 2 % ceiling per count, looser than the 1 % overall bound, since
                // small samples scatter.
                EXPECT_LE(rates.anyFlag, 5) << count << " points: " << rates.anyFlag << " of " << rates.sets;
            }
            // all.anyFlag * 100 <= all.sets states the 1 % bound in integers; with 2000 sets it
            // allows 20 flagged.
            EXPECT_LE(all.anyFlag * 100, all.sets) << all.anyFlag << " of " << all.sets << " sets flagged";
            // Prints the counts so the real rates are visible even when the test passes.
            std::printf("%s, %s: %d of %d noise-only sets flagged\n", HelmertModelName(model),
                        sigmaKnown ? "w-test" : "tau-test", all.anyFlag, all.sets);
        }
    }
}

TEST(HelmertEstimation, BlunderOfTenSigmaAmongTenPointsIsFoundAlone) {
    for (bool sigmaKnown : {false, true}) {
        for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
            SCOPED_TRACE(std::string(HelmertModelName(model)) + (sigmaKnown ? ", w-test" : ", tau-test"));
            // With 1000 sets, the bounds below demand at least 950 blunders found and at most 50
            // sets with another point flagged beside one.
            const FlagRates rates = CountFlags(model, 10, 1000, true, sigmaKnown, 77);
            EXPECT_GE(rates.blunderFlagged * 100, 95 * rates.sets) << rates.blunderFlagged << " of " << rates.sets;
            EXPECT_LE(rates.othersFlagged * 100, 5 * rates.sets) << rates.othersFlagged << " of " << rates.sets;
            std::printf("%s, %s: blunder flagged in %d of %d sets, another point beside it in %d\n",
                        HelmertModelName(model), sigmaKnown ? "w-test" : "tau-test", rates.blunderFlagged,
                        rates.sets, rates.othersFlagged);
        }
    }
}

// The map difference (300, 400) has length 500. The target difference (300.012, 400.016) is the
// same direction scaled by 1.00004, which gives length 500.02.
TEST(HelmertEstimation, FewPointsDetermineTheModelWithoutJudgingIt) {
    // Two points 500 m apart on the map and 500.02 m apart in the target.
    const std::vector<ControlPoint> two = {{"A", 0, 0, 1e6, 2e6}, {"B", 300, 400, 1e6 + 300.012, 2e6 + 400.016}};

    // Four observations against four similarity parameters leave redundancy 0. There is then no
    // sigma0 and no standard error, and a single remaining point cannot be refitted, so there is
    // no leave-one-out residual either.
    const HelmertEstimate similarity = EstimateHelmert(two, HelmertModel::kSimilarity);
    EXPECT_EQ(similarity.redundancy, 0);
    EXPECT_FALSE(similarity.sigma0);
    EXPECT_FALSE(similarity.rotationErrorDegrees);
    EXPECT_NEAR(similarity.scale, 500.02 / 500, 1e-12);
    for (const PointFit& point : similarity.points) {
        EXPECT_LT(std::hypot(point.residual.p, point.residual.q), 1e-9);
        EXPECT_FALSE(point.leaveOneOut);
    }

    // The rigid model cannot stretch: each point keeps half the misfit, and
    // the one redundant observation measures it.
    const HelmertEstimate rigid = EstimateHelmert(two, HelmertModel::kRigid);
    EXPECT_EQ(rigid.redundancy, 1);
    ASSERT_TRUE(rigid.sigma0);
    // The residuals of 0.01 at each point give sigma0 = sqrt(2 x 0.01^2 / 1) = 0.02 / sqrt(2),
    // about 0.01414.
    EXPECT_NEAR(*rigid.sigma0, 0.02 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(std::hypot(rigid.points[0].residual.p, rigid.points[0].residual.q), 0.01, 1e-9);
    // Both difference vectors point the same way, so the best turn is zero.
    EXPECT_NEAR(rigid.rotationDegrees, 0, 1e-9);
    // Without a tolerance in the options, the result carries none.
    EXPECT_FALSE(rigid.tolerance);

    // Three points, one far off: with so few, nothing is flagged.
    std::vector<ControlPoint> three = MakePoints({1, 10, 0, 0}, 3);
    // Point 1 is moved 5 m, far beyond the 0.001 tolerance given below.
    three[1].targetP += 5;
    // Three rigid points leave redundancy 3, yet the result neither reports the given tolerance
    // nor flags the 5 m point. Dropping one point still leaves two to fit, so leave-one-out
    // exists.
    const HelmertEstimate e = EstimateHelmert(three, HelmertModel::kRigid, Tolerance(0.001));
    EXPECT_FALSE(e.tolerance);
    EXPECT_FALSE(e.AnyFlagged());
    EXPECT_TRUE(e.points[1].leaveOneOut);
}

TEST(HelmertEstimation, DegenerateSetsFailWithAClearMessage) {
    struct Case {
        const char* label;
        std::vector<ControlPoint> points;
        std::optional<double> tolerance;
        const char* message;
    };
    // The cases are fewer than two points, all map pairs coinciding, all targets coinciding, and a
    // negative or infinite tolerance; tolerance is checked even when the points are fine. Each
    // message is compared exactly.
    const Case cases[] = {
        {"none", {}, {}, "基準点が足りません: 2点以上必要です"},
        {"one", {{"A", 1, 2, 3, 4}}, {}, "基準点が足りません: 2点以上必要です"},
        {"map pairs coincide",
         {{"A", 1e6, 2e6, 3, 4}, {"B", 1e6, 2e6, 5, 6}, {"C", 1e6, 2e6, 7, 8}},
         {},
         "基準点の旧座標がすべて同じ位置です: 位置の異なる点が2点以上必要です"},
        {"targets coincide",
         {{"A", 1, 2, 3, 4}, {"B", 5, 6, 3, 4}},
         {},
         "基準点の新座標がすべて同じ位置です: 位置の異なる点が2点以上必要です"},
        {"negative tolerance", {{"A", 1, 2, 3, 4}, {"B", 5, 6, 7, 8}}, -1, "許容値は0以上の数で指定します"},
        {"infinite tolerance", {{"A", 1, 2, 3, 4}, {"B", 5, 6, 7, 8}}, INFINITY, "許容値は0以上の数で指定します"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
            try {
                EstimateHelmert(c.points, model, Tolerance(c.tolerance));
                // Reached only if EstimateHelmert returned instead of throwing.
                ADD_FAILURE() << "no error";
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
    // Coincident points among distinct ones are fine, but leaving out the
    // one distinct point leaves nothing to fit.
    const std::vector<ControlPoint> points = {{"A", 0, 0, 10, 10}, {"B", 0, 0, 10, 10}, {"C", 100, 0, 110, 10}};
    // A and B share a map pair. Leaving out A still leaves B and C apart, but leaving out C leaves
    // only coincident pairs, so point 2 gets no leave-one-out residual.
    const HelmertEstimate e = EstimateHelmert(points, HelmertModel::kRigid);
    EXPECT_TRUE(e.points[0].leaveOneOut);
    EXPECT_FALSE(e.points[2].leaveOneOut);
}

// The window holds a rigid fit as a centre and an azimuth; its rotation
// about them must move every pair where the fit does.
TEST(HelmertEstimation, RigidTurnAsCentreAndAzimuthReproducesTheFit) {
    for (const Known& k : {Known{1, 0.25, -1234567.891, 987654.321}, Known{1, -37.5, 3e6, 1e6},
                           Known{1, 180, 1e6, 1e6}, Known{1, 0.5, 1e6, -2e6}, Known{1, 90, 0, 0}}) {
        SCOPED_TRACE(Label(HelmertModel::kRigid, k));
        // Six points with 3 mm noise, so the fit is not exact and the centre comes from fitted
        // values.
        const std::vector<ControlPoint> points = MakePoints(k, 6, 0.003, 5);
        const HelmertEstimate e = EstimateHelmert(points, HelmertModel::kRigid);
        ASSERT_TRUE(e.rotation);

        // Through the window's own field texts, as the settings file keeps them.
        char x[40], y[40], seconds[40];
        // %.15g mirrors the precision of the window's field text, so any loss in writing the
        // centre is part of what is tested.
        std::snprintf(x, sizeof x, "%.15g", e.rotation->centreX);
        std::snprintf(y, sizeof y, "%.15g", e.rotation->centreY);
        const DegreesMinutesSeconds dms = ToDegreesMinutesSeconds(e.rotation->azimuthDegrees);
        std::snprintf(seconds, sizeof seconds, "%.15g", dms.seconds);
        RotationParameters parameters;
        // The texts are parsed as the window reads them, with '.' as the decimal separator.
        ReadParameters(parameters, x, y, std::to_string(dms.degrees), std::to_string(dms.minutes), seconds, '.');
        // The azimuth read back must equal the fitted rotation within 1e-12 degrees.
        EXPECT_NEAR(AngleDifference(parameters.AzimuthDegrees, e.rotationDegrees), 0, 1e-12);

        // Map pairs over a wider area than the points themselves.
        for (double p : {-60000.0, -45678.0, -30000.0}) {
            for (double q : {100000.0, 123456.0, 150000.0}) {
                const auto [fp, fq] = ApplyTransform(e.transform, p, q);
                const auto [rp, rq] = RotatePoint(parameters, p, q);
                // The two routes must agree within 1e-5 m at every grid pair.
                EXPECT_NEAR(rp, fp, 1e-5);
                EXPECT_NEAR(rq, fq, 1e-5);
            }
        }
    }
    // A turn of a third of an arc second with a shift of kilometres turns
    // about a pair some 10^12 away: no centre the window could hold.
    EXPECT_FALSE(EstimateHelmert(MakePoints({1, 0.0001, 1e6, -2e6}, 6), HelmertModel::kRigid).rotation);
}

TEST(HelmertEstimation, DegreesMinutesSecondsReadBackAsTheAngle) {
    // For -0.5 and -0.001 the degrees part is 0, and an int 0 carries no sign, so the sign must
    // survive in the minutes or seconds. The values -180 and 359.75 probe the ends of the range.
    for (double degrees : {0.0, 1.5, 12.3456789, -1.5, -10.5, -0.5, -0.001, 179.99999999, -180.0, 359.75}) {
        SCOPED_TRACE(degrees);
        const DegreesMinutesSeconds dms = ToDegreesMinutesSeconds(degrees);
        EXPECT_GE(std::abs(dms.minutes), 0);
        EXPECT_LT(std::abs(dms.minutes), 60);
        EXPECT_LT(std::abs(dms.seconds), 60);
        char seconds[40];
        std::snprintf(seconds, sizeof seconds, "%.15g", dms.seconds);
        RotationParameters parameters;
        // The centre texts are 0 because only the azimuth is compared.
        ReadParameters(parameters, "0", "0", std::to_string(dms.degrees), std::to_string(dms.minutes), seconds, '.');
        EXPECT_NEAR(parameters.AzimuthDegrees, degrees, 1e-12);
    }
    // An angle no int can hold is refused, never converted.
    for (double degrees : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -3e9}) {
        SCOPED_TRACE(degrees);
        EXPECT_THROW(ToDegreesMinutesSeconds(degrees), Error);
    }
}

// The leave-one-out residuals come in closed form from one fit; they must be
// those of fitting the other points again, for sets of every shape: a point
// far from a tight cluster, coincident points, a set where leaving a point
// out leaves nothing to fit.
TEST(HelmertEstimation, LeaveOneOutResidualsAreThoseOfFittingTheOthersAgain) {
    std::vector<std::vector<ControlPoint>> sets = {
        MakePoints({1, 33.3, 2e6, -1e6}, 12, 0.01, 3),
        MakePoints({1.0005, -0.75, -1e6, 3e6}, 7, 0.05, 4),
        MakePoints({1, 0, 0, 0}, 4, 0.003, 5),
    };
    // Six points are squeezed toward (-45678, 123456) by a factor of 1000 and their targets
    // recomputed, making a tight cluster.
    std::vector<ControlPoint> cluster = MakePoints({1.0002, 12, 5e5, 5e5}, 6, 0.002, 6);
    for (ControlPoint& point : cluster) {
        point.p = -45678 + (point.p + 45678) * 1e-3;  // within a metre
        point.q = 123456 + (point.q - 123456) * 1e-3;
        const MapPair target = Target({1.0002, 12, 5e5, 5e5}, point.p, point.q);
        // Adds one millimetre of misfit per character of the point's name, a fixed, noise-free
        // offset.
        point.targetP = target.p + 0.001 * point.name.size();
        point.targetQ = target.q;
    }
    // Moving point 2 by 9000 m in p puts it far from the cluster, so it dominates the fit.
    cluster[2].p += 9000;  // ten kilometres off
    const MapPair far = Target({1.0002, 12, 5e5, 5e5}, cluster[2].p, cluster[2].q);
    // The far point is also 2 cm off its true target.
    cluster[2].targetP = far.p + 0.02;
    cluster[2].targetQ = far.q;
    sets.push_back(cluster);
    // A and B share a map pair but their targets are 1 cm apart; C and D carry the rest of the
    // geometry, and D is 2 cm off in q.
    sets.push_back({{"A", 0, 0, 10, 10}, {"B", 0, 0, 10.01, 10}, {"C", 100, 0, 110, 10}, {"D", 0, 100, 10, 110.02}});
    for (size_t s = 0; s < sets.size(); ++s) {
        for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
            SCOPED_TRACE("set " + std::to_string(s) + ", " + HelmertModelName(model));
            const std::vector<ControlPoint>& points = sets[s];
            const HelmertEstimate e = EstimateHelmert(points, model);
            for (size_t i = 0; i < points.size(); ++i) {
                // Refits without point i. A ControlPointError, as when the rest coincide, leaves
                // expected empty, and then the closed form must also give nothing.
                std::vector<ControlPoint> others = points;
                others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
                std::optional<MapPair> expected;
                try {
                    const HelmertEstimate refit = EstimateHelmert(others, model);
                    const auto [p, q] = ApplyTransform(refit.transform, points[i].p, points[i].q);
                    // A residual is fitted position minus target, the same sign the closed form
                    // must give.
                    expected = MapPair{p - points[i].targetP, q - points[i].targetQ};
                } catch (const ControlPointError&) {
                }
                ASSERT_EQ(e.points[i].leaveOneOut.has_value(), expected.has_value()) << "point " << i;
                if (!expected) continue;
                // The closed form and the refit must agree within 1e-7 m.
                EXPECT_NEAR(e.points[i].leaveOneOut->p, expected->p, 1e-7) << "point " << i;
                EXPECT_NEAR(e.points[i].leaveOneOut->q, expected->q, 1e-7) << "point " << i;
            }
        }
    }
}

TEST(HelmertEstimation, PointsBeyondReachAreRefusedWithAMessageAboutThem) {
    // The coordinates are of order 1e200, so their squares would pass the largest double, about
    // 1.8e308.
    const std::vector<ControlPoint> huge = {
        {"A", 1e200, 1e200, 0, 0}, {"B", -1e200, 3e200, 1, 1}, {"C", 5e199, -1e200, 2, 5}};
    for (HelmertModel model : {HelmertModel::kRigid, HelmertModel::kSimilarity}) {
        try {
            EstimateHelmert(huge, model);
            ADD_FAILURE() << "no error";
        } catch (const ControlPointError& error) {
            // Both the fault kind and the full message are checked, for each model.
            EXPECT_EQ(error.fault(), ControlPointFault::kNotFinite);
            EXPECT_STREQ(error.what(),
                         "基準点から変換を求められません: パラメータが有限の数にならないか、縮尺が0です（座標が大きすぎるか、新座標が旧座標に対応していません）");
        }
    }
}

TEST(HelmertEstimation, StopRequestEndsALargeFit) {
    // 20000 points give the fit enough work to consult the stop callback more than a few times.
    const std::vector<ControlPoint> points = MakePoints({1, 10, 0, 0}, 20000, 0.01);
    int calls = 0;
    FlagOptions flags;
    // The callback counts its calls and throws Cancelled on the third.
    flags.checkStop = [&calls] {
        if (++calls == 3) throw Cancelled();
    };
    EXPECT_THROW(EstimateHelmert(points, HelmertModel::kRigid, flags), Cancelled);
    // A count of exactly 3 shows that the fit ended at the throw and asked no more.
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace helmert
