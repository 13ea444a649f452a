/*
 * Turns a MapSample into drawable sketches: each kept object's parts go through the coordinate
 * transform into points, open lines and closed rings, with boxes, ellipses and arcs expanded into
 * outlines, and every drawn pair widens an extent the caller passes in. PictureExtent then frames
 * that extent and a centre point with a margin, and the label functions format a centre and a turn
 * angle for display. A coordinate or size that is not finite raises Error with the float overflow
 * message.
 */
#include "preview/map_sketch.h"

#include "base/error.h"
#include "numbers/number_syntax.h"
#include "rewrite/exact_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace helmert {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Ellipse outlines take one vertex per 5 degrees of sweep, and at least 2 steps.
constexpr double kDegreesPerStep = 5.0;

// Points of the ellipse inscribed in the box of `a` and `b`, from `start`
// to `end` degrees counter-clockwise (the whole ellipse when both are 0 and
// 360).
std::vector<MapPair> EllipsePoints(MapPair a, MapPair b, double start, double end, bool whole) {
    const double cp = (a.p + b.p) / 2, cq = (a.q + b.q) / 2;
    const double rp = std::abs(b.p - a.p) / 2, rq = std::abs(b.q - a.q) / 2;
    // A whole ellipse sweeps 360; otherwise the sweep is (end - start) mod 360 moved into (0,
    // 360]: start 350 and end 10 give -340, then 20, so 4 steps. Equal start and end give a full
    // 360.
    double sweep = whole ? 360.0 : std::fmod(end - start, 360.0);
    if (sweep <= 0 && !whole) sweep += 360.0;
    const int steps = std::max(2, static_cast<int>(std::ceil(sweep / kDegreesPerStep)));
    std::vector<MapPair> points;
    points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        // A whole ellipse leaves out the last vertex, which would repeat the first, so 360 degrees
        // give 72 points; an arc keeps both ends, steps + 1 points.
        if (whole && i == steps) break;
        const double angle = (start + sweep * i / steps) * kRadiansPerDegree;
        points.push_back({cp + rp * std::cos(angle), cq + rq * std::sin(angle)});
    }
    return points;
}

// Adds a drawn pair; one beyond the range of numbers cannot be drawn.
void AddToExtent(Extent& extent, MapPair pair) {
    if (!std::isfinite(pair.p) || !std::isfinite(pair.q)) throw Error(kFloatOverflowMessage);
    extent.Add(pair.p, pair.q);
}

std::vector<MapPair> BoxPoints(MapPair a, MapPair b) {
    // Corners run a, (b.p, a.q), b, (a.p, b.q): a ring of four vertices without repeating the
    // first.
    return {{a.p, a.q}, {b.p, a.q}, {b.p, b.q}, {a.p, b.q}};
}

// The outline of a ROUNDRECT of the corner value `corner` in the box of `a`
// and `b`, as the conversion writes it in exact mode.
std::vector<MapPair> RoundedBoxPoints(MapPair a, MapPair b, double corner) {
    constexpr int kVerticesPerTurn = 72;
    std::vector<MapPair> ring;
    // The ring is collected vertex by vertex through the callback, 72 vertices per turn.
    RoundRectRing(BoxFromCorners(a.p, a.q, b.p, b.q), corner, kVerticesPerTurn,
                  [&ring](const MapPoint& point) { ring.push_back({point.p, point.q}); });
    return ring;
}

}  // namespace

