#include "rewrite/exact_shapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace helmert {
namespace {

constexpr double kPi = std::numbers::pi;

// Sine and cosine of an angle in degrees, computed as GDAL computes them, so
// that the quadrant tests below fall as they do in its reader even at 90°,
// where the cosine is a tiny positive number rather than 0.
void SinCos(double degrees, double& s, double& c) {
    s = std::sin(degrees * kPi / 180.0);
    c = std::cos(degrees * kPi / 180.0);
}

// A value within a millionth of a unit of a multiple of it is that multiple:
// the noise of a turn (cos 90° is not 0) must not widen a box by a unit.
double SnappedUnits(double units) {
    const double nearest = std::round(units);
    return std::abs(units - nearest) <= 1e-6 ? nearest : units;
}

double FloorTo(double value, double scale) {
    double units = std::floor(SnappedUnits(value * scale));
    if (units / scale > value && units / scale - value > 1e-6 / scale) units -= 1;
    return units / scale + 0.0;  // never -0
}

double CeilTo(double value, double scale) {
    double units = std::ceil(SnappedUnits(value * scale));
    if (units / scale < value && value - units / scale > 1e-6 / scale) units += 1;
    return units / scale + 0.0;
}

}  // namespace

Box BoxFromCorners(double p1, double q1, double p2, double q2) {
    return {std::min(p1, p2), std::min(q1, q2), std::max(p1, p2), std::max(q1, q2)};
}

double TransformScale(const CoordinateTransform& transform) { return std::hypot(transform.a, transform.b); }

namespace {
bool IsMultipleOf(double degrees, double step) {
    const double steps = degrees / step;
    return std::abs(steps - std::round(steps)) < 1e-9;
}
}  // namespace

bool IsQuarterTurn(const CoordinateTransform& transform) { return IsMultipleOf(TurnDegrees(transform), 90); }
bool IsHalfTurn(const CoordinateTransform& transform) { return IsMultipleOf(TurnDegrees(transform), 180); }

double NormalizeDegrees(double degrees) {
    if (!std::isfinite(degrees)) return degrees;
    double normal = std::fmod(degrees, 360.0);
    if (normal < 0) normal += 360.0;
    // A tiny negative value gives 360 after the addition.
    return normal >= 360.0 ? 0.0 : normal;
}

std::string DegreesText(double degrees) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::string AngleText(double degrees) {
    std::string text = DegreesText(NormalizeDegrees(degrees));
    // A value just below 360 rounds up to it; the same direction is 0.
    if (text == "360") text = "0";
    return text;
}

double WrittenAngle(double degrees) {
    const std::string text = AngleText(degrees);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int VerticesPerTurn(double radius, double resolution) {
    constexpr int kMinimum = 72;
    if (!(radius > 0) || !(resolution > 0) || !std::isfinite(radius)) return kMinimum;
    // A chord over the parametric step h leaves the curve by at most
    // h² · radius / 8; a quarter of the resolution leaves the rest for the
    // rounding of the vertices themselves (at most half a unit on each axis).
    const double step = std::sqrt(8.0 * (resolution / 4.0) / radius);
    const double count = std::ceil(2.0 * kPi / step);
    if (!(count < kMaxVerticesPerTurn)) return kMaxVerticesPerTurn;
    return std::max(kMinimum, static_cast<int>(count));
}

Ellipse EllipseInBox(const Box& box) {
    Ellipse ellipse;
    ellipse.centre = {(box.minP + box.maxP) / 2.0, (box.minQ + box.maxQ) / 2.0};
    ellipse.rp = std::abs((box.maxP - box.minP) / 2.0);
    ellipse.rq = std::abs((box.maxQ - box.minQ) / 2.0);
    return ellipse;
}

bool IsCircle(const Ellipse& ellipse, double resolution) {
    return std::abs(ellipse.rp - ellipse.rq) <= resolution / 2.0;
}

size_t ArcPoints(const Ellipse& ellipse, double startDegrees, double endDegrees, int verticesPerTurn,
                 const PointSink& sink) {
    if (endDegrees < startDegrees) endDegrees += 360.0;
    const double span = endDegrees - startDegrees;
    // A sweep of many turns (GDAL refuses more than two) gets no more
    // segments than two turns would.
    const double wanted = std::ceil(verticesPerTurn * (span / 360.0));
    const int segments = wanted >= 1 ? static_cast<int>(std::min(wanted, 2.0 * kMaxVerticesPerTurn)) : 1;
    for (int i = 0; i <= segments; ++i) {
        const double t = (i == segments ? endDegrees : startDegrees + span * i / segments) * kPi / 180.0;
        sink({ellipse.centre.p + ellipse.rp * std::cos(t), ellipse.centre.q + ellipse.rq * std::sin(t)});
    }
    return static_cast<size_t>(segments) + 1;
}

size_t EllipseRing(const Ellipse& ellipse, int verticesPerTurn, const PointSink& sink) {
    const int count = std::max(3, verticesPerTurn);
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * kPi * i / count;
        sink({ellipse.centre.p + ellipse.rp * std::cos(t), ellipse.centre.q + ellipse.rq * std::sin(t)});
    }
    return static_cast<size_t>(count);
}

