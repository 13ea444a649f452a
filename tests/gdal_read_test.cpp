// Reads every sample map and its rotated copy with GDAL's ogrinfo, an
// independent reader, and checks that both hold the same features with the
// same attributes, each point where the rotation puts it; with exact shapes,
// also every rectangle, ellipse, arc and label turned as a whole.

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "files/mif_conversion.h"
#include "rewrite/exact_shapes.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

constexpr double kPiOver180 = 3.14159265358979323846 / 180;

struct Feature {
    std::vector<std::string> fields;  // "name (Type) = value" lines
    std::string geometryKinds;        // the WKT words, "POLYGON" or "GEOMETRYCOLLECTION POLYGON ..."
    std::vector<double> numbers;      // every coordinate in order
    std::string style;                // the OGR style string
};

std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer;
    while (size_t count = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), count);
    pclose(pipe);
    return output;
}

std::vector<Feature> ReadWithGdal(const fs::path& mif, std::string& diagnostics) {
    const std::string output = Run("ogrinfo -ro -al -q '" + mif.string() + "' 2>&1");
    std::vector<Feature> features;
    std::istringstream lines(output);
    std::string line;
    const std::regex number(R"([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)");
    const std::regex word(R"([A-Z]+)");
    while (std::getline(lines, line)) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("Warning", 0) == 0) {
            // Name the file the same way for input and output.
            for (size_t at; (at = line.find(mif.string())) != std::string::npos;) line.replace(at, mif.string().size(), "MAP");
            diagnostics += line + "\n";
        }
        if (line.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
            continue;
        }
        if (features.empty() || line.size() < 3 || line.rfind("  ", 0) != 0) continue;
        const std::string body = line.substr(2);
        if (body.rfind("Style = ", 0) == 0) {
            features.back().style = body.substr(8);
            continue;
        }
        if (body.find(" = ") != std::string::npos) {
            features.back().fields.push_back(body);
        } else if (std::isupper(static_cast<unsigned char>(body[0]))) {
            for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it)
                features.back().geometryKinds += it->str() + " ";
            for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it)
                features.back().numbers.push_back(std::stod(it->str()));
        }
    }
    return features;
}

// The object keyword of every object of the map, in order.
std::vector<std::string> ObjectKeywords(const fs::path& mif) {
    std::ifstream in(mif, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> keywords;
    bool data = false;
    std::istringstream lines(std::regex_replace(content, std::regex("\r\n?"), "\n"));
    std::string line;
    const std::regex keyword(R"(^(NONE|POINT|LINE|PLINE|REGION|ARC|TEXT|RECT|ROUNDRECT|ELLIPSE|MULTIPOINT|COLLECTION)\b)",
                             std::regex::icase);
    while (std::getline(lines, line)) {
        std::smatch match;
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!data) {
            data = std::regex_match(upper, std::regex(R"(\s*DATA\s*)"));
        } else if (std::regex_search(upper, match, keyword)) {
            keywords.push_back(match[1]);
        }
    }
    return keywords;
}

// Objects that GDAL draws from a bounding box: turning the box's corners is
// all the format allows, so only their shape of data is compared.
bool DrawnFromBox(const std::string& keyword) {
    return keyword == "RECT" || keyword == "ROUNDRECT" || keyword == "ELLIPSE" || keyword == "ARC" || keyword == "TEXT";
}

// A value of an OGR style string, "a:30.000000" giving 30 for "a"; NaN when
// the style has none. Only the tool named `tool` ("LABEL", "SYMBOL") counts.
double StyleValue(const std::string& style, const std::string& tool, const std::string& key) {
    const size_t at = style.find(tool + "(");
    if (at == std::string::npos) return NAN;
    std::smatch match;
    const std::string body = style.substr(at);
    if (!std::regex_search(body, match, std::regex("[(,]" + key + ":([-0-9.]+)"))) return NAN;
    return std::stod(match[1]);
}

