// The preview's sample of a map and its sketch: bounded whatever the map,
// stopped on request, and turned exactly as the conversion turns.

#include "preview/map_sample.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

#include "base/error.h"
#include "preview/map_sketch.h"
#include "transforms/rotation.h"

namespace helmert {
namespace {

// A map of `objects` polylines of `pairs` pairs each, the i-th lying at
// p = i, generated as it is read.
class GeneratedMap {
public:
    GeneratedMap(uint64_t objects, int pairs) : m_objects(objects), m_pairs(pairs) {}

    ByteSource Source() {
        return [this](char* buffer, size_t size) {
            while (m_pending.size() < size && m_next < m_objects) {
                m_pending += "Pline " + std::to_string(m_pairs) + "\n";
                for (int k = 0; k < m_pairs; ++k) {
                    m_pending += std::to_string(m_next) + " " + std::to_string(k) + "\n";
                }
                ++m_next;
            }
            const size_t count = std::min(size, m_pending.size());
            m_pending.copy(buffer, count);
            m_pending.erase(0, count);
            return count;
        };
    }

private:
    uint64_t m_objects;
    int m_pairs;
    uint64_t m_next = 0;
    std::string m_pending;
};

TEST(MapSample, StaysWithinItsLimitsAndSpansTheWholeMap) {
    struct Case {
        uint64_t objects;
        int pairs;
    };
    // Many small objects, and few long ones.
    for (const Case test : {Case{200000, 3}, Case{300, 5000}, Case{20, 100}}) {
        const SampleLimits limits{10000, 1000, 500};
        GeneratedMap map(test.objects, test.pairs);
        MapSample sample(limits);
        ASSERT_TRUE(SampleMap(map.Source(), sample, std::stop_token{}));
        const std::string label = std::to_string(test.objects) + " x " + std::to_string(test.pairs);
        EXPECT_EQ(sample.ObjectsSeen(), test.objects) << label;
        EXPECT_LE(sample.Objects().size(), limits.maxObjects) << label;
        EXPECT_LE(sample.Pairs().size(), limits.maxPairs) << label;
        EXPECT_EQ(sample.Thinned(), test.objects * test.pairs > limits.maxPairs || test.pairs > 500) << label;
        // The extent is that of the whole map, and the kept objects spread
        // over it, not only over its beginning.
        EXPECT_EQ(sample.Bounds().minP, 0) << label;
        EXPECT_EQ(sample.Bounds().maxP, static_cast<double>(test.objects - 1)) << label;
        EXPECT_EQ(sample.Bounds().maxQ, test.pairs - 1) << label;
        double lastP = 0;
        for (const MapPart& part : sample.Parts()) {
            ASSERT_GE(part.end - part.begin, 2u) << label;
            lastP = std::max(lastP, sample.Pairs()[part.begin].p);
            // Every line keeps its ends.
            EXPECT_EQ(sample.Pairs()[part.end - 1].q, test.pairs - 1) << label;
        }
        EXPECT_GE(lastP, 0.9 * static_cast<double>(test.objects - 1)) << label;
    }
}

TEST(MapSample, ReadingStopsWhenAskedAndReportsOnTheWay) {
    GeneratedMap endless(UINT64_MAX, 10);
    MapSample sample;
    std::stop_source stop;
    int reports = 0;
    uint64_t lastBytes = 0;
    const bool ended = SampleMap(endless.Source(), sample, stop.get_token(), std::chrono::milliseconds(0),
                                 [&](const MapSample& soFar, uint64_t bytesRead) {
                                     EXPECT_GT(bytesRead, lastBytes);
                                     EXPECT_EQ(&soFar, &sample);
                                     lastBytes = bytesRead;
                                     if (++reports == 5) stop.request_stop();
                                 });
    EXPECT_FALSE(ended);
    EXPECT_EQ(reports, 5);
    EXPECT_GT(sample.ObjectsSeen(), 0u);
}

TEST(MapSample, AFailureOfTheMapPassesThrough) {
    const std::string mif = "Point 1 2\nLine 1 2 3 x\n";
    size_t position = 0;
    MapSample sample;
    try {
        SampleMap(
            [&](char* buffer, size_t size) {
                const size_t count = std::min(size, mif.size() - position);
                mif.copy(buffer, count, position);
                position += count;
                return count;
            },
            sample, std::stop_token{});
        FAIL() << "no failure";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "'X' は浮動小数点数ではありません");
    }
}

MapSample SampleOf(const std::string& mif) {
    size_t position = 0;
    MapSample sample;
    SampleMap(
        [&](char* buffer, size_t size) {
            const size_t count = std::min(size, mif.size() - position);
            mif.copy(buffer, count, position);
            position += count;
            return count;
        },
        sample, std::stop_token{});
    return sample;
}

TEST(MapSketch, TurnedPairsAreThoseOfTheRotation) {
    RotationParameters rotation;
    ReadParameters(rotation, "1000", "2000", "30", "0", "0", '.');
    const CoordinateTransform transform = TransformFromRotation(rotation);
    const MapSample sample = SampleOf("Point 2100 1000\nPline 2\n2000 1000\n2000 1100\nRegion 1\n 4\n0 0\n1 0\n1 1\n0 0\n");
    Extent extent;
    const std::vector<Sketch> sketches = SketchSample(sample, transform, extent);
    ASSERT_EQ(sketches.size(), 3u);
    ASSERT_EQ(sketches[0].points.size(), 1u);
    EXPECT_NEAR(sketches[0].points[0].p, 2086.6025403784, 1e-9);
    EXPECT_NEAR(sketches[0].points[0].q, 1050, 1e-9);
    // The centre stays; north turns to the left, counter-clockwise.
    ASSERT_EQ(sketches[1].lines.size(), 1u);
    EXPECT_EQ(sketches[1].lines[0][0].p, 2000);
    EXPECT_EQ(sketches[1].lines[0][0].q, 1000);
    EXPECT_NEAR(sketches[1].lines[0][1].p, 1950, 1e-9);
    EXPECT_NEAR(sketches[1].lines[0][1].q, 1086.6025403784, 1e-9);
    // A closed ring drops its repeated last pair.
    ASSERT_EQ(sketches[2].rings.size(), 1u);
    EXPECT_EQ(sketches[2].rings[0].size(), 3u);
    EXPECT_NEAR(TurnDegrees(transform), 30, 1e-12);
    EXPECT_NEAR(extent.maxP, 2086.6025403784, 1e-9);

    // The untransformed sketch is the map as it is, and turning back gives it.
    Extent before;
    const std::vector<Sketch> same = SketchSample(sample, CoordinateTransform{}, before);
    EXPECT_EQ(same[0].points[0].p, 2100);
    EXPECT_EQ(same[0].points[0].q, 1000);
    SetAzimuth(rotation, -30);
    Extent back;
    const Sketch returned = SketchSample(SampleOf("Point 2086.6025403784 1050\n"), TransformFromRotation(rotation), back)[0];
    EXPECT_NEAR(returned.points[0].p, 2100, 1e-9);
    EXPECT_NEAR(returned.points[0].q, 1000, 1e-9);
}

TEST(MapSketch, BoxesStayUprightBetweenTheirTurnedCorners) {
    RotationParameters rotation;
    ReadParameters(rotation, "0", "0", "90", "0", "0", '.');
    const MapSample sample = SampleOf("Rect 1 2 3 4\nEllipse 0 0 4 2\nArc 0 0 4 2 0 90\n");
    Extent extent;
    const std::vector<Sketch> sketches = SketchSample(sample, TransformFromRotation(rotation), extent);
    ASSERT_EQ(sketches.size(), 3u);
    // (1, 2) and (3, 4) turn to (-2, 1) and (-4, 3): the box between them.
    ASSERT_EQ(sketches[0].rings.size(), 1u);
    const auto& box = sketches[0].rings[0];
    ASSERT_EQ(box.size(), 4u);
    for (const MapPair& corner : box) {
        EXPECT_TRUE(std::abs(corner.p + 2) < 1e-9 || std::abs(corner.p + 4) < 1e-9) << corner.p;
        EXPECT_TRUE(std::abs(corner.q - 1) < 1e-9 || std::abs(corner.q - 3) < 1e-9) << corner.q;
    }
    // The ellipse in the box (0, 0)-(-2, 4): centre (-1, 2), radii 1 and 2.
    ASSERT_EQ(sketches[1].rings.size(), 1u);
    for (const MapPair& point : sketches[1].rings[0]) {
        EXPECT_NEAR(std::pow(point.p + 1, 2) + std::pow((point.q - 2) / 2, 2), 1, 1e-9);
    }
    // The arc keeps its angles: a quarter from the right end to the top.
    ASSERT_EQ(sketches[2].lines.size(), 1u);
    const auto& arc = sketches[2].lines[0];
    EXPECT_NEAR(arc.front().p, 0, 1e-9);
    EXPECT_NEAR(arc.front().q, 2, 1e-9);
    EXPECT_NEAR(arc.back().p, -1, 1e-9);
    EXPECT_NEAR(arc.back().q, 4, 1e-9);
}

// A ROUNDRECT is drawn with its rounded corners, as the output states it:
// upright between its turned corners with the corner scaled with the map,
// or, with exact shapes, the turned rounded outline the output writes.
TEST(MapSketch, RoundRectsKeepTheirRoundedCorners) {
    // Twice the size, turned by 30° about the origin.
    const double turn = 30 * std::numbers::pi / 180;
    const CoordinateTransform transform{0, 0, 2 * std::cos(turn), 2 * std::sin(turn), 0, 0};
    const MapSample sample = SampleOf("Roundrect 0 0 10 4 2\n");
    const auto nearest = [](const std::vector<MapPair>& ring, MapPair corner) {
        double least = 1e300;
        for (const MapPair& point : ring) least = std::min(least, std::hypot(point.p - corner.p, point.q - corner.q));
        return least;
    };
    const auto turned = [&](double p, double q) {
        const auto [tp, tq] = ApplyTransform(transform, p, q);
        return MapPair{tp, tq};
    };
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact shapes" : "upright");
        Extent extent;
        const std::vector<Sketch> sketches = SketchSample(sample, transform, extent, exact);
        ASSERT_EQ(sketches.size(), 1u);
        ASSERT_EQ(sketches[0].rings.size(), 1u);
        const std::vector<MapPair>& ring = sketches[0].rings[0];
        EXPECT_GT(ring.size(), 8u);
        // Each corner of radius r (1, and 2 once scaled) is cut off: the
        // outline passes r(√2 − 1) from the box's corner.
        const double cut = 2 * (std::sqrt(2.0) - 1);
        if (exact) {
            for (const MapPair& corner : {turned(0, 0), turned(10, 0), turned(10, 4), turned(0, 4)}) {
                EXPECT_NEAR(nearest(ring, corner), cut, 1e-9);
            }
        } else {
            const MapPair a = turned(0, 0), b = turned(10, 4);
            for (const MapPair& corner : {a, b, MapPair{a.p, b.q}, MapPair{b.p, a.q}}) {
                EXPECT_NEAR(nearest(ring, corner), cut, 1e-9);
            }
        }
    }
}

}  // namespace
}  // namespace helmert
