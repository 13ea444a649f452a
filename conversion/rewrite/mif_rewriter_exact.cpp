/*
 * Converts MIF ARC, ELLIPSE, RECT and ROUNDRECT objects to an exact transformed form, mostly by
 * sampling them into a one-polygon REGION or a PLINE whose vertex density follows the scaled
 * radius and the output resolution. Each ring or arc is a generator that takes a PointSink. It
 * runs once to count its points for the header line and again to write them, so both runs must
 * yield the same points. Circles keep their keyword with a rewritten box, and so do arcs when
 * m_quarterTurn is set. Every coordinate goes through AppendPair or AppendTurnedPair.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/error.h"
#include "numbers/coordinate_format.h"
#include "numbers/number_syntax.h"
#include "platform/text_encoding.h"
#include "rewrite/mif_rewriter.h"

namespace helmert {

// One unit of the last written decimal: at 3 decimals, 0.001.
double MifRewriter::Resolution() const { return std::pow(10.0, -m_decimals); }

// The radius is scaled first because the vertex count is judged in output units, where Resolution
// applies.
int MifRewriter::VerticesFor(double radius) const { return VerticesPerTurn(radius * m_scale, Resolution()); }

// Reads four numbers from the keyword line as two corners; a token that is not a number throws
// through KeywordNumber.
Box MifRewriter::KeywordBox(std::string_view& rest) {
    const double p1 = KeywordNumber(rest);
    const double q1 = KeywordNumber(rest);
    const double p2 = KeywordNumber(rest);
    const double q2 = KeywordNumber(rest);
    return BoxFromCorners(p1, q1, p2, q2);
}

// Writes each generated point, transformed, on a line of its own.
template <typename Generate>
void MifRewriter::WriteTurnedPoints(const Generate& generate) {
    generate([&](const MapPoint& point) {
        AppendPair(point.p, point.q);
        EndLine();
    });
}

// Runs the generator with a sink that drops every point and returns the count the generator
// reports.
template <typename Generate>
size_t MifRewriter::CountPoints(const Generate& generate) {
    return generate([](const MapPoint&) {});
}

// Writes "REGION 1", then the point count on a line starting with a space, then the points; the
// generator runs twice, once per pass.
template <typename Generate>
void MifRewriter::WriteRegion(const Generate& ring) {
    WriteKeywordAndCount("REGION", 1);
    m_out += ' ';
    AppendInteger(static_cast<int64_t>(CountPoints(ring)));
    EndLine();
    WriteTurnedPoints(ring);
}

void MifRewriter::ExactRect(std::string_view rest) {
    const Box box = KeywordBox(rest);
    WriteRegion([&](const PointSink& sink) { return RectRing(box, sink); });
}

void MifRewriter::ExactRoundRect(std::string_view rest) {
    const Box box = KeywordBox(rest);
    double corner;
    // The corner radius follows on the keyword line or, if nothing is left there, stands alone on
    // the next line, which must exist.
    if (!Trim(rest).empty()) {
        corner = KeywordNumber(rest);
    } else {
        std::string_view cornerLine;
        NeededLine(cornerLine);
        corner = PointLineNumber(cornerLine);
    }
    const int perTurn = VerticesFor(RoundRectRadius(box, corner));
    WriteRegion([&](const PointSink& sink) { return RoundRectRing(box, corner, perTurn, sink); });
}

void MifRewriter::AppendCircleBox(const Ellipse& circle) {
    const auto [p, q] = ApplyTransform(m_transform, circle.centre.p, circle.centre.q);
    const double rp = circle.rp * m_scale, rq = circle.rq * m_scale;
    AppendTurnedPair(p - rp, q - rq);
    AppendTurnedPair(p + rp, q + rq);
}

// The tolerance is one output unit in input units: resolution 0.001 at scale 2 allows 0.0005.
bool MifRewriter::IsCircleHere(const Ellipse& ellipse) const { return IsCircle(ellipse, Resolution() / m_scale); }

void MifRewriter::ExactEllipse(std::string_view rest) {
    const Ellipse ellipse = EllipseInBox(KeywordBox(rest));
    // A circle stays an ELLIPSE with its box rewritten; any other ellipse is written as a sampled
    // REGION.
    if (IsCircleHere(ellipse)) {
        m_out += "ELLIPSE";
        AppendCircleBox(ellipse);
        EndLine();
        return;
    }
    // Density follows the larger radius so the longer axis gets enough vertices.
    const int perTurn = VerticesFor(std::max(ellipse.rp, ellipse.rq));
    WriteRegion([&](const PointSink& sink) { return EllipseRing(ellipse, perTurn, sink); });
}

double MifRewriter::ArcAngle(std::string_view& rest) {
    const std::string_view token = SplitToken(rest);
    double value = 0;
    if (!ScanCoordinate(token, value)) throw Error(NotAnIntegerMessage(token));
    return value;
}

// Differs from ArcAngle only in quoting the bad token uppercased, as keyword-line errors do.
double MifRewriter::KeywordArcAngle(std::string_view& rest) {
    const std::string_view token = SplitToken(rest);
    double value = 0;
    if (!ScanCoordinate(token, value)) throw Error(NotAnIntegerMessage(UpperCopy(token)));
    return value;
}

void MifRewriter::ExactArc(std::string_view rest) {
    std::array<double, 4> corners;
    for (double& corner : corners) corner = KeywordNumber(rest);
    // The angles on the keyword line, or alone on the next line.
    const bool anglesInline = !Trim(rest).empty();
    std::string_view angleLine;
    std::string_view angles = rest;
    if (!anglesInline) {
        // A missing angle line throws the not-an-integer error with an empty token; CheckAngleLine
        // rejects a line that is not exactly two numbers before either is used.
        if (!NextLine(angleLine)) throw Error(NotAnIntegerMessage(""));
        CheckAngleLine(angleLine);
        angles = angleLine;
    }
    // Start must be read before end, since each call consumes a token from angles.
    const double start = anglesInline ? KeywordArcAngle(angles) : ArcAngle(angles);
    const double end = anglesInline ? KeywordArcAngle(angles) : ArcAngle(angles);

    const Ellipse ellipse = EllipseInBox(BoxFromCorners(corners[0], corners[1], corners[2], corners[3]));
    // Without m_quarterTurn, a non-circular arc becomes a PLINE: its points are counted for the
    // header, then written.
    if (!m_quarterTurn && !IsCircleHere(ellipse)) {
        const int perTurn = VerticesFor(std::max(ellipse.rp, ellipse.rq));
        const auto arc = [&](const PointSink& sink) { return ArcPoints(ellipse, start, end, perTurn, sink); };
        WriteKeywordAndCount("PLINE", static_cast<int32_t>(CountPoints(arc)));
        WriteTurnedPoints(arc);
        return;
    }
    WriteTurnedArc(corners, ellipse, start, end, anglesInline, angleLine);
}

void MifRewriter::WriteTurnedArc(const std::array<double, 4>& corners, const Ellipse& ellipse, double start,
                                 double end, bool anglesInline, std::string_view angleLine) {
    m_out += "ARC";
    // With m_quarterTurn the corners are transformed one by one; otherwise the box is rebuilt
    // around the transformed centre of a circle.
    if (m_quarterTurn) {
        AppendPair(corners[0], corners[1]);
        AppendPair(corners[2], corners[3]);
    } else {
        AppendCircleBox(ellipse);
    }
    // The arc keeps its sweep (an end below the start goes once round); a
    // sweep of a full turn or more keeps its end beyond the start.
    const double sweep = end < start ? end + 360.0 - start : end - start;
    // Example: start 350, end 10 gives a sweep of 10 + 360 − 350 = 20, so the end is written as
    // newStart + 20 whatever m_turn is.
    const double newStart = WrittenAngle(start + m_turn);
    const std::string startText = AngleText(start + m_turn);
    const std::string endText = sweep < 360.0 ? AngleText(newStart + sweep) : DegreesText(newStart + sweep);
    // Angles read from the keyword line are written back there, each aligned in a field of width
    // 4.
    if (anglesInline) {
        AppendAligned(startText, 4);
        AppendAligned(endText, 4);
        EndLine();
        return;
    }
    EndLine();
    // Angles from their own line keep that line's leading blanks as indent.
    size_t indent = 0;
    while (indent < angleLine.size() && IsBlank(angleLine[indent])) ++indent;
    m_out += angleLine.substr(0, indent);
    m_out += startText;
    m_out += ' ';
    m_out += endText;
    EndLine();
}

}  // namespace helmert