size_t RectRing(const Box& box, const PointSink& sink) {
    sink({box.minP, box.minQ});
    sink({box.maxP, box.minQ});
    sink({box.maxP, box.maxQ});
    sink({box.minP, box.maxQ});
    return 4;
}

double RoundRectRadius(const Box& box, double corner) {
    const double radius = std::abs(corner) / 2.0;
    return std::max(std::min(radius, (box.maxP - box.minP) / 2.0), std::min(radius, (box.maxQ - box.minQ) / 2.0));
}

size_t RoundRectRing(const Box& box, double corner, int verticesPerTurn, const PointSink& sink) {
    const double radius = std::abs(corner) / 2.0;
    const double rp = std::min(radius, (box.maxP - box.minP) / 2.0);
    const double rq = std::min(radius, (box.maxQ - box.minQ) / 2.0);
    if (!(rp > 0) || !(rq > 0)) return RectRing(box, sink);
    struct Corner {
        double p, q, start;
    };
    const Corner corners[] = {
        {box.minP + rp, box.minQ + rq, 180}, {box.maxP - rp, box.minQ + rq, 270},
        {box.maxP - rp, box.maxQ - rq, 0},   {box.minP + rp, box.maxQ - rq, 90},
    };
    // Points are handed on one late, so that a last point equal to the
    // first (corners that meet, a radius of half the box) can be dropped.
    size_t count = 0;
    bool held = false;
    MapPoint first, last;
    for (const Corner& c : corners) {
        ArcPoints({{c.p, c.q}, rp, rq}, c.start, c.start + 90, verticesPerTurn, [&](const MapPoint& point) {
            if (held && last.p == point.p && last.q == point.q) return;
            if (held) {
                sink(last);
                ++count;
            } else {
                first = point;
            }
            last = point;
            held = true;
        });
    }
    if (held && !(count > 0 && last.p == first.p && last.q == first.q)) {
        sink(last);
        ++count;
    }
    return count;
}

Box TurnedBox(const CoordinateTransform& transform, const Box& box) {
    Box turned;
    bool first = true;
    RectRing(box, [&](const MapPoint& corner) {
        const auto [p, q] = ApplyTransform(transform, corner.p, corner.q);
        if (first) turned = {p, q, p, q};
        first = false;
        turned.minP = std::min(turned.minP, p);
        turned.minQ = std::min(turned.minQ, q);
        turned.maxP = std::max(turned.maxP, p);
        turned.maxQ = std::max(turned.maxQ, q);
    });
    return turned;
}

Box RoundOutward(const Box& box, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return {FloorTo(box.minP, scale), FloorTo(box.minQ, scale), CeilTo(box.maxP, scale), CeilTo(box.maxQ, scale)};
}

TextPlacement ReadTextPlacement(const Box& box, double angleDegrees) {
    TextPlacement text;
    text.angle = angleDegrees;
    text.height = box.maxQ - box.minQ;
    const double h = text.height;
    double s, c;
    SinCos(angleDegrees, s, c);
    // The anchor by the quadrant of the angle, as GDAL's reader finds it.
    if (s > 0.0 && c > 0.0) {
        text.anchor = {box.minP + h * s, box.minQ};
    } else if (s > 0.0 && c < 0.0) {
        text.anchor = {box.maxP, box.minQ - h * c};
    } else if (s < 0.0 && c < 0.0) {
        text.anchor = {box.maxP + h * s, box.maxQ};
    } else {
        text.anchor = {box.minP, box.maxQ - h * c};
    }
    // GDAL derives a width from the box; a text without height keeps the
    // box's width, which GDAL would read as 0.
    const double as = std::abs(s), ac = std::abs(c);
    if (h == 0.0) {
        text.width = box.maxP - box.minP;
    } else if (ac > as) {
        text.width = std::abs(h * ((box.maxP - box.minP) - h * as) / (h * ac));
    } else {
        text.width = std::abs(h * ((box.maxQ - box.minQ) - h * ac) / (h * as));
    }
    return text;
}

Box TextBoxFor(const TextPlacement& text) {
    double s, c;
    SinCos(text.angle, s, c);
    const double h = text.height;
    const double widthP = text.height == 0.0 ? text.width : text.width * std::abs(c) + h * std::abs(s);
    const MapPoint a = text.anchor;
    Box box;
    if (s > 0.0 && c > 0.0) {
        box.minP = a.p - h * s;
        box.minQ = a.q;
        box.maxP = box.minP + widthP;
        box.maxQ = box.minQ + h;
    } else if (s > 0.0 && c < 0.0) {
        box.maxP = a.p;
        box.minQ = a.q + h * c;
        box.minP = box.maxP - widthP;
        box.maxQ = box.minQ + h;
    } else if (s < 0.0 && c < 0.0) {
        box.maxP = a.p - h * s;
        box.maxQ = a.q;
        box.minP = box.maxP - widthP;
        box.minQ = box.maxQ - h;
    } else {
        box.minP = a.p;
        box.maxQ = a.q + h * c;
        box.maxP = box.minP + widthP;
        box.minQ = box.maxQ - h;
    }
    return box;
}

}  // namespace helmert
