// Reads every sample map and its rotated copy with GDAL's ogrinfo, an
// independent reader, and checks that both hold the same features with the
// same attributes, each point where the rotation puts it.

#include <array>
#include <cmath>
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
