// The bytes a conversion writes are the same on every system and build: the
// example map and a large generated one give outputs of known digests, the
// same on Linux and on Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "base/utf8_path.h"
#include "files/mif_conversion.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits, in hexadecimal.
std::string Digest(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A decimal with three decimals from a random integer count of millimetres,
// written without the C library's formatting.
std::string Millimetres(int64_t value) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    std::string fraction = std::to_string(magnitude % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 1000);
    text += '.';
    return text += fraction;
}

// A map of every kind of object with coordinates from a fixed random
// sequence (the engine's sequence is the same on every system).
std::string GeneratedMap() {
    std::mt19937_64 random(20261218);
    auto coordinate = [&] { return Millimetres(static_cast<int64_t>(random() % 200000000000ull) - 100000000000); };
    auto pair = [&] { return coordinate() + " " + coordinate(); };
    std::string map = "Version 300\r\nCharset \"WindowsJapanese\"\r\n"
                      "CoordSys NonEarth Units \"m\" Bounds (-100000000, -100000000) (100000000, 100000000)\r\n"
                      "Columns 1\r\n  id Integer\r\nData\r\n\r\n";
    for (int object = 0; object < 4000; ++object) {
        switch (random() % 8) {
        case 0:
            map += "Point " + pair() + "\r\n    Symbol (35,0,12)\r\n";
            break;
        case 1:
            map += "Line " + pair() + " " + pair() + "\r\n    Pen (1,2,0)\r\n";
            break;
        case 2: {
            const int points = 2 + static_cast<int>(random() % 20);
            map += "Pline " + std::to_string(points) + "\r\n";
            for (int i = 0; i < points; ++i) map += pair() + "\r\n";
            break;
        }
        case 3: {
            const int polygons = 1 + static_cast<int>(random() % 3);
            map += "Region  " + std::to_string(polygons) + "\r\n";
            for (int p = 0; p < polygons; ++p) {
                const int points = 3 + static_cast<int>(random() % 12);
                map += "  " + std::to_string(points) + "\r\n";
                for (int i = 0; i < points; ++i) map += pair() + "\r\n";
            }
            map += "    Brush (2,16777215,16777215)\r\n";
            break;
        }
        case 4:
            map += "Arc " + pair() + " " + pair() + "\r\n  " + std::to_string(random() % 360) + " " +
                   std::to_string(random() % 360) + "\r\n";
            break;
        case 5:
            map += "Rect " + pair() + " " + pair() + "\r\n";
            break;
        case 6:
            map += "Text\r\n    \"\x92\x6e\x90\x7d " + std::to_string(object) + "\"\r\n    " + pair() + " " + pair() +
                   "\r\n";
            break;
        default:
            map += "Ellipse " + pair() + " " + pair() + "\r\n";
            break;
        }
    }
    return map;
}

// Converts `mif` as 地図 in a folder of its own, turned by `degrees` about
// (x, y): the output .MIF.
std::string Converted(const std::string& mif, const char* x, const char* y, const char* degrees,
                      const char* minutes) {
    const fs::path folder = fs::path(::testing::TempDir()) / "helmert_identity";
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteFile(folder / u8"地図.MIF", mif);
    WriteFile(folder / u8"地図.MID", "");
    RotationParameters parameters;
    ReadParameters(parameters, x, y, degrees, minutes, "0", '.');
    ConvertMifMid(parameters, Utf8Name(folder / u8"地図"), Utf8Name(folder / u8"回転"));
    const std::string output = ReadFile(folder / u8"回転.MIF");
    fs::remove_all(folder);
    return output;
}

TEST(OutputIdentity, TheExampleMapGivesTheSameBytesOnEverySystem) {
    const std::string example = ReadFile(fs::path(HELMERT_EXAMPLES) / "town.MIF");
    ASSERT_FALSE(example.empty());
    const std::string output = Converted(example, "35000", "-12000", "1", "30");
    EXPECT_EQ(output.size(), 2062u);
    EXPECT_EQ(Digest(output), "3da8307245940d26");
}

TEST(OutputIdentity, AGeneratedMapGivesTheSameBytesOnEverySystem) {
    const std::string map = GeneratedMap();
    EXPECT_EQ(Digest(map), "9264bbc960133cb0");
    const std::string output = Converted(map, "12345.678", "-98765.4321", "-123", "45");
    EXPECT_EQ(output.size(), 658694u);
    EXPECT_EQ(Digest(output), "e4467bb70cfbcf9e");
}

}  // namespace
}  // namespace helmert