std::string LabelText(const std::string& style) {
    std::smatch match;
    return std::regex_search(style, match, std::regex(R"re(LABEL\(t:"([^"]*)")re")) ? match[1].str() : "";
}

double SegmentDistance(double p, double q, double p1, double q1, double p2, double q2) {
    const double dp = p2 - p1, dq = q2 - q1;
    const double length2 = dp * dp + dq * dq;
    const double t = length2 > 0 ? std::clamp(((p - p1) * dp + (q - q1) * dq) / length2, 0.0, 1.0) : 0;
    return std::hypot(p - (p1 + t * dp), q - (q1 + t * dq));
}

// The largest distance of a vertex of `from` from the line through `to`'s
// vertices: one half of the Hausdorff distance of the two lines.
double LargestGap(const std::vector<double>& from, const std::vector<double>& to) {
    double largest = 0;
    for (size_t i = 0; i + 1 < from.size(); i += 2) {
        double nearest = to.size() == 2 ? std::hypot(from[i] - to[0], from[i + 1] - to[1]) : INFINITY;
        for (size_t k = 0; k + 3 < to.size(); k += 2)
            nearest = std::min(nearest, SegmentDistance(from[i], from[i + 1], to[k], to[k + 1], to[k + 2], to[k + 3]));
        largest = std::max(largest, nearest);
    }
    return largest;
}

double LongestSegment(const std::vector<double>& numbers) {
    double longest = 0;
    for (size_t k = 0; k + 3 < numbers.size(); k += 2)
        longest = std::max(longest, std::hypot(numbers[k + 2] - numbers[k], numbers[k + 3] - numbers[k + 1]));
    return longest;
}

double AngleGap(double a, double b) {
    const double gap = std::fmod(std::abs(a - b), 360.0);
    return std::min(gap, 360.0 - gap);
}

// Checks that `after` is what GDAL read from `before` turned by `transform`,
// every object kind as a whole; `keyword` is the object's keyword in the
// input, `written` in the output, `resolution` that of the written map.
void ExpectTurnedFeature(const Feature& before, const Feature& after, const std::string& keyword,
                         const std::string& written, const CoordinateTransform& transform, double resolution) {
    const double turn = TurnDegrees(transform);
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_EQ(after.geometryKinds, before.geometryKinds);
    std::vector<double> turned = before.numbers;
    for (size_t k = 0; k + 1 < turned.size(); k += 2) {
        const auto [p, q] = ApplyTransform(transform, before.numbers[k], before.numbers[k + 1]);
        turned[k] = p;
        turned[k + 1] = q;
    }
    if (keyword == "TEXT") {
        // Same text and height, the anchor turned, the angle turned.
        EXPECT_EQ(LabelText(after.style), LabelText(before.style));
        EXPECT_NEAR(StyleValue(after.style, "LABEL", "s"), StyleValue(before.style, "LABEL", "s"),
                    0.69 * resolution * 1.01 + 1e-6);
        const double angleBefore = std::isnan(StyleValue(before.style, "LABEL", "a")) ? 0 : StyleValue(before.style, "LABEL", "a");
        EXPECT_LE(AngleGap(StyleValue(after.style, "LABEL", "a"), angleBefore + turn), 2e-6) << after.style;
        ASSERT_EQ(after.numbers.size(), 2u);
        EXPECT_NEAR(after.numbers[0], turned[0], resolution);
        EXPECT_NEAR(after.numbers[1], turned[1], resolution);
        return;
    }
    if (DrawnFromBox(keyword)) {
        // GDAL's chords of a curve (2° steps; a rounded corner's 90° in 44)
        // stand off the true curve by about a chord's length · 2° / 8, more
        // on a long ellipse.
        const double gdalChords = LongestSegment(turned) * 2 * kPiOver180 / 2;
        // GDAL's vertices of the input lie on the true shape: each must lie
        // within the resolution of a REGION or PLINE that was written (an
        // object drawn from a box again has GDAL's own chords).
        const bool polygonWritten = written == "REGION" || written == "PLINE" || written == "RECT";
        EXPECT_LE(LargestGap(turned, after.numbers), resolution + (polygonWritten ? 0 : gdalChords)) << written;
        // The written vertices lie on the true shape too.
        EXPECT_LE(LargestGap(after.numbers, turned), resolution + gdalChords) << written;
        return;
    }
    ASSERT_EQ(after.numbers.size(), turned.size());
    for (size_t k = 0; k < turned.size(); ++k) EXPECT_NEAR(after.numbers[k], turned[k], resolution);
    const double symbolBefore = StyleValue(before.style, "SYMBOL", "a");
    if (!std::isnan(symbolBefore) && before.style.find("font-sym") != std::string::npos) {
        // GDAL shows a symbol's angle as a whole number.
        EXPECT_LE(AngleGap(StyleValue(after.style, "SYMBOL", "a"), symbolBefore + turn), 1.0) << after.style;
    }
}

class GdalReadTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GdalReadTest, RotatedMapHoldsTheSameFeaturesTurned) {
    const fs::path input = GetParam();
    const fs::path folder = fs::path(::testing::TempDir()) / ("helmert_gdal_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path output = folder / (input.stem().string() + "_rot.MIF");

    RotationParameters parameters;
    ReadParameters(parameters, "35000.5", "-12000.25", "1", "30", "12.5", '.');
    ConvertMifMid(parameters, input.string(), output.string());

    // GDAL must read the result as it read the input, its complaints about
    // a map's header included (this GDAL knows no LargeInt column, say).
    std::string diagnosticsBefore, diagnosticsAfter;
    const std::vector<Feature> before = ReadWithGdal(input, diagnosticsBefore);
    const std::vector<Feature> after = ReadWithGdal(output, diagnosticsAfter);
    EXPECT_EQ(diagnosticsAfter, diagnosticsBefore);
    const std::vector<std::string> keywords = ObjectKeywords(input);
    ASSERT_EQ(before.size(), after.size());
    if (!before.empty()) {
        ASSERT_EQ(keywords.size(), before.size());
    }
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("feature " + std::to_string(i + 1) + " " + keywords[i]);
        EXPECT_EQ(after[i].fields, before[i].fields);
        EXPECT_EQ(after[i].geometryKinds, before[i].geometryKinds);
        if (DrawnFromBox(keywords[i])) continue;
        ASSERT_EQ(after[i].numbers.size(), before[i].numbers.size());
        for (size_t k = 0; k + 1 < before[i].numbers.size(); k += 2) {
            const auto [p, q] = RotatePoint(parameters, before[i].numbers[k], before[i].numbers[k + 1]);
            EXPECT_NEAR(after[i].numbers[k], p, 0.0011);
            EXPECT_NEAR(after[i].numbers[k + 1], q, 0.0011);
        }
    }
    fs::remove_all(folder);
}

// Each polygon's validity and vertex count as GDAL (GEOS) sees them.
std::vector<std::string> ValidityAndVertices(const fs::path& mif) {
    const std::string output = Run("ogrinfo -ro -q -dialect SQLite -sql \"SELECT ST_IsValid(GEOMETRY) AS valid, "
                                   "ST_NPoints(GEOMETRY) AS vertices FROM '" + mif.stem().string() + "'\" '" +
                                   mif.string() + "' 2>&1");
    std::vector<std::string> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" = ") != std::string::npos || line.rfind("ERROR", 0) == 0) rows.push_back(line);
    }
    return rows;
}