std::vector<Sketch> SketchSample(const MapSample& sample, const CoordinateTransform& transform, Extent& extent,
                                 bool exactShapes) {
    // An upright box keeps its shape under a quarter turn either way.
    const bool turnShapes = exactShapes && !IsQuarterTurn(transform);
    const bool changesShapes = !exactShapes && !IsQuarterTurn(transform);
    const auto turn = [&transform](std::vector<MapPair> outline) {
        for (MapPair& pair : outline) {
            const auto [p, q] = ApplyTransform(transform, pair.p, pair.q);
            pair = {p, q};
        }
        return outline;
    };
    // A ROUNDRECT that stays upright keeps its corners, scaled with the map.
    const double cornerScale = std::abs(TransformScale(transform));
    const std::vector<MapPair>& pairs = sample.Pairs();
    const std::vector<MapPart>& parts = sample.Parts();
    std::vector<Sketch> sketches;
    sketches.reserve(sample.Objects().size());
    // One buffer is reused for every part to keep its allocation; it is cleared at the start of
    // each part.
    std::vector<MapPair> turned;
    for (const MapSample::Object& object : sample.Objects()) {
        Sketch sketch;
        sketch.kind = object.kind;
        for (size_t i = object.partsBegin; i < object.partsEnd; ++i) {
            const MapPart& part = parts[i];
            turned.clear();
            for (size_t k = part.begin; k < part.end; ++k) {
                const auto [p, q] = ApplyTransform(transform, pairs[k].p, pairs[k].q);
                turned.push_back({p, q});
            }
            const bool box = part.form == PartForm::kBox || part.form == PartForm::kEllipse || part.form == PartForm::kArc;
            const bool rounded = part.form == PartForm::kBox && object.kind == ObjectKind::kRoundRect;
            // Only a box-like part with exactly two pairs takes this branch; when the turned
            // outline is made, continue skips the switch below.
            if (box && part.end - part.begin == 2) {
                // keptUpright is set only for shape parts, and is true only when shapes are
                // outlined upright in spite of a turn.
                sketch.keptUpright = changesShapes;
                if (turnShapes) {
                    // Drawn where the file has them, then turned with the map.
                    const MapPair a = pairs[part.begin], b = pairs[part.begin + 1];
                    if (part.form == PartForm::kBox) {
                        sketch.rings.push_back(turn(rounded ? RoundedBoxPoints(a, b, object.corner) : BoxPoints(a, b)));
                    } else if (part.form == PartForm::kEllipse) {
                        sketch.rings.push_back(turn(EllipsePoints(a, b, 0, 360, true)));
                    } else {
                        sketch.lines.push_back(turn(EllipsePoints(a, b, object.arcStart, object.arcEnd, false)));
                    }
                    continue;
                }
            }
            switch (part.form) {
            case PartForm::kPoints:
                sketch.points.insert(sketch.points.end(), turned.begin(), turned.end());
                break;
            case PartForm::kOpen:
                if (!turned.empty()) sketch.lines.push_back(turned);
                break;
            case PartForm::kRing:
                // A closed polygon repeats its first pair at its end.
                if (turned.size() > 1 && turned.front().p == turned.back().p && turned.front().q == turned.back().q)
                    turned.pop_back();
                if (!turned.empty()) sketch.rings.push_back(turned);
                break;
            case PartForm::kBox:
                // A box, ellipse or arc part without exactly two pairs is left out of the sketch.
                if (turned.size() == 2) {
                    sketch.rings.push_back(rounded ? RoundedBoxPoints(turned[0], turned[1], object.corner * cornerScale)
                                                   : BoxPoints(turned[0], turned[1]));
                }
                break;
            case PartForm::kEllipse:
                if (turned.size() == 2) sketch.rings.push_back(EllipsePoints(turned[0], turned[1], 0, 360, true));
                break;
            case PartForm::kArc:
                if (turned.size() == 2) {
                    sketch.lines.push_back(
                        EllipsePoints(turned[0], turned[1], object.arcStart, object.arcEnd, false));
                }
                break;
            }
        }
        // Every outline vertex and point is added to the extent after the object's parts are done;
        // a non-finite one throws and the sketches so far are lost.
        for (const auto& outlines : {&sketch.lines, &sketch.rings}) {
            for (const auto& outline : *outlines) {
                for (const MapPair& pair : outline) AddToExtent(extent, pair);
            }
        }
        for (const MapPair& pair : sketch.points) AddToExtent(extent, pair);
        sketches.push_back(std::move(sketch));
    }
    return sketches;
}

