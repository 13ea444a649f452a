/*
 * Checks the geometry used when a map is turned. This covers written angles, quarter and half
 * turns, and polygons standing in for ellipses, arcs and rounded rectangles. It also covers Bounds
 * turned and rounded outward, and the box and Angle of a TEXT. Turn builds a transform rotating
 * about a centre, Collect gathers what a generator sends to its sink, and LargestGap measures how
 * far a polygon strays from the true ellipse. Tolerances follow each case's resolution or
 * decimals.
 */
#include "rewrite/exact_shapes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "transforms/rotation.h"

namespace helmert {
namespace {

constexpr double kPi = std::numbers::pi;

// centreP is stored as CentreY and centreQ as CentreX, so p pairs with the rotation's Y.
// SetAzimuth sets the turn in degrees before the transform is built.
CoordinateTransform Turn(double degrees, double centreP = 0, double centreQ = 0) {
    RotationParameters rotation;
    rotation.CentreY = centreP;
    rotation.CentreX = centreQ;
    SetAzimuth(rotation, degrees);
    return TransformFromRotation(rotation);
}

template <typename Generate>
std::vector<MapPoint> Collect(Generate generate) {
    std::vector<MapPoint> points;
    // The generator returns how many points it sent, and this count must equal what actually
    // reached the sink.
    const size_t count = generate([&](const MapPoint& point) { points.push_back(point); });
    EXPECT_EQ(count, points.size());
    return points;
}

double SegmentDistance(const MapPoint& x, const MapPoint& a, const MapPoint& b) {
    const double dp = b.p - a.p, dq = b.q - a.q;
    const double length2 = dp * dp + dq * dq;
    // Projects x onto the line through a and b, and clamps t to 0..1 so the nearest point stays on
    // the segment. A segment of zero length gives t 0, the distance to a.
    double t = length2 > 0 ? ((x.p - a.p) * dp + (x.q - a.q) * dq) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x.p - (a.p + t * dp), x.q - (a.q + t * dq));
}

// The largest distance of a densely sampled true ellipse from the closed
// polygon `ring`, whose vertex k stands at the parametric angle 2πk/n.
double LargestGap(const Ellipse& ellipse, const std::vector<MapPoint>& ring) {
    const size_t n = ring.size();
    // Sixteen samples per vertex, so sample i lies in the span that starts at vertex i/16.
    const size_t samples = 16 * n;
    double largest = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double t = 2 * kPi * static_cast<double>(i) / static_cast<double>(samples);
        const MapPoint x{ellipse.centre.p + ellipse.rp * std::cos(t), ellipse.centre.q + ellipse.rq * std::sin(t)};
        double nearest = INFINITY;
        const size_t k = i / 16;
        // Only the segments around vertex k are tried. Starting j at k+n-1 keeps the size_t from
        // wrapping below zero, so for k 0 and n 72, j runs 71, 72, 73, giving segments 71 to 0, 0
        // to 1 and 1 to 2.
        for (size_t j = k + n - 1; j <= k + n + 1; ++j)
            nearest = std::min(nearest, SegmentDistance(x, ring[j % n], ring[(j + 1) % n]));
        largest = std::max(largest, nearest);
    }
    return largest;
}