// Maps in longitude/latitude as GDAL writes them: polygons whose vertices lie
// a metre or less apart (a zigzag edge, a hole near its shell) stay valid,
// with every vertex, after a turn of 0 and of 30 degrees.
TEST(GdalReadDegrees, PolygonsKeepTheirVerticesAndValidity) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("helmert_gdal_deg_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream csv(folder / "parcels.csv");
        csv << "id,WKT\n"
               "1,\"POLYGON ((139.70000 35.68000,139.70010 35.68000,139.70010 35.68003,139.700075 35.680004,"
               "139.70005 35.68003,139.700025 35.680004,139.70000 35.68003,139.70000 35.68000))\"\n"
               "2,\"POLYGON ((-73.98 40.75,-73.97999 40.75,-73.97999 40.75001,-73.98 40.75001,-73.98 40.75),"
               "(-73.979995 40.750002,-73.979993 40.750002,-73.979993 40.750004,-73.979995 40.750002))\"\n"
               "3,\"MULTIPOLYGON (((0.000001 0.000001,0.000009 0.000001,0.000005 0.000008,0.000001 0.000001)),"
               "((0.00001 0.00001,0.000019 0.00001,0.000015 0.000018,0.00001 0.00001)))\"\n";
    }
    const fs::path input = folder / "parcels.mif";
    ASSERT_EQ(std::system(("ogr2ogr -f 'MapInfo File' -a_srs EPSG:4326 '" + input.string() + "' '" +
                           (folder / "parcels.csv").string() + "' 2>&1")
                              .c_str()),
              0);
    const std::vector<std::string> expected = ValidityAndVertices(input);
    ASSERT_EQ(expected.size(), 6u) << ::testing::PrintToString(expected);
    for (size_t i = 0; i < expected.size(); i += 2) ASSERT_EQ(expected[i], "  valid (Integer) = 1");

    for (const char* degrees : {"0", "30"}) {
        SCOPED_TRACE(degrees);
        RotationParameters parameters;
        ReadParameters(parameters, "35.68", "139.7", degrees, "0", "0", '.');
        const fs::path output = folder / (std::string("parcels_") + degrees + ".MIF");
        const ConversionStats stats = ConvertMifMid(parameters, input.string(), output.string());
        EXPECT_EQ(stats.unit, "degree");
        EXPECT_EQ(stats.decimals, 9);
        EXPECT_EQ(ValidityAndVertices(output), expected);
        // Every vertex where the turn puts it, to the written precision.
        std::string diagnostics;
        const std::vector<Feature> before = ReadWithGdal(input, diagnostics);
        const std::vector<Feature> after = ReadWithGdal(output, diagnostics);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(after[i].numbers.size(), before[i].numbers.size());
            for (size_t k = 0; k + 1 < before[i].numbers.size(); k += 2) {
                const auto [p, q] = RotatePoint(parameters, before[i].numbers[k], before[i].numbers[k + 1]);
                EXPECT_NEAR(after[i].numbers[k], p, 1e-9);
                EXPECT_NEAR(after[i].numbers[k + 1], q, 1e-9);
            }
        }
    }
    fs::remove_all(folder);
}