std::vector<MapPair> ArcPoints(double p, double q, double radius, double startDegrees, double sweepDegrees) {
    // One step per 2 degrees, at least 2, with both ends kept: a sweep of 90 gives 45 steps and 46
    // points; a negative sweep runs clockwise.
    const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(sweepDegrees) / 2.0)));
    std::vector<MapPair> points;
    points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        const double angle = (startDegrees + sweepDegrees * i / steps) * kRadiansPerDegree;
        points.push_back({p + radius * std::cos(angle), q + radius * std::sin(angle)});
    }
    return points;
}

Extent PictureExtent(const Extent& maps, MapPair centre) {
    Extent extent = maps;
    if (extent.empty) {
        extent.Add(centre.p, centre.q);
    } else {
        // The centre is framed only when it lies within one side length of the maps: for maps
        // spanning 0 to 10, a centre at 15 is included and one at 25 is not.
        const double side = std::max(maps.maxP - maps.minP, maps.maxQ - maps.minQ);
        if (centre.p >= maps.minP - side && centre.p <= maps.maxP + side && centre.q >= maps.minQ - side &&
            centre.q <= maps.maxQ + side) {
            extent.Add(centre.p, centre.q);
        }
    }
    double side = std::max(extent.maxP - extent.minP, extent.maxQ - extent.minQ);
    // A single point gets a square of side max(1, |p|/1000, |q|/1000) around it: (500000, 6000000)
    // gives a side of 6000.
    if (!(side > 0)) {
        // One point: a square of a size that suits its magnitude.
        side = std::max({1.0, std::abs(extent.minP) / 1000, std::abs(extent.minQ) / 1000});
        const double p = extent.minP, q = extent.minQ;
        extent.Add(p - side / 2, q - side / 2);
        extent.Add(p + side / 2, q + side / 2);
    }
    // A margin of a twentieth of the larger side goes on every edge: a side of 100 adds 5.
    const double margin = side / 20;
    extent.minP -= margin;
    extent.maxP += margin;
    extent.minQ -= margin;
    extent.maxQ += margin;
    // The widths are checked too, since subtracting two finite extremes of opposite sign can
    // overflow.
    for (const double value : {extent.minP, extent.maxP, extent.minQ, extent.maxQ, extent.maxP - extent.minP,
                               extent.maxQ - extent.minQ}) {
        if (!std::isfinite(value)) throw Error(kFloatOverflowMessage);
    }
    return extent;
}

namespace {

// Up to three decimals, trailing zeros dropped.
std::string ShortNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    if (number == "-0") number = "0";
    return number;
}

}  // namespace

std::string CentreLabel(const CoordinateTransform& transform) {
    // X shows centreQ and Y shows centreP.
    return "X " + ShortNumber(transform.centreQ) + "  Y " + ShortNumber(transform.centreP);
}

std::string TurnLabel(double degrees) {
    const char sign = degrees < 0 ? '-' : '+';
    double rest = std::abs(degrees);
    // Rounded to a hundredth of a second, then split.
    const double hundredths = std::round(rest * 360000.0);
    const long long whole = static_cast<long long>(hundredths / 360000.0);
    rest = hundredths - static_cast<double>(whole) * 360000.0;
    const int minutes = static_cast<int>(rest / 6000.0);
    const double seconds = (rest - minutes * 6000.0) / 100.0;
    std::string secondsText = ShortNumber(seconds);
    if (seconds < 10) secondsText = "0" + secondsText;
    char text[96];
    // The degree, prime and double prime signs are written as UTF-8 in the format string.
    std::snprintf(text, sizeof text, "%c%lld\u00b0%02d\u2032%s\u2033", sign, whole, minutes, secondsText.c_str());
    return text;
}

}  // namespace helmert
