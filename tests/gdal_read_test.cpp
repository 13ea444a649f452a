// Reads every sample map and its rotated copy with GDAL's ogrinfo, an
// independent reader, and checks that both hold the same features with the
// same attributes, each point where the rotation puts it.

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

#include "mif_conversion.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

struct Feature {
    std::vector<std::string> fields;  // "name (Type) = value" lines
    std::string geometryKinds;        // the WKT words, "POLYGON" or "GEOMETRYCOLLECTION POLYGON ..."
    std::vector<double> numbers;      // every coordinate in order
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
        if (body.rfind("Style = ", 0) == 0) continue;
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