// Every sample in exact mode: boxes, ellipses, arcs and labels turn whole.
TEST_P(GdalReadTest, ExactShapesTurnEveryObjectWhole) {
    const fs::path input = GetParam();
    const fs::path folder = fs::path(::testing::TempDir()) / ("helmert_gdal_exact_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path output = folder / (input.stem().string() + "_rot.MIF");

    RotationParameters parameters;
    ReadParameters(parameters, "35000.5", "-12000.25", "1", "30", "12.5", '.');
    ConversionOptions options;
    options.transform = TransformFromRotation(parameters);
    options.exactShapes = true;
    ConvertMifMid(options, input.string(), output.string());

    std::string diagnosticsBefore, diagnosticsAfter;
    const std::vector<Feature> before = ReadWithGdal(input, diagnosticsBefore);
    const std::vector<Feature> after = ReadWithGdal(output, diagnosticsAfter);
    EXPECT_EQ(diagnosticsAfter, diagnosticsBefore);
    const std::vector<std::string> keywords = ObjectKeywords(input);
    const std::vector<std::string> written = ObjectKeywords(output);
    ASSERT_EQ(before.size(), after.size());
    if (!before.empty()) {
        ASSERT_EQ(keywords.size(), before.size());
        ASSERT_EQ(written.size(), before.size());
    }
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("feature " + std::to_string(i + 1) + " " + keywords[i]);
        ExpectTurnedFeature(before[i], after[i], keywords[i], written[i], options.transform, 0.0011);
    }
    fs::remove_all(folder);
}

