/*
 * Draws a map's sample before and after the turn as an SVG picture and writes it to a file.
 * WritePreviewSvg reads the map's .MIF into a MapSample through SampleMap and passes it to
 * PreviewSvg. PreviewSvg sketches the sample twice and sizes an 800-pixel-wide view from both. It
 * then writes the groups "before", "after", "upright" (only when such objects exist), "key",
 * "centre", "turn" and "north". Each pair is written as x = p, y = -q so that survey X points up,
 * and every width, radius and font size is a count of pixels times the map units of one pixel.
 */
#include "svg_preview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/error.h"
#include "files/file_names.h"
#include "files/mif_conversion.h"
#include "files/output_files.h"
#include "platform/stop_signals.h"
#include "files/map_runner.h"
#include "messages.h"
#include "platform/file_io.h"
#include "preview/map_sketch.h"

namespace helmert {
namespace {

// The height follows the view's shape: a view 2000 wide and 1000 high gives 800 by round(800 *
// 1000 / 2000) = 400 pixels.
constexpr double kPixelWidth = 800;

// The shortest text that reads back as `value`, in the C locale's form.
void AppendNumber(std::string& out, double value) {
    // -0.0 compares equal to 0, so the assignment turns it into +0.
    if (value == 0) value = 0;  // no "-0"
    char text[32];
    // Without a format argument, to_chars writes the shortest text that reads back exactly, and 32
    // bytes hold the longest such form of a double.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// "p,-q" of a map pair, the SVG y axis pointing down.
void AppendPoint(std::string& out, const MapPair& pair) {
    AppendNumber(out, pair.p);
    out += ',';
    AppendNumber(out, -pair.q);
}

// Used both as a points attribute and after a path's M, where the pairs after the first continue
// the outline as straight lines.
void AppendPoints(std::string& out, const std::vector<MapPair>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += ' ';
        AppendPoint(out, points[i]);
    }
}

// A single arc whose end is its start draws nothing, hence two arcs of 2r each way from the
// leftmost point: centre (10,20), r 2.5 gives "M7.5,-20a2.5,2.5 0 1 0 5,0a2.5,2.5 0 1 0 -5,0".
void AppendCircleData(std::string& out, const MapPair& centre, double radius) {
    // Two half circles make a whole one within a path.
    out += 'M';
    AppendPoint(out, {centre.p - radius, centre.q});
    for (const double toward : {2 * radius, -2 * radius}) {
        out += "a";
        AppendNumber(out, radius);
        out += ',';
        AppendNumber(out, radius);
        out += " 0 1 0 ";
        AppendNumber(out, toward);
        out += ",0";
    }
}

// Uses the simplest element that fits: a lone point becomes a circle, a lone line a polyline and a
// lone ring a polygon.
void AppendSketch(std::string& out, const Sketch& sketch, double pointRadius) {
    const size_t outlines = sketch.lines.size() + sketch.rings.size();
    if (outlines == 0 && sketch.points.size() == 1) {
        out += "<circle cx=\"";
        AppendNumber(out, sketch.points[0].p);
        out += "\" cy=\"";
        AppendNumber(out, -sketch.points[0].q);
        out += "\" r=\"";
        AppendNumber(out, pointRadius);
        out += "\"/>\n";
    } else if (outlines == 1 && sketch.points.empty() && sketch.lines.size() == 1) {
        out += "<polyline points=\"";
        AppendPoints(out, sketch.lines[0]);
        out += "\"/>\n";
    } else if (outlines == 1 && sketch.points.empty()) {
        out += "<polygon points=\"";
        AppendPoints(out, sketch.rings[0]);
        out += "\"/>\n";
    } else {
        // Several outlines, several points, or nothing at all (NONE, an
        // object without pairs): one path, which may be empty.
        out += "<path d=\"";
        // Each outline starts its own subpath with M, so separate lines are not joined, and each
        // ring is closed with Z.
        for (const auto& line : sketch.lines) {
            out += 'M';
            AppendPoints(out, line);
        }
        for (const auto& ring : sketch.rings) {
            out += 'M';
            AppendPoints(out, ring);
            out += 'Z';
        }
        for (const MapPair& point : sketch.points) AppendCircleData(out, point, pointRadius);
        out += "\"/>\n";
    }
}

void AppendLine(std::string& out, MapPair a, MapPair b) {
    out += "<line x1=\"";
    AppendNumber(out, a.p);
    out += "\" y1=\"";
    AppendNumber(out, -a.q);
    out += "\" x2=\"";
    AppendNumber(out, b.p);
    out += "\" y2=\"";
    AppendNumber(out, -b.q);
    out += "\"/>\n";
}

// `text` has no character that XML escapes.
void AppendText(std::string& out, MapPair at, double size, const std::string& text, const char* anchor = "start") {
    out += "<text stroke=\"none\" x=\"";
    AppendNumber(out, at.p);
    out += "\" y=\"";
    AppendNumber(out, -at.q);
    out += "\" font-size=\"";
    AppendNumber(out, size);
    out += "\" text-anchor=\"";
    out += anchor;
    out += "\">";
    out += text;
    out += "</text>\n";
}

// A filled arrowhead at `tip` pointing along the unit direction (dp, dq).
void AppendArrowhead(std::string& out, MapPair tip, double dp, double dq, double size) {
    const double bp = tip.p - dp * size, bq = tip.q - dq * size;
    const double np = -dq * size / 2, nq = dp * size / 2;
    out += "<polygon stroke=\"none\" points=\"";
    AppendPoints(out, {tip, {bp + np, bq + nq}, {bp - np, bq - nq}});
    out += "\"/>\n";
}

}  // namespace

std::string PreviewSvg(const MapSample& sample, const CoordinateTransform& transform, bool exactShapes) {
    Extent maps;
    // Both calls are given the same Extent, so the view set from it covers the map before and
    // after the turn.
    const std::vector<Sketch> before = SketchSample(sample, CoordinateTransform{}, maps);
    const std::vector<Sketch> after = SketchSample(sample, transform, maps, exactShapes);
    const MapPair centre{transform.centreP, transform.centreQ};
    const Extent view = PictureExtent(maps, centre);
    const double width = view.maxP - view.minP, height = view.maxQ - view.minQ;
    const double side = std::max(width, height);
    // A view 2000 map units wide gives 2.5 units per pixel, so a 1-pixel stroke is 2.5 units wide
    // at any map scale.
    const double pixel = width / kPixelWidth;  // map units of one pixel

    std::string out;
    out.reserve(64 * (before.size() + after.size()) + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    AppendNumber(out, kPixelWidth);
    out += "\" height=\"";
    AppendNumber(out, std::round(kPixelWidth * height / width));
    out += "\" viewBox=\"";
    AppendNumber(out, view.minP);
    out += ' ';
    // The top edge of the viewBox is -maxQ because y is -q.
    AppendNumber(out, -view.maxQ);
    out += ' ';
    AppendNumber(out, width);
    out += ' ';
    AppendNumber(out, height);
    out += "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" font-family=\"sans-serif\">\n";

    const auto openGroup = [&](const char* id, const char* stroke, const char* fill, double strokeWidth) {
        out += "<g id=\"";
        out += id;
        out += "\" stroke=\"";
        out += stroke;
        out += "\" fill=\"";
        out += fill;
        out += "\" stroke-width=\"";
        AppendNumber(out, strokeWidth * pixel);
        out += "\">\n";
    };
    const double pointRadius = 2.5 * pixel;
    openGroup("before", "#a0a0a0", "none", 1.0);
    for (const Sketch& sketch : before) AppendSketch(out, sketch, pointRadius);
    out += "</g>\n";
    openGroup("after", "#d0402a", "none", 1.2);
    // Objects kept upright are left out of "after" and drawn later in their own colour, so they
    // lie on top of it.
    uint64_t upright = 0;
    for (const Sketch& sketch : after) {
        if (sketch.keptUpright) {
            ++upright;
        } else {
            AppendSketch(out, sketch, pointRadius);
        }
    }
    out += "</g>\n";
    // The objects whose shape the conversion changes, in a colour of their own.
    if (upright > 0) {
        openGroup("upright", "#8020c8", "none", 1.2);
        for (const Sketch& sketch : after) {
            if (sketch.keptUpright) AppendSketch(out, sketch, pointRadius);
        }
        out += "</g>\n";
    }
    // The key and, for a sample, how much of the map it shows.
    openGroup("key", "none", "#000000", 1);
    // minQ is the picture's bottom edge, so the key's text starts 8 pixels from the bottom left
    // and each further line sits 14 pixels higher.
    MapPair line{view.minP + 8 * pixel, view.minQ + 8 * pixel};
    if (sample.Thinned()) {
        AppendText(out, line, 11 * pixel,
                   "図形 " + std::to_string(sample.ObjectsSeen()) + " のうち " +
                       std::to_string(sample.Objects().size()) + " を表示（間引き）");
        line.q += 14 * pixel;
    }
    if (upright > 0) {
        AppendText(out, line, 11 * pixel, "形が変わる図形 " + std::to_string(upright));
        line.q += 14 * pixel;
    }
    const std::pair<const char*, const char*> keys[] = {
        {"#a0a0a0", "変換前"}, {"#d0402a", "変換後"}, {"#8020c8", "形が変わる図形"}};
    for (size_t i = 0; i < (upright > 0 ? 3u : 2u); ++i) {
        // The first entry is the highest: with upright objects the three entries sit 36, 22 and 8
        // pixels above the bottom edge, and without them the two sit 22 and 8 pixels above it.
        const MapPair at{view.maxP - 110 * pixel, view.minQ + (8 + 14 * double((upright > 0 ? 2 : 1) - i)) * pixel};
        out += "<g stroke=\"";
        out += keys[i].first;
        out += "\" stroke-width=\"";
        AppendNumber(out, 2 * pixel);
        out += "\">";
        // The sample stroke is 24 pixels long and lies 4 pixels above the baseline of its text,
        // which starts 30 pixels to the right.
        AppendLine(out, {at.p, at.q + 4 * pixel}, {at.p + 24 * pixel, at.q + 4 * pixel});
        out += "</g>\n";
        AppendText(out, {at.p + 30 * pixel, at.q}, 11 * pixel, keys[i].second);
    }
    out += "</g>\n";

    // The centre: a cross and its X and Y.
    const double arm = 8 * pixel;
    openGroup("centre", "#1060c0", "#1060c0", 1.5);
    AppendLine(out, {centre.p - arm, centre.q}, {centre.p + arm, centre.q});
    AppendLine(out, {centre.p, centre.q - arm}, {centre.p, centre.q + arm});
    // A lower q lies lower in the picture, so the label sits below and to the right of the cross.
    AppendText(out, {centre.p + arm * 1.2, centre.q - arm * 1.8}, 12 * pixel, CentreLabel(transform));
    out += "</g>\n";

    // The turn: an arc from north by the angle, its arrowhead showing the
    // sense, and the angle.
    const double turn = TurnDegrees(transform);
    // 12% of the larger side, capped at 60 pixels: with a side of 2000 and 2.5 units per pixel,
    // the radius is min(240, 150) = 150.
    const double radius = std::min(side * 0.12, 60 * pixel);
    const std::vector<MapPair> arc = ArcPoints(centre.p, centre.q, radius, 90, turn);
    openGroup("turn", "#1060c0", "none", 1.5);
    out += "<polyline points=\"";
    AppendPoints(out, arc);
    out += "\"/>\n";
    // (-sin, cos) of the end angle is the counter-clockwise tangent there, and `sense` reverses it
    // for a clockwise turn: for a turn of 90 the end angle is 180° and the arrow points toward -q.
    const double end = (90 + turn) * std::numbers::pi / 180;
    const double sense = turn < 0 ? -1 : 1;
    out += "<g fill=\"#1060c0\">\n";
    AppendArrowhead(out, arc.back(), -std::sin(end) * sense, std::cos(end) * sense, 9 * pixel);
    // radius + 6 pixels above the centre puts the angle just above the arc's top.
    AppendText(out, {centre.p, centre.q + radius + 6 * pixel}, 12 * pixel,
               TurnLabel(turn) + (turn < 0 ? "（時計回り）" : "（反時計回り）"), "middle");
    out += "</g>\n</g>\n";

    // North: survey X points up, Y to the right.
    const MapPair foot{view.minP + 20 * pixel, view.maxQ - 70 * pixel};
    openGroup("north", "#303030", "#303030", 1.5);
    AppendLine(out, foot, {foot.p, foot.q + 40 * pixel});
    AppendArrowhead(out, {foot.p, foot.q + 50 * pixel}, 0, 1, 10 * pixel);
    AppendText(out, {foot.p, foot.q + 54 * pixel}, 13 * pixel, "X", "middle");
    AppendLine(out, foot, {foot.p + 24 * pixel, foot.q});
    AppendArrowhead(out, {foot.p + 32 * pixel, foot.q}, 1, 0, 8 * pixel);
    AppendText(out, {foot.p + 36 * pixel, foot.q - 4 * pixel}, 11 * pixel, "Y");
    out += "</g>\n</svg>\n";
    return out;
}

void WritePreviewSvg(const std::string& inName, const std::string& svgPath, const CoordinateTransform& transform,
                     FolderListings& listings, bool exactShapes) {
    // The picture is written under a temporary name and moved into place; a
    // map's name is refused, so that it can never take a map's place.
    if (IsMapExtension(Extension(svgPath))) throw Error(Fill(_("'%1' is the name of a map file, not of a picture"), {svgPath}));
    // A failure to read names the .MIF tried (and the line of its text).
    const std::string mifPath = DeriveMapFileNames(inName, "", listings).inMif;
    MapSample sample;
    bool read = false;
    try {
        InputFile mif(mifPath);
        // Once a stop signal arrives, the reader returns 0 as at the end of the file. A
        // default-constructed stop_token never reports a stop request.
        read = SampleMap(
            [&](char* buffer, size_t size) -> size_t { return StopSignal() ? 0 : mif.Read(buffer, size); }, sample,
            std::stop_token{});
    } catch (MapFileError& error) {
        error.SetFile(mifPath);
        throw;
    } catch (const Error& error) {
        throw MapFileError(error.what(), mifPath, 0);
    }
    // When the sample was not read or a stop arrived, the function returns without writing a
    // picture or raising an error.
    if (!read || StopSignal()) return;
    const std::string svg = PreviewSvg(sample, transform, exactShapes);
    ReplacementFile file(svgPath);
    file.Write(svg.data(), svg.size());
    file.Close();
    // Commit follows Close, so the picture takes its name only once it has been written and closed
    // in full.
    file.Commit();
}

}  // namespace helmert