TEST(ExactShapes, AnglesAreWrittenInZeroTo360WithAtMostSixDecimals) {
    struct Case {
        double degrees;
        const char* expected;
    };
    // Angles are brought into 0 to 360 and rounded to six decimals, with trailing zeros dropped.
    // So 359.9999999 and -1e-12 both become 0, and 1.5/432, which is 0.00347222…, becomes
    // 0.003472. WrittenAngle must equal the number the text shows.
    const Case cases[] = {
        {30, "30"},        {-45, "315"},       {360, "0"},          {720.5, "0.5"},
        {121.5, "121.5"},  {1.5 / 432, "0.003472"}, {359.9999999, "0"}, {-1e-12, "0"},
        {90.0000004, "90"}, {179.25, "179.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(AngleText(c.degrees), c.expected);
        EXPECT_EQ(WrittenAngle(c.degrees), std::stod(c.expected));
    }
}

TEST(ExactShapes, QuarterAndHalfTurnsAreRecognised) {
    struct Case {
        double degrees;
        bool quarter, half;
    };
    // Only multiples of 90 are quarter turns, and only 0 and 180 are half turns, wherever the
    // centre is. The 90.0001 row shows that a turn just off 90 is not taken for one.
    const Case cases[] = {{0, true, true},     {90, true, false},  {180, true, true},  {-90, true, false},
                          {270, true, false},  {30, false, false}, {-45, false, false},
                          {90.0001, false, false}, {1.5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(IsQuarterTurn(Turn(c.degrees, 35000, -12000)), c.quarter);
        EXPECT_EQ(IsHalfTurn(Turn(c.degrees, 35000, -12000)), c.half);
    }
}

TEST(ExactShapes, ApproximationsStayWithinTheResolution) {
    struct Case {
        double rp, rq, resolution;
    };
    const Case cases[] = {
        {1, 1, 1e-3}, {50, 50, 1e-3}, {200, 100, 1e-3}, {5000, 20, 1e-3}, {0.01, 0.004, 1e-9}, {3, 3, 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rp << " x " << c.rq << " at " << c.resolution);
        const Ellipse ellipse{{100, -200}, c.rp, c.rq};
        // VerticesPerTurn chooses the count from the larger radius and the resolution.
        const int perTurn = VerticesPerTurn(std::max(c.rp, c.rq), c.resolution);
        EXPECT_GE(perTurn, 72);
        const std::vector<MapPoint> ring =
            Collect([&](const PointSink& sink) { return EllipseRing(ellipse, perTurn, sink); });
        ASSERT_EQ(ring.size(), static_cast<size_t>(perTurn));
        // A quarter of the resolution, the rest being left for the rounding
        // of the written vertices.
        EXPECT_LE(LargestGap(ellipse, ring), c.resolution / 4);
    }
    // A tiny radius still gets the floor of 72, and a huge one is capped at kMaxVerticesPerTurn.
    EXPECT_EQ(VerticesPerTurn(0.001, 1e-3), 72);
    EXPECT_EQ(VerticesPerTurn(1e30, 1e-3), kMaxVerticesPerTurn);
}

TEST(ExactShapes, ArcsRunCounterClockwiseAndRoundTheEndOfTheTurn) {
    const Ellipse circle{{0, 0}, 1, 1};
    struct Case {
        double start, end, span;
    };
    // Arcs go counter-clockwise from start to end. So 350 to 10 spans 20 degrees across 0, 0 to
    // 360 is a full turn, and equal ends give the two-point minimum.
    const Case cases[] = {{0, 90, 90}, {350, 10, 20}, {0, 360, 360}, {90, 180, 90}, {45, 45, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const std::vector<MapPoint> points =
            Collect([&](const PointSink& sink) { return ArcPoints(circle, c.start, c.end, 72, sink); });
        ASSERT_GE(points.size(), 2u);
        // The ends must land on the exact start and end angles, not on the nearest 5° step.
        EXPECT_NEAR(points.front().p, std::cos(c.start * kPi / 180), 1e-12);
        EXPECT_NEAR(points.front().q, std::sin(c.start * kPi / 180), 1e-12);
        EXPECT_NEAR(points.back().p, std::cos(c.end * kPi / 180), 1e-12);
        EXPECT_NEAR(points.back().q, std::sin(c.end * kPi / 180), 1e-12);
        // 72 to a full turn: one segment per 5°.
        EXPECT_EQ(points.size(), std::max<size_t>(2, static_cast<size_t>(c.span / 5) + 1));
        // Each step turns counter-clockwise.
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_GE(points[i - 1].p * points[i].q - points[i - 1].q * points[i].p, 0);
    }
}

TEST(ExactShapes, RoundedRectanglesCutTheirCornersAsGdalDraws) {
    struct Case {
        Box box;
        double corner;
        MapPoint first;     // start of the lower left corner's arc
        size_t corners;     // how many points are corners of the box itself
    };
    // The arc radius is half the corner, so corner 10 starts at (0, 5), and corner 0 keeps the
    // four box corners. A corner too large is cut to the shorter side, so 40 on a height of 20
    // starts at (0, 10). A 20 by 20 box with corner 20 becomes a circle.
    const Case cases[] = {
        {{0, 0, 100, 80}, 10, {0, 5}, 0},
        {{0, 0, 100, 80}, 0, {0, 0}, 4},
        {{0, 0, 100, 20}, 40, {0, 10}, 0},    // radius cut to half the height: sides of length 0 vanish
        {{0, 0, 20, 20}, 20, {0, 10}, 0},     // a circle: no point twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.maxP << " x " << c.box.maxQ << " corner " << c.corner);
        const std::vector<MapPoint> ring =
            Collect([&](const PointSink& sink) { return RoundRectRing(c.box, c.corner, 72, sink); });
        EXPECT_NEAR(ring.front().p, c.first.p, 1e-12);
        EXPECT_NEAR(ring.front().q, c.first.q, 1e-12);
        size_t corners = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const MapPoint& a = ring[i];
            // The last point is compared with the first, so a closing repeat would also fail.
            const MapPoint& b = ring[(i + 1) % ring.size()];
            EXPECT_FALSE(a.p == b.p && a.q == b.q) << "point " << i << " repeated";
            EXPECT_TRUE(a.p >= c.box.minP && a.p <= c.box.maxP && a.q >= c.box.minQ && a.q <= c.box.maxQ);
            if ((a.p == c.box.minP || a.p == c.box.maxP) && (a.q == c.box.minQ || a.q == c.box.maxQ)) ++corners;
        }
        EXPECT_EQ(corners, c.corners);
    }
}

TEST(ExactShapes, CirclesAreToldApartFromEllipsesByTheResolution) {
    // The box sides 10.0009 and 10 count as a circle at resolution 1e-3, while 10.0011 and 10 do
    // not.
    EXPECT_TRUE(IsCircle(EllipseInBox({-1, -1, 1, 1}), 1e-3));
    // The corners give a 0.3 by 0.3 box, which must pass even at 1e-9 despite the rounding in the
    // subtractions.
    EXPECT_TRUE(IsCircle(EllipseInBox(BoxFromCorners(0.1, 0.2, 0.4, 0.5)), 1e-9));
    EXPECT_TRUE(IsCircle(EllipseInBox({0, 0, 10.0009, 10}), 1e-3));
    EXPECT_FALSE(IsCircle(EllipseInBox({0, 0, 10.0011, 10}), 1e-3));
    EXPECT_FALSE(IsCircle(EllipseInBox({0, 0, 4, 2}), 1e-3));
}

TEST(ExactShapes, BoundsTurnAndRoundOutward) {
    struct Case {
        Box bounds;
        double degrees;
        int decimals;
        Box expected;
    };
    // The turn is counter-clockwise and the result rounds outward. At 45° the square reaches
    // 1000·√2, 1414.2135…, written as 1414.214. At 30° the corner (400, 0) goes to (346.410…,
    // 200), written as 346.411. With zero turn, 0.0001 rounds down to 0 and 1.0005 rounds up to
    // 1.001.
    const Case cases[] = {
        {{-1000, -1000, 1000, 1000}, 45, 3, {-1414.214, -1414.214, 1414.214, 1414.214}},
        {{-1000, -1000, 1000, 1000}, 90, 3, {-1000, -1000, 1000, 1000}},
        {{0, 0, 400, 200}, 30, 3, {-100, 0, 346.411, 373.206}},
        {{0, 0, 400, 200}, 0, 3, {0, 0, 400, 200}},
        {{-180, -90, 180, 90}, 0, 9, {-180, -90, 180, 90}},
        {{0.0001, -0.0001, 1.0005, 2.0004}, 0, 3, {0, -0.001, 1.001, 2.001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << "° to " << c.decimals << " decimals");
        const Box turned = RoundOutward(TurnedBox(Turn(c.degrees), c.bounds), c.decimals);
        const double unit = std::pow(10.0, -c.decimals);
        // A tolerance of a hundredth of the last decimal means each side must match the expected
        // value to that decimal.
        EXPECT_NEAR(turned.minP, c.expected.minP, unit / 100);
        EXPECT_NEAR(turned.minQ, c.expected.minQ, unit / 100);
        EXPECT_NEAR(turned.maxP, c.expected.maxP, unit / 100);
        EXPECT_NEAR(turned.maxQ, c.expected.maxQ, unit / 100);
        // Every turned corner lies inside, but for the noise of the turn.
        const Box exact = TurnedBox(Turn(c.degrees), c.bounds);
        EXPECT_LE(turned.minP, exact.minP + 1e-9);
        EXPECT_LE(turned.minQ, exact.minQ + 1e-9);
        EXPECT_GE(turned.maxP, exact.maxP - 1e-9);
        EXPECT_GE(turned.maxQ, exact.maxQ - 1e-9);
    }
}

// GDAL reads a TEXT's anchor and height from its box and Angle; the box
// written for a turned placement must give back that placement.
TEST(ExactShapes, TextBoxesGiveBackTheirPlacement) {
    // Every box is read at every angle and turned about (35000, -12000). The result is written
    // with TextBoxFor and read again, which must give the turned anchor and the original height.
    const double angles[] = {0, 15, 30, 45, 60, 90, 120, 180, 200, 270, 300, 315, 359.5};
    const Box boxes[] = {{0, 1, 2, 3}, {-11960, 35040, -11940, 35060}, {10, 10, 410, 30}};
    for (const Box& box : boxes) {
        for (double angle : angles) {
            for (double turn : {0.0, 30.0, 90.0, 180.0, -45.0}) {
                SCOPED_TRACE(testing::Message() << "box at " << box.minP << " angle " << angle << " turn " << turn);
                const CoordinateTransform transform = Turn(turn, 35000, -12000);
                const TextPlacement before = ReadTextPlacement(box, angle);
                TextPlacement wanted = before;
                const auto [p, q] = ApplyTransform(transform, before.anchor.p, before.anchor.q);
                wanted.anchor = {p, q};
                // The new Angle goes through WrittenAngle, so the box is built for the angle as it
                // will stand in the file.
                wanted.angle = WrittenAngle(angle + turn);
                const TextPlacement after = ReadTextPlacement(TextBoxFor(wanted), wanted.angle);
                EXPECT_NEAR(after.anchor.p, wanted.anchor.p, 1e-9);
                EXPECT_NEAR(after.anchor.q, wanted.anchor.q, 1e-9);
                EXPECT_NEAR(after.height, before.height, 1e-9);
                const double c = std::abs(std::cos(wanted.angle * kPi / 180));
                const double s = std::abs(std::sin(wanted.angle * kPi / 180));
                // The width is compared only when the written angle is nearer level than upright,
                // that is when |cos| is above |sin|.
                if (c > s) {
                    EXPECT_NEAR(after.width, before.width, 1e-9);
                }
            }
        }
    }
}

TEST(ExactShapes, TextAnchorIsTheLowerLeftCornerGdalReads) {
    // As GDAL reads all_geoms.mif: box 0 1 2 3 at 30° is anchored at (1, 1).
    const TextPlacement text = ReadTextPlacement({0, 1, 2, 3}, 30);
    EXPECT_NEAR(text.anchor.p, 1, 1e-12);
    EXPECT_NEAR(text.anchor.q, 1, 1e-12);
    EXPECT_EQ(text.height, 2);
    // A level box is anchored at its lower-left corner with width 10. At 90° the same box is
    // anchored at (2, 0), its lower-right corner.
    const TextPlacement level = ReadTextPlacement({0, 0, 10, 2}, 0);
    EXPECT_EQ(level.anchor.p, 0);
    EXPECT_EQ(level.anchor.q, 0);
    EXPECT_EQ(level.width, 10);
    const TextPlacement upright = ReadTextPlacement({0, 0, 10, 2}, 90);
    EXPECT_NEAR(upright.anchor.p, 2, 1e-12);
    EXPECT_NEAR(upright.anchor.q, 0, 1e-12);
}

}  // namespace
}  // namespace helmert