// One object of each kind drawn from a box, turned by each angle of the
// table in exact mode and back again.
TEST(GdalExactShapes, EveryKindTurnsWholeAtEveryAngle) {
    const std::string map =
        "Version 300\n"
        "Charset \"Neutral\"\n"
        "Delimiter \",\"\n"
        "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)\n"
        "Columns 1\n"
        "  id Integer\n"
        "Data\n"
        "Rect 0 0 400 200\n"
        "    Pen (1,2,0)\n"
        "    Brush (2,16777215,16777215)\n"
        "Rect 1000 1000 1100 1100\n"
        "RoundRect 0 500 400 700 60\n"
        "    Pen (1,2,0)\n"
        "Roundrect 500 500 600 560\n"
        "  30\n"
        "Ellipse 0 1000 400 1200\n"
        "    Brush (2,65280,16777215)\n"
        "Ellipse 500 1000 600 1100\n"
        "Arc 0 1500 400 1700 30 120\n"
        "    Pen (1,2,0)\n"
        "Arc 500 1500 600 1600\n"
        "  350 10\n"
        "Arc 700 1500 900 1700 0 360\n"
        "Text \"level\"\n"
        "    0 2000 100 2020\n"
        "Text \"steep\"\n"
        "    0 2100 40 2180\n"
        "    Font (\"Arial\",0,12,0)\n"
        "    Angle 60\n"
        "    Label Line Simple 10 2200\n"
        "Text\n"
        "    \"turned\"\n"
        "    500 2000 600 2050\n"
        "    Angle 200\n"
        "Point 0 2500\n"
        "    Symbol (35,255,12,\"MapInfo Symbols\",0,45)\n";
    const std::vector<std::string> keywords = {"RECT", "RECT", "ROUNDRECT", "ROUNDRECT", "ELLIPSE", "ELLIPSE", "ARC",
                                               "ARC",  "ARC",  "TEXT",      "TEXT",      "TEXT",    "POINT"};
    const fs::path folder = fs::path(::testing::TempDir()) / ("helmert_gdal_kinds_" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteFile(folder / "kinds.MIF", map);
    std::string mid;
    for (size_t i = 1; i <= keywords.size(); ++i) mid += std::to_string(i) + "\n";
    WriteFile(folder / "kinds.MID", mid);

    std::string diagnostics;
    const std::vector<Feature> original = ReadWithGdal(folder / "kinds.MIF", diagnostics);
    ASSERT_EQ(original.size(), keywords.size()) << diagnostics;
    for (const double degrees : {0.0, 30.0, 90.0, 180.0, -45.0}) {
        SCOPED_TRACE(testing::Message() << degrees << "°");
        RotationParameters parameters;
        parameters.CentreY = 200;
        parameters.CentreX = 1000;
        SetAzimuth(parameters, degrees);
        ConversionOptions options;
        options.transform = TransformFromRotation(parameters);
        options.exactShapes = true;
        ConvertMifMid(options, (folder / "kinds").string(), (folder / "turned").string());
        const std::vector<Feature> turned = ReadWithGdal(folder / "turned.MIF", diagnostics);
        const std::vector<std::string> written = ObjectKeywords(folder / "turned.MIF");
        ASSERT_EQ(turned.size(), keywords.size()) << diagnostics;
        ASSERT_EQ(written.size(), keywords.size());
        for (size_t i = 0; i < keywords.size(); ++i) {
            SCOPED_TRACE("feature " + std::to_string(i + 1) + " " + keywords[i]);
            ExpectTurnedFeature(original[i], turned[i], keywords[i], written[i], options.transform, 0.0011);
        }

        // Turned back, the map is where it was.
        SetAzimuth(parameters, -degrees);
        ConversionOptions back;
        back.transform = TransformFromRotation(parameters);
        back.exactShapes = true;
        ConvertMifMid(back, (folder / "turned").string(), (folder / "back").string());
        const std::vector<Feature> returned = ReadWithGdal(folder / "back.MIF", diagnostics);
        const std::vector<std::string> returnedAs = ObjectKeywords(folder / "back.MIF");
        ASSERT_EQ(returned.size(), keywords.size()) << diagnostics;
        for (size_t i = 0; i < keywords.size(); ++i) {
            SCOPED_TRACE("back, feature " + std::to_string(i + 1) + " " + keywords[i]);
            ExpectTurnedFeature(original[i], returned[i], keywords[i], returnedAs[i], CoordinateTransform{}, 0.0022);
        }
    }
    fs::remove_all(folder);
}

std::vector<std::string> SampleMaps() {
    std::vector<std::string> maps;
    for (const auto& entry : fs::recursive_directory_iterator(HELMERT_TEST_DATA "/samples")) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension == ".MIF") maps.push_back(entry.path().string());
    }
    maps.push_back(HELMERT_EXAMPLES "/town.MIF");
    std::sort(maps.begin(), maps.end());
    return maps;
}

INSTANTIATE_TEST_SUITE_P(SampleMaps, GdalReadTest, ::testing::ValuesIn(SampleMaps()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace helmert
