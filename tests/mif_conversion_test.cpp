#include "files/mif_conversion.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/error.h"
#include "files/file_names.h"
#include "files/output_files.h"
#include "mif/mid_rows.h"
#include "numbers/coordinate_format.h"
#include "platform/stop_signals.h"
#include "rewrite/conversion_warnings.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

RotationParameters Parameters(const char* x = "0", const char* y = "0", const char* degrees = "0") {
    RotationParameters parameters;
    ReadParameters(parameters, x, y, degrees, "0", "0", '.');
    return parameters;
}

// Rewrites `input` handed over in chunks of `chunk` bytes, to exercise line
// breaks that straddle reads. The object rules are shown on fragments
// without a header, written with three decimals unless `decimals` says
// otherwise (unset: those of the header's unit).
std::string Rewrite(const std::string& input, const RotationParameters& parameters = Parameters(),
                    size_t chunk = 1 << 16, ConversionStats* statsOut = nullptr,
                    std::optional<int> decimals = 3) {
    size_t position = 0;
    std::string output;
    ConversionStats stats;
    RewriteMif(
        ConversionOptions{TransformFromRotation(parameters), decimals},
        [&](char* buffer, size_t size) {
            const size_t count = std::min({size, chunk, input.size() - position});
            input.copy(buffer, count, position);
            position += count;
            return count;
        },
        [&](const char* data, size_t size) { output.append(data, size); }, stats);
    if (statsOut) *statsOut = stats;
    return output;
}

std::string Failure(const std::string& input, const RotationParameters& parameters = Parameters()) {
    try {
        Rewrite(input, parameters);
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

// The line a failure names, 0 when it names none.
uint64_t FailureLine(const std::string& input) {
    try {
        Rewrite(input);
    } catch (const MapFileError& error) {
        return error.line();
    } catch (const Error&) {
    }
    return 0;
}



TEST(MifRewrite, ObjectsAreRewrittenInFixedFields) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Point 10 20", "POINT       10.000       20.000\r\n"},
        {"point 10 20\r\n    Symbol (35,0,12)\r\n",
         "POINT       10.000       20.000\r\n    Symbol (35,0,12)\r\n"},
        {"Line 1 2 3 4", "LINE        1.000        2.000        3.000        4.000\r\n"},
        {"Arc 0 0 10 10 90 180",
         "ARC        0.000        0.000       10.000       10.000  90 180\r\n"},
        {"Arc 0 0 10 10 12.5 -180",  // decimal angles as read; wide ones kept apart
         "ARC        0.000        0.000       10.000       10.000 12.5 -180\r\n"},
        {"Arc 0 0 10 10\n  0 360\n",  // angles on the next line stay as they are
         "ARC        0.000        0.000       10.000       10.000\r\n  0 360\r\n"},
        {"Ellipse 1 2 3 4", "ELLIPSE        1.000        2.000        3.000        4.000\r\n"},
        {"Rect 1 2 3 4", "RECT        1.000        2.000        3.000        4.000\r\n"},
        {"RoundRect 1 2 3 4 0.5",
         "ROUNDRECT        1.000        2.000        3.000        4.000        0.500\r\n"},
        {"RoundRect 1 2 3 4\n 0.5\n",
         "ROUNDRECT        1.000        2.000        3.000        4.000\r\n        0.500\r\n"},
        {"Region 2\r\n4\r\n0 0\r\n0 1\r\n1 1\r\n0 0\r\n  3\r\n5 5\r\n6 6\r\n5 5\r\n",
         "REGION 2\r\n 4\r\n"
         "        0.000        0.000\r\n        0.000        1.000\r\n"
         "        1.000        1.000\r\n        0.000        0.000\r\n 3\r\n"
         "        5.000        5.000\r\n        6.000        6.000\r\n        5.000        5.000\r\n"},
        {"Pline 3\n1 2\n3 4\n5 6\n    Pen (1,2,0)\n",
         "PLINE 3\r\n        1.000        2.000\r\n        3.000        4.000\r\n"
         "        5.000        6.000\r\n    Pen (1,2,0)\r\n"},
        {"Pline\n  2\n1 2\n3 4\n",  // count on the next line
         "PLINE\r\n 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n"},
        {"PLINE MULTIPLE 2\n2\n1 2\n3 4\n1\n5 6\n",
         "PLINE MULTIPLE 2\r\n 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n"
         " 1\r\n        5.000        6.000\r\n"},
        {"Pline Multiple 2 1\n1 2\n1\n5 6\n",  // first section's count on the keyword line
         "PLINE MULTIPLE 2 1\r\n        1.000        2.000\r\n 1\r\n        5.000        6.000\r\n"},
        {"Multipoint 2\n1 2\n3 4\n",
         "MULTIPOINT 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n"},
        {"Text\n  \"label\"\n1 2 3 4\n",
         "TEXT\r\n  \"label\"\r\n        1.000        2.000        3.000        4.000\r\n"},
        {"Text \"a b\"  x\n1 2 3 4\n",  // the string on the keyword line, kept as read
         "TEXT \"a b\"  x\r\n        1.000        2.000        3.000        4.000\r\n"},
        {"None\n", "None\r\n"},
        {"Region abc\n4\n0 0\n", "REGION 0\r\n4\r\n0 0\r\n"},  // lenient count
        {"Region 1 x\n", "REGION 0\r\n"},
        {"Pline abc\n1 2\n", "PLINE 0\r\n1 2\r\n"},
        {"  Point 1 2\n", "POINT        1.000        2.000\r\n"},  // an indented keyword is an object too
        {"Point -0.0001 1234567.5", "POINT       -0.000  1234567.500\r\n"},
        {"Point -1234567.5 123456789", "POINT -1234567.500 123456789.000\r\n"},
        {"Point 1e2 .5", "POINT      100.000        0.500\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Rewrite(c.input), c.expected);
    }
}

TEST(MifRewrite, MapNumbersUseAFullStopWhateverTheParametersUse) {
    RotationParameters parameters;
    ReadParameters(parameters, "0,5", "0", "0", "0", "0", ',');
    EXPECT_EQ(Rewrite("Point 1.5 2.25\n", parameters), "POINT        1.500        2.250\r\n");
    EXPECT_EQ(Failure("Point 1,5 2\n"), "'1,5' は浮動小数点数ではありません");
}

TEST(MifRewrite, CollectionPartsMayBeIndented) {
    const std::string input =
        "Collection 3\n  Region 1\n    3\n0 0\n1 0\n0 0\n    Pen (1,2,0)\n    Center 1 2\n"
        "  Line 1 2 3 4\n  Multipoint 1\n5 6\n  Point 9 9\n";
    EXPECT_EQ(Rewrite(input, Parameters("0", "0", "90")),
              "COLLECTION 3\r\n  REGION 1\r\n 3\r\n        0.000        0.000\r\n"
              "        0.000        1.000\r\n        0.000        0.000\r\n    Pen (1,2,0)\r\n"
              "    Center        -2.000        1.000\r\n"
              "  LINE       -2.000        1.000       -4.000        3.000\r\n"
              "  MULTIPOINT 1\r\n       -6.000        5.000\r\nPOINT       -9.000        9.000\r\n");
}

TEST(MifRewrite, CentreAndLabelClausesAreRotated) {
    // A quarter turn about (first 10, second 0).
    const RotationParameters quarter = Parameters("0", "10", "90");
    EXPECT_EQ(Rewrite("Region 1\n 1\n11 0\n    Brush (2,1)\n\tcenter 12 0 \n", quarter),
              "REGION 1\r\n 1\r\n       10.000        1.000\r\n    Brush (2,1)\r\n"
              "\tcenter        10.000        2.000\r\n");
    EXPECT_EQ(Rewrite("Text \"t\"\n10 0 10 0\n  Angle 30\n  Label Line Arrow 13 0\n", quarter),
              "TEXT \"t\"\r\n       10.000        0.000       10.000        0.000\r\n  Angle 30\r\n"
              "  Label Line Arrow        10.000        3.000\r\n");
    // Only among the clauses of their own object.
    EXPECT_EQ(Rewrite("Point 10 0\n  Center 1 2\n  Label Line Simple 1 2\n", quarter),
              "POINT       10.000        0.000\r\n  Center 1 2\r\n  Label Line Simple 1 2\r\n");
}

TEST(MifRewrite, ColumnLinesAreNeverObjects) {
    const std::string input =
        "Version 300\nColumns 3\n  ID Integer\nText Char(10)\nPoint Char(5)\nData\n\nPoint 1 2\n";
    EXPECT_EQ(Rewrite(input), "Version 300\r\nColumns 3\r\n  ID Integer\r\nText Char(10)\r\nPoint Char(5)\r\n"
                              "Data\r\n\r\nPOINT        1.000        2.000\r\n");
}

TEST(MifRewrite, LineBreaksOfEveryKindEndOneLine) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\r\rb", "a\r\n\r\nb\r\n"},
        {"a\n\r\nb", "a\r\n\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},                  // no final line break
        {"a\r\nb\x1a" "c\r\n", "a\r\nb\r\n"},      // 0x1A ends the input
        {"\x1a" "Point 1 2", ""},
        {"", ""},
        {"\r\n", "\r\n"},
        {"Point 1 2\nPoint 3 4", "POINT        1.000        2.000\r\nPOINT        3.000        4.000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{1} << 16}) {
            EXPECT_EQ(Rewrite(c.input, Parameters(), chunk), c.expected);
        }
    }
}

TEST(MifRewrite, BadNumbersFailWithTheirMessage) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"Point 1 abc", "'ABC' は浮動小数点数ではありません"},  // keyword line: upper-cased copy
        {"Point 1", "'' は浮動小数点数ではありません"},
        {"Pline 1\n1 abc\n", "'abc' は浮動小数点数ではありません"},  // point line: as read
        {"Pline 1\n  1\t2x\n", "'2x' は浮動小数点数ではありません"},  // a tab separates as a space does
        {"Pline 2\n1 2\n", "'' は浮動小数点数ではありません"},      // the input ends inside
        {"Region 1\n2\n1 2\n", "'' は浮動小数点数ではありません"},
        {"Arc 0 0 1 1 90", "'' は整数ではありません"},
        {"Arc 0 0 1 1 90 x", "'X' は整数ではありません"},
        {"Arc 0 0 1 1", "'' は整数ではありません"},   // angles missing altogether
        {"Text\n\"t\"\n", "'' は浮動小数点数ではありません"},
        {"Text \"t\"\n1 2 3\n", "'' は浮動小数点数ではありません"},
        {"RoundRect 0 0 1 1\n", "'' は浮動小数点数ではありません"},
        {"Region 1\n1\n1 2\n  Center 1 x\n", "'x' は浮動小数点数ではありません"},
        {"Points 1 2", "'S' は浮動小数点数ではありません"},  // a prefix selects the rule
        {"Point 1e999 2", "浮動小数点数のオーバーフロー"},
        {"Point \x8d\xc0 2", "'座' は浮動小数点数ではありません"},  // Shift-JIS shown readably
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Failure(c.input), c.message);
    }
}

// `pattern` with every "@" replaced by `text`.
std::string Fill(const std::string& pattern, const std::string& text) {
    std::string result;
    for (char c : pattern) {
        if (c == '@') {
            result += text;
        } else {
            result += c;
        }
    }
    return result;
}

TEST(MifRewrite, LongLinesThatPassThroughAreCopiedWhole) {
    // Longer than a line the reader holds whole, with a character that a
    // piece boundary could split.
    std::string longText;
    while (longText.size() < kLongestWholeLine + kReadChunk + 7) longText += "abc \x8d\xc0 \t";
    struct Case {
        const char* input;     // "@" stands for the long text
        const char* expected;
    };
    const Case cases[] = {
        {"@", "@\r\n"},
        {"Version 300\r\n@\r\nData\rPoint 1 2\n", "Version 300\r\n@\r\nData\r\nPOINT        1.000        2.000\r\n"},
        {"@\r@\n@\r\n\r\n", "@\r\n@\r\n@\r\n\r\n"},
        {"Columns 2\n  @\n  Region Char(5)\nData\n", "Columns 2\r\n  @\r\n  Region Char(5)\r\nData\r\n"},
        {"Text\n\"@\"\n1 2 3 4\n", "TEXT\r\n\"@\"\r\n        1.000        2.000        3.000        4.000\r\n"},
        {"Text \"@\"\n1 2 3 4\n", "TEXT \"@\"\r\n        1.000        2.000        3.000        4.000\r\n"},
        {"Pline 1\n1 2\n    Pen @\nNone\n", "PLINE 1\r\n        1.000        2.000\r\n    Pen @\r\nNone\r\n"},
        {"None @\nPoint 1 2", "None @\r\nPOINT        1.000        2.000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (size_t chunk : {size_t{4099}, size_t{1} << 22}) {
            ConversionStats stats;
            const std::string output = Rewrite(Fill(c.input, longText), Parameters(), chunk, &stats);
            EXPECT_TRUE(output == Fill(c.expected, longText)) << "chunk " << chunk;
            EXPECT_EQ(stats.mifBytesWritten, output.size());
        }
    }
    // Blanks that fill the held beginning, and NUL bytes as read from /dev/zero.
    const std::string blanks(2 * kLongestWholeLine, ' ');
    EXPECT_TRUE(Rewrite("Text" + blanks + "\"t\"\n0 0 1 1\n") ==
                "TEXT" + blanks + "\"t\"\r\n        0.000        0.000        1.000        1.000\r\n");
    const std::string zeros(2 * kLongestWholeLine + 1, '\0');
    EXPECT_TRUE(Rewrite(zeros) == zeros + "\r\n");
}

TEST(MifRewrite, LongLinesThatMustBeParsedFailQuotingTheirBeginning) {
    const std::string digits(kLongestWholeLine + 1, '1');
    struct Case {
        std::string input;
        std::string quoted;  // the first 200 bytes of the long line
    };
    const Case cases[] = {
        {"Point 1 " + digits, "Point 1 " + digits.substr(0, 192)},
        {"Pline 1\n1 " + digits, "1 " + digits.substr(0, 198)},
        {"Region 1\n1\n1 2\nCenter 1 " + digits, "Center 1 " + digits.substr(0, 191)},
        {"Text\n\"t\"\n" + digits + " 1 1 1\n", digits.substr(0, 200)},
        {"Collection 1\n  Pline " + digits, "Pline " + digits.substr(0, 194)},
        {"Columns 1" + std::string(kLongestWholeLine, ' ') + "\n", "Columns 1" + std::string(191, ' ')},
        {"Data" + std::string(kLongestWholeLine, ' ') + "\n", "Data" + std::string(196, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(Failure(c.input), "'" + c.quoted + "…' は浮動小数点数ではありません");
    }
    // A line just short enough is held whole and parsed.
    const std::string longest = "Point 1 2" + std::string(kLongestWholeLine - 9, ' ');
    EXPECT_EQ(Rewrite(longest + "\n" + longest),
              "POINT        1.000        2.000\r\nPOINT        1.000        2.000\r\n");
}

TEST(MifRewrite, AMissingCountLineEndsTheObjectQuietly) {
    // Each output line stands for one input line; none for lines not there.
    EXPECT_EQ(Rewrite("Region 3\n1\n5 6\n"), "REGION 3\r\n 1\r\n        5.000        6.000\r\n");
    EXPECT_EQ(Rewrite("Region 2147483647\n"), "REGION 2147483647\r\n");
}

TEST(MifRewrite, DecimalsFollowTheUnitOfTheHeadersCoordSys) {
    struct Case {
        const char* header;
        const char* point;  // "Point 139.123456789012 -35.5" rewritten
    };
    const Case cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)\n", "POINT      139.123      -35.500"},
        {"CoordSys Earth Projection 8, 9999, 3, 0, 0, 0, 0, 0, 0, 0, \"m\", 24, 0, 0.9996, 500000, 0\n",
         "POINT      139.123      -35.500"},
        {"coordsys earth projection 1, 104\n", "POINT 139.123456789 -35.500000000"},
        {"Coordsys Earth\n    Projection 1, 104\n    Bounds (152.9, -28.2) (153.3, -27.5)\n",
         "POINT 139.123456789 -35.500000000"},
        {" CoordSys Earth Projection 3, 74, \"km\", 7, 0\n", "POINT   139.123457   -35.500000"},
        {"\tCoordSys NonEarth\n  Units \"MI\"\n", "POINT  139.1234568  -35.5000000"},
        {"CoordSys Layout Units \"ch\"\n", "POINT    139.12346    -35.50000"},
        {"CoordSys Earth Projection 2, 0, \"rd\"\n", "POINT     139.1235     -35.5000"},
        {"CoordSys NonEarth Units \"survey ft\"\n", "POINT      139.123      -35.500"},
        {"CoordSys NonEarth Units \"furlong\"\n", "POINT      139.123      -35.500"},  // unknown: 3
        {"", "POINT 139.123456789 -35.500000000"},  // no CoordSys: longitude/latitude
        {"Version 300\nCharset \"Neutral\"\n", "POINT 139.123456789 -35.500000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string input = std::string(c.header) + "Columns 1\n  ID Integer\nData\nPoint 139.123456789012 -35.5\n";
        const std::string output = Rewrite(input, Parameters(), 1 << 16, nullptr, std::nullopt);
        const size_t data = output.find("Data\r\n");
        ASSERT_NE(data, std::string::npos);
        EXPECT_EQ(output.substr(data + 6), std::string(c.point) + "\r\n");
    }
}

TEST(MifRewrite, EveryCoordinateOfTheRunTakesTheDecimals) {
    const std::string input =
        "CoordSys Earth Projection 1, 104\nData\n"
        "Region 1\n 1\n139.5 35.25\n    Center 139.5 35.25\n"
        "Text \"a\"\n1 2 3 4\n  Label Line Simple 1 2\n"
        "RoundRect 1 2 3 4 0.5\nArc 1 2 3 4 90 180\n";
    EXPECT_EQ(Rewrite(input, Parameters(), 1 << 16, nullptr, std::nullopt),
              "CoordSys Earth Projection 1, 104\r\nData\r\nREGION 1\r\n 1\r\n"
              " 139.500000000 35.250000000\r\n    Center  139.500000000 35.250000000\r\n"
              "TEXT \"a\"\r\n  1.000000000  2.000000000  3.000000000  4.000000000\r\n"
              "  Label Line Simple   1.000000000  2.000000000\r\n"
              "ROUNDRECT  1.000000000  2.000000000  3.000000000  4.000000000  0.500000000\r\n"
              "ARC  1.000000000  2.000000000  3.000000000  4.000000000  90 180\r\n");
    // A count given for the run wins over the unit; the stats name both.
    ConversionStats stats;
    EXPECT_EQ(Rewrite(input.substr(0, input.find("Text")), Parameters(), 1 << 16, &stats, 5),
              "CoordSys Earth Projection 1, 104\r\nData\r\nREGION 1\r\n 1\r\n"
              "    139.50000     35.25000\r\n    Center     139.50000     35.25000\r\n");
    EXPECT_EQ(stats.unit, "degree");
    EXPECT_EQ(stats.decimals, 5);
    // A CoordSys after Data is no header: the map keeps the header's unit.
    Rewrite("Data\nCoordSys NonEarth Units \"m\"\nPoint 1 2\n", Parameters(), 1 << 16, &stats, std::nullopt);
    EXPECT_EQ(stats.decimals, 9);
}

TEST(MifRewrite, NoObjectIsSwallowedOrCopiedUnrotated) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        // A bare PLINE without a count has no points; the next line is read
        // as any other.
        {"Pline\nPoint 5 6\n", "PLINE 0\r\nPOINT        5.000        6.000\r\n"},
        {"Pline\n  Pen (1,2,0)\n", "PLINE 0\r\n  Pen (1,2,0)\r\n"},
        // Sections missing: the object keyword standing where a count
        // belongs begins the next object.
        {"Region 2\n 1\n1 2\nPoint 5 6\n",
         "REGION 2\r\n 1\r\n        1.000        2.000\r\nPOINT        5.000        6.000\r\n"},
        {"Region 3\n1\n1 2\nNone\nnone\n", "REGION 3\r\n 1\r\n        1.000        2.000\r\nNone\r\nnone\r\n"},
        {"Pline Multiple 3\n1\n1 2\n  Region 1\n", "PLINE MULTIPLE 3\r\n 1\r\n        1.000        2.000\r\nREGION 1\r\n"},
        {"Collection 2\n  Region 2\n    1\n1 2\n  Pline 1\n3 4\n",
         "COLLECTION 2\r\n  REGION 2\r\n 1\r\n        1.000        2.000\r\n  PLINE 1\r\n        3.000        4.000\r\n"},
        // A clause without its numbers is copied as other clauses are.
        {"Region 1\n1\n1 2\n  Center\n", "REGION 1\r\n 1\r\n        1.000        2.000\r\n  Center\r\n"},
        {"Text \"t\"\n1 2 3 4\n  Label Line Arrow \n",
         "TEXT \"t\"\r\n        1.000        2.000        3.000        4.000\r\n  Label Line Arrow \r\n"},
        // Tabs part numbers as spaces do, on pair lines and keyword lines.
        {"Point\t1\t2\n", "POINT        1.000        2.000\r\n"},
        {"Pline 2\n1\t2\n\t3 \t4\t\n", "PLINE 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n"},
        {"Arc 1 2 3 4\n\t0\t360\n", "ARC        1.000        2.000        3.000        4.000\r\n\t0\t360\r\n"},
        {"Region 1\n1\n1 2\n\tCenter\t1\t2\n", "REGION 1\r\n 1\r\n        1.000        2.000\r\n\tCenter\t        1.000        2.000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Rewrite(c.input), c.expected);
    }
    // The objects are counted as the .MID counts its rows.
    ConversionStats stats;
    Rewrite("Region 2\n1\n1 2\nPoint 5 6\nPline\nNone\nArc 0 0 1 1\n 0 90\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kRegion)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPoint)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPline)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kNone)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kArc)], 1u);
}

TEST(MifRewrite, AnArcsAngleLineHoldsExactlyTwoNumbers) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"Arc 0 0 1 1\nPoint 5 6\n", "'Point' は整数ではありません"},  // quoted as read
        {"Arc 0 0 1 1\n    Pen (1,2,0)\n", "'Pen' は整数ではありません"},
        {"Arc 0 0 1 1\n 90\n", "'' は整数ではありません"},
        {"Arc 0 0 1 1\n 90 180 270\n", "'270' は整数ではありません"},
        {"Arc 0 0 1 1\n 90 abc\n", "'abc' は整数ではありません"},
        {"Arc 0 0 1 1\n\n", "'' は整数ではありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Failure(c.input), c.message);
    }
    EXPECT_EQ(Rewrite("Arc 0 0 1 1\n 12.5 -180\n"),
              "ARC        0.000        0.000        1.000        1.000\r\n 12.5 -180\r\n");
}

TEST(MifRewrite, ACoordinateBeyondTheDoubleRangeFails) {
    // Centre X 1e308: the second number -1e308 lies 2e308 from it.
    EXPECT_EQ(Failure("Point 0 -1e308\n", Parameters("1e308")), "浮動小数点数のオーバーフロー");
    EXPECT_EQ(Failure("Pline 1\n0 -1.7e308\n", Parameters("1.7e308", "0", "30")), "浮動小数点数のオーバーフロー");
}

TEST(MifRewrite, AFailureNamesItsLine) {
    struct Case {
        const char* input;
        uint64_t line;
    };
    const Case cases[] = {
        {"Point 1 x\n", 1},
        {"Version 300\r\nData\r\nRegion 1\r\n3\r\n1 2\r\n\t3 4x\r\n", 6},
        {"Pline 2\n1 2\n", 2},  // the input ends inside the object: its last line
        {"Arc 0 0 1 1\nPoint 5 6\n", 2},
        {"Pline\nPoint 5 x\n", 2},  // a line handed back keeps its number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(FailureLine(c.input), c.line);
    }
    // A failing sink is no fault of the map's text: its message stands alone.
    ConversionStats stats;
    const std::string input = "Point 1 2\n";
    size_t position = 0;
    try {
        RewriteMif(
            Parameters(),
            [&](char* buffer, size_t size) {
                const size_t count = input.copy(buffer, size, position);
                position += count;
                return count;
            },
            [](const char*, size_t) { throw Error("ディスクがいっぱいです"); }, stats);
        FAIL() << "no failure";
    } catch (const MapFileError&) {
        FAIL() << "a sink's failure named a line";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "ディスクがいっぱいです");
    }
}

TEST(MifRewrite, ShiftJisTextPassesThroughUntouched) {
    // "ｐ" and "表" have trail bytes in the a-z range: never upper-cased.
    const std::string text = "Text \"\x95\x5c\x8e\xa6 \x82\x70\"\n0 0 1 1\n";
    EXPECT_EQ(Rewrite(text), "TEXT \"\x95\x5c\x8e\xa6 \x82\x70\"\r\n"
                             "        0.000        0.000        1.000        1.000\r\n");
    EXPECT_EQ(Rewrite("Charset \"WindowsJapanese\"\n\x95\x5cpoint\n"),
              "Charset \"WindowsJapanese\"\r\n\x95\x5cpoint\r\n");
}

TEST(MifRewrite, StatsCountObjectsPairsAndExtent) {
    ConversionStats stats;
    Rewrite("CoordSys Earth Projection 1, 0\n  Bounds (-10, -10) (10, 10)\nColumns 1\n  Region Char(5)\nData\n"
            "Point 1 2\nRegion 1\n2\n3 4\n-5 6\nNone\nCollection 1\n  Pline 1\n0 0\n",
            Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPoint)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kRegion)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kNone)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kCollection)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPline)], 0u);  // a part is no object of its own
    EXPECT_EQ(stats.pairs, 4u);
    EXPECT_EQ(stats.lines, 14u);
    EXPECT_EQ(stats.minFirst, -5);
    EXPECT_EQ(stats.maxFirst, 3);
    EXPECT_EQ(stats.minSecond, 0);
    EXPECT_EQ(stats.maxSecond, 6);
    EXPECT_EQ(stats.unit, "degree");
    ASSERT_TRUE(stats.bounds);  // on its own line under CoordSys
    EXPECT_EQ(stats.bounds->minFirst, -10);
    EXPECT_EQ(stats.bounds->maxSecond, 10);
    EXPECT_TRUE(stats.dataLine);

    stats = {};
    Rewrite(" CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)\nColumns 0\nData\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.unit, "m");
    ASSERT_TRUE(stats.bounds);
    EXPECT_EQ(stats.bounds->maxFirst, 1);

    stats = {};
    Rewrite("Version 300\nPoint 1 2\n", Parameters(), 1 << 16, &stats);
    EXPECT_FALSE(stats.dataLine);
    EXPECT_FALSE(stats.bounds);
}

std::string RewriteWith(const ConversionOptions& options, const std::string& input, ConversionStats* statsOut);

// Rewrites `input` in exact mode by `degrees` about (0, 0), with three
// decimals (a map without CoordSys would have those of degrees).
std::string RewriteExact(const std::string& input, double degrees, ConversionStats* statsOut = nullptr) {
    RotationParameters parameters;
    SetAzimuth(parameters, degrees);
    ConversionOptions options;
    options.transform = TransformFromRotation(parameters);
    options.exactShapes = true;
    options.decimals = 3;
    return RewriteWith(options, input, statsOut);
}

std::string RewriteWith(const ConversionOptions& options, const std::string& input, ConversionStats* statsOut) {
    std::string output;
    ConversionStats stats;
    size_t position = 0;
    RewriteMif(
        options,
        [&](char* buffer, size_t size) {
            const size_t count = std::min(size, input.size() - position);
            input.copy(buffer, count, position);
            position += count;
            return count;
        },
        [&](const char* data, size_t size) { output.append(data, size); }, stats);
    if (statsOut) *statsOut = stats;
    return output;
}

// The lines of `output` with every line of coordinate fields alone shown as
// "#", and runs of them as "#n".
std::string Outline(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    const std::regex pairs(R"(( +-?[0-9]+\.[0-9]+)+)");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::regex_match(line, pairs) ? "#" : line);
    }
    std::string outline;
    for (size_t i = 0; i < lines.size();) {
        size_t run = 1;
        while (lines[i] == "#" && i + run < lines.size() && lines[i + run] == "#") ++run;
        outline += lines[i] == "#" && run > 1 ? "#" + std::to_string(run) : lines[i];
        outline += "|";
        i += run;
    }
    return outline;
}

TEST(MifRewriteExact, BoxesBecomeRegionsAndLinesUnlessTheTurnIsAQuarter) {
    struct Case {
        const char* input;
        double degrees;
        const char* outline;
    };
    const Case cases[] = {
        {"Rect 0 0 400 200\n    Pen (1,2,0)\n    Brush (2,1,0)\n", 30, "REGION 1| 4|#4|    Pen (1,2,0)|    Brush (2,1,0)|"},
        {"Rect 0 0 400 200\n", 90, "RECT  #|"},
        {"Rect 0 0 400 200\n", 180, "RECT  #|"},
        {"RoundRect 0 0 400 200 60\n    Pen (1,2,0)\n", 30, "REGION 1| 776|#776|    Pen (1,2,0)|"},
        {"Roundrect 0 0 400 200\n  60\n", -45, "REGION 1| 776|#776|"},
        {"RoundRect 0 0 400 200 0\n", 30, "REGION 1| 4|#4|"},
        {"Ellipse 0 0 400 200\n    Brush (2,1,0)\n", 30, "REGION 1| 1987|#1987|    Brush (2,1,0)|"},
        {"Ellipse 0 0 400 400\n", 30, "ELLIPSE  #|"},
        {"Ellipse 0 0 400 200\n", 90, "ELLIPSE  #|"},
        {"Arc 0 0 400 200 0 90\n    Pen (1,2,0)\n", 30, "PLINE 498|#498|    Pen (1,2,0)|"},
        {"Arc 0 0 400 200\n  0 90\n", 30, "PLINE 498|#498|"},
        {"Arc 0 0 400 400 0 90\n", 30, "ARC  #  30 120|"},
        {"Arc 0 0 400 400\n  350 10\n", 30, "ARC  #|  20 40|"},
        {"Arc 0 0 400 400 0 360\n", -45, "ARC  # 315 675|"},
        {"Arc 0 0 400 400 0 90\n", 300, "ARC  # 300  30|"},  // the end wraps round, as GDAL reads it
        {"Arc 0 0 400 200 0 90\n", 90, "ARC  #  90 180|"},
        {"Arc 0 0 400 200 12.5 45\n", 0, "ARC  # 12.5  45|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " by " << c.degrees);
        std::string outline = Outline(RewriteExact(c.input, c.degrees));
        // A keyword line with its fields shows as the keyword, two spaces and "#".
        outline = std::regex_replace(outline, std::regex(R"(^(RECT|ELLIPSE|ARC)( +-?[0-9]+\.[0-9]+){4})"), "$1  #");
        EXPECT_EQ(outline, c.outline);
    }
}

TEST(MifRewriteExact, LabelsAndSymbolsTurnTheirAngles) {
    struct Case {
        const char* input;
        double degrees;
        const char* outline;
    };
    const Case cases[] = {
        // A text without Angle gets one before its Label line, indented as its clauses.
        {"Text \"a\"\n    0 0 10 2\n    Font (\"Arial\",0,12,0)\n    Label Line Simple 5 5\n", 30,
         "TEXT \"a\"|#|    Font (\"Arial\",0,12,0)|    Angle 30|    Label Line Simple#|"},
        {"Text\n  \"a\"\n  0 0 10 2\n", -45, "TEXT|  \"a\"|#|    Angle 315|"},
        {"Text \"a\"\n  0 0 10 2\n\n  Justify Center\n  Angle 350.5\n\nPoint 1 2\n", 30,
         "TEXT \"a\"|#||  Justify Center|  Angle 20.5||POINT#|"},
        // Level at the end: nothing added.
        {"Text \"a\"\n  0 0 10 2\n  Angle 330\n", 30, "TEXT \"a\"|#|  Angle 0|"},
        {"Text \"a\"\n  0 0 10 2\n", 0, "TEXT \"a\"|#|"},
        {"Point 1 2\n    Symbol (35,255,12,\"MapInfo Symbols\",0,45)\n", 30,
         "POINT#|    Symbol (35,255,12,\"MapInfo Symbols\",0,75)|"},
        {"Point 1 2\n    Symbol (35,255,12)\n", 30, "POINT#|    Symbol (35,255,12)|"},
        {"Multipoint 1\n1 2\n  Symbol(99,1,2,\"foo\",1,-30.0)\n", 90, "MULTIPOINT 1|#|  Symbol(99,1,2,\"foo\",1,60)|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " by " << c.degrees);
        std::string outline = Outline(RewriteExact(c.input, c.degrees));
        outline = std::regex_replace(outline, std::regex(R"((POINT|Simple)( +-?[0-9]+\.[0-9]+)+)"), "$1#");
        EXPECT_EQ(outline, c.outline);
    }
}

TEST(MifRewriteFitBounds, BoundsHoldTheTurnedBoundsInTheirOwnLineAndForm) {
    struct Case {
        const char* header;
        double degrees;
        const char* expected;
        Bounds bounds;
    };
    const Case cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)", 45,
         "CoordSys NonEarth Units \"m\" Bounds (-1414.214, -1414.214) (1414.214, 1414.214)",
         {-1414.214, -1414.214, 1414.214, 1414.214}},
        // Corners in the other order keep it; the Bounds on a line of their own.
        {"CoordSys NonEarth Units \"m\"\n  Bounds (3000, 3000) (0, 0)", 30,
         "CoordSys NonEarth Units \"m\"\r\n  Bounds (2598.077, 4098.077) (-1500.000, 0.000)",
         {-1500, 0, 2598.077, 4098.077}},
        {"  coordsys NonEarth Units \"km\" Bounds(0,0)(10,10)", 90,
         "  coordsys NonEarth Units \"km\" Bounds(-10.000000,0.000000)(0.000000,10.000000)", {-10, 0, 0, 10}},
        {"CoordSys Earth Projection 1, 104\n    Bounds (-180, -90) (180, 90)", 0,
         "CoordSys Earth Projection 1, 104\r\n    Bounds (-180.000000000, -90.000000000) (180.000000000, 90.000000000)",
         {-180, -90, 180, 90}},
        {"CoordSys Earth Projection 8, 9999, 3, 0, 0, 0, 0, 0, 0, 0, \"m\", 24, 0, 0.9996, 500000, 0 "
         "Bounds (-7745844.29, -9997964.94) (8745844.29, 9997964.94)",
         0,
         "CoordSys Earth Projection 8, 9999, 3, 0, 0, 0, 0, 0, 0, 0, \"m\", 24, 0, 0.9996, 500000, 0 "
         "Bounds (-7745844.290, -9997964.940) (8745844.290, 9997964.940)",
         {-7745844.29, -9997964.94, 8745844.29, 9997964.94}},
        // Longitudes and latitudes stay within ±180 and ±90.
        {"CoordSys Earth Projection 1, 104\n    Bounds (-180, -90) (180, 90)", 90,
         "CoordSys Earth Projection 1, 104\r\n    Bounds (-90.000000001, -90.000000000) (90.000000001, 90.000000000)",
         {-90.000000001, -90, 90.000000001, 90}},
        {"Coordsys Earth Bounds (100, 0) (120, 10)", 90,
         "Coordsys Earth Bounds (-10.000000000, 90.000000000) (0.000000001, 90.000000000)", {-10, 90, 0.000000001, 90}},
        {"CoordSys NonEarth Units \"degree\" Bounds (-180, -90) (180, 90)", 90,
         "CoordSys NonEarth Units \"degree\" Bounds (-90.000000001, -180.000000000) (90.000000001, 180.000000000)",
         {-90.000000001, -180, 90.000000001, 180}},
        // No Bounds: nothing to fit.
        {"CoordSys NonEarth Units \"m\"", 30, "CoordSys NonEarth Units \"m\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.header << " by " << c.degrees);
        RotationParameters parameters;
        SetAzimuth(parameters, c.degrees);
        ConversionOptions options;
        options.transform = TransformFromRotation(parameters);
        options.fitBounds = true;
        ConversionStats stats;
        const std::string output = RewriteWith(options, std::string(c.header) + "\nColumns 1\n  Bounds Char(10)\nData\n", &stats);
        EXPECT_EQ(output, std::string(c.expected) + "\r\nColumns 1\r\n  Bounds Char(10)\r\nData\r\n");
        if (c.bounds.maxFirst == 0 && c.bounds.minFirst == 0) {
            EXPECT_FALSE(stats.bounds);
            continue;
        }
        ASSERT_TRUE(stats.bounds);
        EXPECT_NEAR(stats.bounds->minFirst, c.bounds.minFirst, 1e-9);
        EXPECT_NEAR(stats.bounds->minSecond, c.bounds.minSecond, 1e-9);
        EXPECT_NEAR(stats.bounds->maxFirst, c.bounds.maxFirst, 1e-9);
        EXPECT_NEAR(stats.bounds->maxSecond, c.bounds.maxSecond, 1e-9);
    }
}

TEST(MifRewriteFitBounds, ADegreeMapWhoseDataLeaveTheRangeIsWarnedOf) {
    const std::string map = "CoordSys Earth Projection 1, 104 Bounds (-180, -90) (180, 90)\nColumns 1\n  id Integer\n"
                            "Data\nPoint 170 80\nPoint 10 -5\n";
    for (const bool fit : {false, true}) {
        for (const double degrees : {0.0, 1.0, 90.0}) {
            SCOPED_TRACE(testing::Message() << degrees << (fit ? " fitted" : ""));
            RotationParameters parameters;
            SetAzimuth(parameters, degrees);
            ConversionOptions options;
            options.transform = TransformFromRotation(parameters);
            options.fitBounds = fit;
            ConversionStats stats;
            RewriteWith(options, map, &stats);
            EXPECT_EQ(stats.degreeBoundsFitted, fit);
            // (170, 80) turned by 1° lies beyond 80.5 degrees of latitude, by
            // 90° at (-80, 170).
            const bool leaves = fit && degrees == 90;
            EXPECT_EQ(LeavesDegreeRange(stats), leaves);
            const std::vector<std::string> warnings = ConversionWarnings(stats);
            if (!leaves) continue;
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], "回転後の座標の範囲 (-80.000, 10.000) (5.000, 170.000) が経緯度の範囲（経度 ±180°、"
                                   "緯度 ±90°）を超えています。Bounds はその範囲までにしました");
        }
    }
}

TEST(MifRewrite, ARoundRectsCornerIsScaledAsTheMapIs) {
    struct Case {
        double degrees;
        double scale;
        bool exact;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {0, 2, false, "Roundrect 0 0 100 50 20\n",
         "ROUNDRECT        0.000        0.000      200.000      100.000       40.000\r\n"},
        {0, 2, false, "Roundrect 0 0 100 50\n  20\n",
         "ROUNDRECT        0.000        0.000      200.000      100.000\r\n       40.000\r\n"},
        // Exact shapes at a quarter turn keep the ROUNDRECT; a half turn
        // with a scale of -2 scales it by 2.
        {90, 0.5, true, "Roundrect 0 0 100 50 20\n",
         "ROUNDRECT        0.000        0.000      -25.000       50.000       10.000\r\n"},
        {180, 2, false, "Roundrect 0 0 100 50 20\n",
         "ROUNDRECT        0.000        0.000     -200.000     -100.000       40.000\r\n"},
        // A turn alone leaves it as it is.
        {37, 1, false, "Roundrect 0 0 100 50 20.0004\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ConversionOptions options;
        const double radians = c.degrees * M_PI / 180;
        options.transform.a = c.scale * std::cos(radians);
        options.transform.b = c.scale * std::sin(radians);
        if (c.degrees == 90 || c.degrees == 180) {
            options.transform.a = std::round(options.transform.a);
            options.transform.b = std::round(options.transform.b * 2) / 2;
        }
        options.exactShapes = c.exact;
        options.decimals = 3;
        const std::string output = RewriteWith(options, c.input, nullptr);
        if (c.expected) {
            EXPECT_EQ(output, c.expected);
        } else {
            EXPECT_EQ(output.substr(output.size() - 15), "       20.000\r\n");
        }
    }
}

TEST(MifRewrite, KeywordsIndentedAtTheTopLevelAreObjects) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"  Point 1 2\n", "POINT        1.000        2.000\r\n"},
        {"\tLine 1 2 3 4\n", "LINE        1.000        2.000        3.000        4.000\r\n"},
        {" \t pline 2\n  1 2\n  3 4\n    Pen (1,2,0)\n",
         "PLINE 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n    Pen (1,2,0)\r\n"},
        {"Point 1 2\n    Symbol (35,0,12)\n  Point 3 4\n",
         "POINT        1.000        2.000\r\n    Symbol (35,0,12)\r\nPOINT        3.000        4.000\r\n"},
        {"  Region 1\n    2\n    1 2\n    3 4\n    Brush (2,1)\n    Center 5 6\n",
         "REGION 1\r\n 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n    Brush (2,1)\r\n"
         "    Center         5.000        6.000\r\n"},
        // NONE is written as it stands.
        {"  None\n", "  None\r\n"},
        // Inside an object indented lines keep their meaning: a TEXT's string.
        {"  Text\n  Point 1 2\n  1 2 3 4\n",
         "TEXT\r\n  Point 1 2\r\n        1.000        2.000        3.000        4.000\r\n"},
        // A collection's parts keep their indent; another object ends it.
        {"Collection 3\n  Line 1 2 3 4\n  Point 5 6\n",
         "COLLECTION 3\r\n  LINE        1.000        2.000        3.000        4.000\r\nPOINT        5.000        6.000\r\n"},
        // Column lines are never objects, an indented CoordSys is the header's.
        {"  CoordSys NonEarth Units \"m\"\nColumns 2\n  Point Integer\n\tLine Char(5)\nData\n  Point 1 2\n",
         "  CoordSys NonEarth Units \"m\"\r\nColumns 2\r\n  Point Integer\r\n\tLine Char(5)\r\nData\r\n"
         "POINT        1.000        2.000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Rewrite(c.input), c.expected);
    }
    ConversionStats stats;
    Rewrite("  Point 1 2\n\tPoint 3 4\n  None\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPoint)], 2u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kNone)], 1u);
    // Turned as any object is.
    EXPECT_EQ(Rewrite("  Point 2100 1000\n", Parameters("1000", "2000", "30")),
              "POINT     2086.603     1050.000\r\n");
}

TEST(MifRewrite, ALineThatHoldsNoCountEndsItsObjectAndIsWarnedOf) {
    const std::string digits(kLongestWholeLine + 1, '1');
    struct Case {
        std::string input;
        std::string expected;
        uint64_t line;      // the first line without a count
        std::string shown;  // as the warning quotes it
    };
    const Case cases[] = {
        {"Region 2\n 2\n1 2\n3 4\n    Pen (1,2,0)\n    Brush (2,1)\n",
         "REGION 2\r\n 2\r\n        1.000        2.000\r\n        3.000        4.000\r\n    Pen (1,2,0)\r\n"
         "    Brush (2,1)\r\n",
         5, "Pen (1,2,0)"},
        {"Pline Multiple 2\n1\n1 2\n  Pen (1,2,0)\n",
         "PLINE MULTIPLE 2\r\n 1\r\n        1.000        2.000\r\n  Pen (1,2,0)\r\n", 4, "Pen (1,2,0)"},
        {"Pline\n  Pen (1,2,0)\n", "PLINE 0\r\n  Pen (1,2,0)\r\n", 2, "Pen (1,2,0)"},
        // A blank line or a count with words is no count either.
        {"Region 1\n\n1 2\n", "REGION 1\r\n\r\n1 2\r\n", 2, ""},
        {"Region 1\n3 points\n", "REGION 1\r\n3 points\r\n", 2, "3 points"},
        // The next object, indented or not, is read as one.
        {"Region 2\n1\n1 2\n  Point 5 6\n",
         "REGION 2\r\n 1\r\n        1.000        2.000\r\nPOINT        5.000        6.000\r\n", 4, "Point 5 6"},
        // A line too long to hold is quoted by its beginning.
        {"Region 1\n" + digits + "\n", "REGION 1\r\n" + digits + "\r\n", 2, std::string(80, '1') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        ConversionStats stats;
        EXPECT_EQ(Rewrite(c.input, Parameters(), 1 << 16, &stats), c.expected);
        EXPECT_EQ(stats.linesWithoutCount, 1u);
        EXPECT_EQ(stats.firstLineWithoutCount, c.line);
        EXPECT_EQ(stats.firstLineWithoutCountText, c.shown);
    }
    // Counts read as they always were, blanks around them.
    ConversionStats stats;
    EXPECT_EQ(Rewrite("Region 1\n\t 1 \n1 2\n", Parameters(), 1 << 16, &stats),
              "REGION 1\r\n 1\r\n        1.000        2.000\r\n");
    EXPECT_EQ(stats.linesWithoutCount, 0u);
    // The warning names the first line and how many more there are.
    Rewrite("Data\nRegion 2\n1\n1 2\n  Pen (1,2,0)\nRegion 3\n\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(ConversionWarnings(stats),
              (std::vector<std::string>{"5 行目 'Pen (1,2,0)' は点数か区画数の位置にありますが数ではありません。"
                                        "オブジェクトはその前で終わり、行はそのまま書きました"
                                        "（同じような行がほかに 1 行あります）"}));
}

TEST(MifRewriteExact, EveryObjectKeepsItsOneRow) {
    // The example map's objects, in exact mode and not: the same objects
    // counted, so the .MID rows stay in step.
    const std::string map = ReadFile(std::string(HELMERT_TEST_DATA) + "/../../examples/town.MIF");
    ConversionStats exact, plain;
    RewriteExact(map, 30, &exact);
    Rewrite(map, Parameters("0", "0", "30"), 1 << 16, &plain);
    EXPECT_EQ(exact.objects, plain.objects);
    EXPECT_EQ(exact.uprightShapes, 0u);
    // Without exact mode the five kinds are counted, circles included; a
    // quarter turn keeps them exact.
    EXPECT_EQ(plain.uprightShapes, 7u);
    Rewrite(map, Parameters("0", "0", "90"), 1 << 16, &plain);
    EXPECT_EQ(plain.uprightShapes, 0u);
}

TEST(SplitToken, TakesTheFirstBlankSeparatedToken) {
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    };
    const Case cases[] = {
        {"  12  34 ", "12", "34"}, {"12", "12", ""}, {"", "", ""}, {"\t1\t2\r", "1", "2"}, {"a  b c", "a", "b c"},
        {"a\t \tb", "a", "b"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(SplitToken(text), c.token);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(CoordinateFormat, MatchesPrintfOnRandomValues) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-12, 18);
    std::uniform_int_distribution<uint64_t> bits;
    char expected[512];
    std::string actual;
    auto check = [&](double value, int decimals) {
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        actual.clear();
        AppendFixed(actual, value, decimals);
        ASSERT_EQ(actual, expected) << std::hexfloat << value << " with " << decimals << " decimals";
    };
    // Three decimals, the count of every metre map, most thoroughly; the
    // other counts the formatter serves itself (up to 9) and those it hands
    // to the library (0 to 2, 10 to 15) on fewer values.
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
        SCOPED_TRACE(decimals);
        const int rounds = decimals == 3 ? 40 : 1;
        for (int i = 0; i < 50000 * rounds; ++i) check(uniform(random) * std::pow(10.0, scale(random)), decimals);
        // Exact ties at the last decimal go to the even neighbour, as printf
        // does: an odd multiple of 2^-(decimals+1) ends in a 5 just there.
        const double tie = std::ldexp(1.0, -(decimals + 1));
        for (int i = 0; i < 5000 * rounds; ++i) {
            check(static_cast<double>(random() % 100000) + static_cast<double>(2 * (random() % (1u << decimals)) + 1) * tie,
                  decimals);
        }
        for (int i = 0; i < 5000 * rounds; ++i) check((static_cast<double>(random() % 2000000) + 0.5) / 1000, decimals);
        // Arbitrary bit patterns: huge, tiny, subnormal, infinite values.
        for (int i = 0; i < (decimals == 3 ? 500000 : 2500); ++i) {
            const uint64_t pattern = bits(random);
            double value;
            std::memcpy(&value, &pattern, sizeof value);
            if (!std::isnan(value)) check(value, decimals);
        }
        for (double value : {0.0, -0.0, 0.0005, 0.0015, 0.0025, -0.0005, 999.9995, 0.9999999995, -0.00000000049,
                             9007199254740991.5, 9007199254740992.0, 1e300, -1e300, 4503599627370495.5}) {
            check(value, decimals);
        }
    }
}

TEST(CoordinateFormat, FieldsAreRightAlignedAndNeverTouch) {
    struct Case {
        double value;
        int decimals;
        const char* field;
    };
    const Case cases[] = {
        {10, 3, "       10.000"},          {-0.0001, 3, "       -0.000"},     {-1234567.5, 3, " -1234567.500"},
        {12345678.5, 3, " 12345678.500"},  {-12345678.5, 3, " -12345678.500"}, {123456789, 3, " 123456789.000"},
        {139.7, 9, " 139.700000000"},  // 13 characters: one space before
        {35.68, 9, " 35.680000000"},      {-0.5, 9, " -0.500000000"},     {1.5, 6, "     1.500000"},
        {2.25, 0, "            2"},        {1e16, 3, " 10000000000000000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string field;
        AppendCoordinateField(field, c.value, c.decimals);
        EXPECT_EQ(field, c.field);
        // The fast pair writer, where it serves, writes the same bytes.
        char pair[64];
        char* end = pair;
        if (WriteCoordinatePair(end, c.value, c.value, c.decimals)) {
            EXPECT_EQ(std::string(pair, end), field + field);
        }
    }
}

TEST(CoordinateFormat, CoordinatesAreReadExactly) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 10),
                      static_cast<double>(static_cast<int64_t>(random() % 20000000000) - 10000000000) / 1000);
        double fast = 0;
        ASSERT_TRUE(ScanCoordinate(text, fast));
        EXPECT_EQ(fast, std::strtod(text, nullptr)) << text;
    }
}

class ConvertMifMidTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) /
                   ("helmert_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    std::string Convert(const std::string& in, const std::string& out, const char* degrees = "0") {
        try {
            ConvertMifMid(Parameters("0", "0", degrees), Path(in), Path(out));
        } catch (const Error& error) {
            return error.what();
        }
        return "";
    }

    // The bytes of every file of the folder whose name starts with
    // ".helmert-": files of ours left behind.
    std::vector<std::string> LeftBehind() const {
        std::vector<std::string> contents;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path().filename().string().rfind(".helmert-", 0) == 0) contents.push_back(ReadFile(entry.path()));
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }

    // The names in the folder, temporary files included.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_folder;
};

TEST_F(ConvertMifMidTest, ConvertsThePairWhateverExtensionTheUserNames) {
    for (const char* inName : {"town", "town.mif", "town.MID", "town.x"}) {
        SCOPED_TRACE(inName);
        WriteFile(Path("town.MIF"), "Point 1 2\n");
        WriteFile(Path("town.MID"), "1,\"\x93\x8c\x8b\x9e\"\n\r\x1a tail");
        EXPECT_EQ(Convert(inName, "out.txt"), "");
        // No CoordSys: longitude/latitude, nine decimals.
        EXPECT_EQ(ReadFile(Path("out.MIF")), "POINT  1.000000000  2.000000000\r\n");
        EXPECT_EQ(ReadFile(Path("out.MID")), "1,\"\x93\x8c\x8b\x9e\"\n\r\x1a tail");  // byte for byte
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.MID", "out.MIF", "town.MID", "town.MIF"}));
}

TEST_F(ConvertMifMidTest, TheSpellingTheUserGaveWinsAndOutputsFollowItsCase) {
    struct Case {
        std::vector<std::string> files;  // the nth .MIF holds "Point n 0", a .MID its own name
        const char* inName;
        const char* outName;
        std::vector<std::string> written;  // output .MIF and .MID, if any
        int mifRead;                       // the number of the .MIF read
        const char* midRead;
    };
    const std::vector<std::string> both = {"town.mif", "town.MIF", "town.mid", "town.MID"};
    const Case cases[] = {
        {both, "town.mif", "rot", {"rot.mif", "rot.mid"}, 0, "town.mid"},  // not the rotated town.MIF
        {both, "town.MIF", "rot", {"rot.MIF", "rot.MID"}, 1, "town.MID"},
        {both, "town", "rot", {"rot.MIF", "rot.MID"}, 1, "town.MID"},
        {both, "town.mId", "rot.x", {"rot.MIF", "rot.MID"}, 1, "town.MID"},  // no such spelling
        {{"town.mif", "town.mid"}, "town", "rot", {"rot.mif", "rot.mid"}, 0, "town.mid"},
        {{"town.mif", "town.MID"}, "town.mif", "rot.Mif", {"rot.Mif", "rot.Mid"}, 0, "town.MID"},
        {{"town.mIF", "town.Mif", "town.mid"}, "town.Mid", "rot", {"rot.Mif", "rot.Mid"}, 1, "town.mid"},
        {{"town.Mif", "town.mif"}, "town", "rot", {"rot.mif"}, 1, nullptr},  // lower case before others
        {{"town.mif"}, "town", "rot.txt", {"rot.MIF"}, 0, nullptr},
        {{"town.mif"}, "town", "rot.MID", {"rot.MIF"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inName) + " to " + c.outName + " among " + c.files.front());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        int mifNumber = 0;
        for (const std::string& file : c.files) {
            const bool mif = IsMapExtension(Extension(file)) && (file.back() == 'f' || file.back() == 'F');
            WriteFile(Path(file), mif ? "Point " + std::to_string(mifNumber++) + " 0\n" : file);
        }
        std::vector<std::string> expected = c.written;
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(Convert(c.inName, c.outName), "");
        EXPECT_EQ(Listing(), expected);
        EXPECT_EQ(ReadFile(Path(c.written[0])),
                  "POINT  " + std::to_string(c.mifRead) + ".000000000  0.000000000\r\n");  // degrees: no CoordSys
        if (c.midRead) {
            EXPECT_EQ(ReadFile(Path(c.written[1])), c.midRead);
        }
    }
}

TEST_F(ConvertMifMidTest, ARunReadsEachFolderOnceForAllItsMaps) {
    // Lower-case names: every map needs a spelling other than the default.
    constexpr int kMaps = 40;
    for (int i = 0; i < kMaps; ++i) {
        WriteFile(Path("map" + std::to_string(i) + ".mif"), "Point " + std::to_string(i) + " 0\n");
        WriteFile(Path("map" + std::to_string(i) + ".mid"), std::to_string(i));
    }
    fs::create_directory(Path("out"));
    FolderListings listings;
    std::vector<std::string> failures(kMaps);
    {
        // Maps convert in parallel and share the listings.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = t; i < kMaps; i += 4) {
                    try {
                        ConvertMifMid(Parameters(), Path("map" + std::to_string(i)),
                                      Path("out/rot" + std::to_string(i)), {}, &listings);
                    } catch (const Error& error) {
                        failures[i] = error.what();
                    }
                }
            });
        }
    }
    EXPECT_EQ(listings.FoldersRead(), 1u);
    for (int i = 0; i < kMaps; ++i) {
        EXPECT_EQ(failures[i], "");
        std::string expected = "POINT";
        AppendCoordinateField(expected, i, 9);
        AppendCoordinateField(expected, 0, 9);
        EXPECT_EQ(ReadFile(Path("out/rot" + std::to_string(i) + ".mif")), expected + "\r\n");
        EXPECT_EQ(ReadFile(Path("out/rot" + std::to_string(i) + ".mid")), std::to_string(i));
    }
}

TEST_F(ConvertMifMidTest, AMissingMidLeavesTheOutputMidAloneWithAWarning) {
    WriteFile(Path("a.MIF"), "");
    WriteFile(Path("b.MID"), "older attributes");
    const ConversionStats stats = ConvertMifMid(Parameters(), Path("a"), Path("b"));
    EXPECT_EQ(ReadFile(Path("b.MIF")), "");
    EXPECT_EQ(ReadFile(Path("b.MID")), "older attributes");
    EXPECT_EQ(stats.warnings, std::vector<std::string>{"入力に .MID がないため、出力の " + Path("b.MID") +
                                                       " は以前のまま残り、新しい .MIF とは対応しません"});
    // Without an old output .MID there is nothing to warn about.
    EXPECT_TRUE(ConvertMifMid(Parameters(), Path("a"), Path("c")).warnings.empty());
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.MIF", "b.MID", "b.MIF", "c.MIF"}));
}

TEST(MidRowCounter, CountsRowsAsGdalReadsThem) {
    struct Case {
        std::string mid;
        uint64_t rows;
    };
    const Case cases[] = {
        {"", 0},
        {"1,\"a\"\n2,\"b\"\n", 2},
        {"1,\"a\"\r\n2,\"b\"\r\n", 2},
        {"1\r2\r3", 3},                  // CR alone, a last row without a break
        {"1\n\r2\n\r", 2},                // LF CR is one break, as CR LF is
        {"1\n\n2\n", 3},                   // a blank line is a row
        {"\r\n\r\n", 2},
        {"\"a\r\nb\",1\r\n\"c\",2\r\n", 2}, // a quoted field holds a line break
        {"\"say \"\"hi\"\"\n\",1\n2\n", 2},  // doubled quotes inside one
        {"1\n2\n\x1a", 2},                 // 0x1A ends the file
        {"1\n2\x1a\n3\n", 2},
        {"\"open\n1\n", 1},                // an unclosed quote runs to the end
        {std::string(100, 'x') + "\r\n" + std::string(37, 'y') + "\"\n\"" + std::string(20, 'z') + "\n", 2},
    };
    for (const Case& c : cases) {
        for (size_t chunk = 1; chunk <= std::max<size_t>(c.mid.size(), 1); ++chunk) {
            SCOPED_TRACE(testing::Message() << c.mid << " in pieces of " << chunk);
            MidRowCounter counter;
            for (size_t at = 0; at < c.mid.size(); at += chunk) {
                counter.Add(c.mid.data() + at, std::min(chunk, c.mid.size() - at));
            }
            EXPECT_EQ(counter.Rows(), c.rows);
        }
    }
}

TEST(MidRowCounter, LargePiecesCountAsBytesOneByOneDo) {
    // Rows of every break and quote, in runs long enough for the blocks of
    // 64 bytes that large pieces are counted in, breaks at their edges.
    std::mt19937 random(7);
    const char* const parts[] = {"\r\n", "\n", "\r", "\n\r", "\"", "\"\"", ",", "abc", "\x93\xfa", "1234567"};
    for (int map = 0; map < 40; ++map) {
        std::string mid;
        const size_t plain = map % 4;  // most maps: LF or CR LF rows with quoted fields
        while (mid.size() < 3000) {
            if (plain != 0) {
                mid += "12,\"abc " + std::to_string(random() % 1000) + "\"" + (plain == 1 ? "\r\n" : "\n");
                if (random() % 50 == 0) mid += parts[random() % 10];
            } else {
                mid += parts[random() % 10];
            }
        }
        if (map == 5) mid += "\x1a\r\n1\r\n";
        MidRowCounter bytewise;
        for (const char c : mid) bytewise.Add(&c, 1);
        for (const size_t piece : {size_t{64}, size_t{100}, size_t{4096}}) {
            MidRowCounter counter;
            for (size_t at = 0; at < mid.size(); at += piece) counter.Add(mid.data() + at, std::min(piece, mid.size() - at));
            EXPECT_EQ(counter.Rows(), bytewise.Rows()) << "map " << map << ", pieces of " << piece;
        }
    }
}

TEST_F(ConvertMifMidTest, ObjectsThatAreNotAsManyAsTheMidsRowsAreWarnedOf) {
    const std::string mif = "Version 300\nColumns 1\n  id Integer\nData\nPoint 1 2\n  Point 3 4\nNone\n";
    struct Case {
        std::string mid;
        const char* warning;  // none when empty
    };
    const Case cases[] = {
        {"1\n2\n3\n", ""},
        {"1\r\n2\r\n3", ""},
        {"1\n2\n", ".MIF のオブジェクト 3 個に対して .MID の行は 2 行です。他のプログラムでは属性が別のオブジェクトに付くおそれがあります"},
        {"1\n2\n3\n4\n", ".MIF のオブジェクト 3 個に対して .MID の行は 4 行です。他のプログラムでは属性が別のオブジェクトに付くおそれがあります"},
    };
    // Without columns the rows do not matter.
    WriteFile(Path("c.MIF"), "Columns 0\nData\nPoint 1 2\n");
    WriteFile(Path("c.MID"), "\n\n");
    EXPECT_TRUE(ConversionWarnings(ConvertMifMid(Parameters(), Path("c"), Path("d"))).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mid);
        WriteFile(Path("a.MIF"), mif);
        WriteFile(Path("a.MID"), c.mid);
        const ConversionStats stats = ConvertMifMid(Parameters(), Path("a"), Path("b"));
        EXPECT_EQ(ReadFile(Path("b.MID")), c.mid);
        const std::vector<std::string> warnings = ConversionWarnings(stats);
        EXPECT_EQ(warnings, std::string(c.warning).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.warning});
    }
}

TEST_F(ConvertMifMidTest, AnInputThatCannotBeOpenedIsAFailure) {
    EXPECT_EQ(Convert("missing", "out"), "ファイルが見つかりません");
    EXPECT_EQ(Convert("no_such_folder/map", "out"), "不正なファイル名です");
    fs::create_directory(Path("folder.MIF"));
    EXPECT_EQ(Convert("folder", "out"), "ファイルへのアクセスが拒否されました");
    EXPECT_EQ(Listing(), std::vector<std::string>{"folder.MIF"});
}

TEST_F(ConvertMifMidTest, OutputsThatCannotBeCreatedFailAndLeaveNothing) {
    WriteFile(Path("a.MIF"), "Point 1 2\n");
    EXPECT_EQ(Convert("a", "no_such_folder/b"), "不正なファイル名です");
    fs::create_directory(Path("b.MIF"));
    EXPECT_EQ(Convert("a", "b"), "ファイルへのアクセスが拒否されました");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.MIF", "b.MIF"}));
}

TEST_F(ConvertMifMidTest, WritingOntoAnInputIsRefusedBeforeAnythingIsWritten) {
    const std::string mif = "Point 1 2\n";
    WriteFile(Path("a.MIF"), mif);
    WriteFile(Path("a.MID"), "row\n");
    WriteFile(Path("b.mif"), mif);
    WriteFile(Path("b.mid"), "row\n");
    fs::create_directory(Path("sub"));
    fs::create_symlink(Path("a.MIF"), Path("link.MIF"));
    fs::create_hard_link(Path("a.MID"), Path("hard.MID"));
    const std::vector<std::string> before = Listing();
    // By a link, or in another case of the extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a"},     {"a", "a.mif"},     {"a", "link"},  {"a", "hard"},    {"b", "b"},
        {"b", "b.MIF"}, {"b.MID", "sub/../b"}, {"a.mif", "a.Mid"}, {"b.mid", "b.mID"},
    };
    for (const auto& [inName, outName] : cases) {
        SCOPED_TRACE(std::string(inName) + " to " + outName);
        EXPECT_EQ(Convert(inName, outName), "I/O エラー (32)");
        EXPECT_EQ(Listing(), before);
    }
    EXPECT_EQ(ReadFile(Path("a.MIF")), mif);
    EXPECT_EQ(ReadFile(Path("b.mid")), "row\n");
    // Another base name is another map, whatever its case.
    EXPECT_EQ(Convert("b", "B"), "");
    EXPECT_EQ(ReadFile(Path("B.mif")), "POINT  1.000000000  2.000000000\r\n");  // degrees: no CoordSys
}

TEST_F(ConvertMifMidTest, AFailedRunKeepsEarlierOutputsAndLeavesNoTemporaryFile) {
    WriteFile(Path("good.MIF"), "Point 1 2\n");
    WriteFile(Path("good.MID"), "good row\n");
    ASSERT_EQ(Convert("good", "out"), "");
    const std::string earlierMif = ReadFile(Path("out.MIF"));

    WriteFile(Path("bad.MIF"), "Point 3 4\nPoint 5 x\n");
    WriteFile(Path("bad.MID"), "bad row\n");
    EXPECT_EQ(Convert("bad", "out"), "'X' は浮動小数点数ではありません");
    try {
        ConvertMifMid(Parameters(), Path("bad"), Path("out"));
        ADD_FAILURE() << "no failure";
    } catch (const MapFileError& error) {
        EXPECT_EQ(error.file(), Path("bad.MIF"));  // the file read, as found
        EXPECT_EQ(error.line(), 2u);
    }
    EXPECT_EQ(ReadFile(Path("out.MIF")), earlierMif);
    EXPECT_EQ(ReadFile(Path("out.MID")), "good row\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.MID", "bad.MIF", "good.MID", "good.MIF", "out.MID",
                                                   "out.MIF"}));
}

TEST_F(ConvertMifMidTest, ACancelledRunKeepsEarlierOutputsAndLeavesNoTemporaryFile) {
    WriteFile(Path("good.MIF"), "Point 1 2\n");
    WriteFile(Path("good.MID"), "good row\n");
    ASSERT_EQ(Convert("good", "out"), "");
    const std::string earlierMif = ReadFile(Path("out.MIF"));

    // Several read chunks, so that the run is stopped in the middle.
    std::string big;
    while (big.size() < 400000) big += "Point 3 4\n";
    WriteFile(Path("big.MIF"), big);
    WriteFile(Path("big.MID"), "big row\n");
    uint64_t seen = 0;
    const auto cancelSecondTime = [&](uint64_t bytesRead) {
        if (seen > 0) throw Cancelled();
        seen = bytesRead;
    };
    EXPECT_THROW(ConvertMifMid(Parameters("0", "0", "30"), Path("big"), Path("out"), cancelSecondTime), Cancelled);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, big.size());
    EXPECT_EQ(ReadFile(Path("out.MIF")), earlierMif);
    EXPECT_EQ(ReadFile(Path("out.MID")), "good row\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"big.MID", "big.MIF", "good.MID", "good.MIF", "out.MID",
                                                   "out.MIF"}));
}

// Runs a conversion in a child process whose files may grow to `limit` bytes
// at most, as on a disk that fills up, and returns its message.
std::string ConvertOnAFillingDisk(const std::string& in, const std::string& out, rlim_t limit) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::string message = "(no failure)";
        try {
            ConvertMifMid(Parameters("0", "0", "30"), in, out);
        } catch (const Error& error) {
            message = error.what();
        }
        const ssize_t written = write(pipeEnds[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, count);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return message;
}

TEST_F(ConvertMifMidTest, ADiskThatFillsUpLosesNothing) {
    std::string bigMif, bigMid;
    for (int i = 0; i < 20000; ++i) bigMif += "Point " + std::to_string(i) + " 2\n";
    bigMid.assign(300000, 'm');
    WriteFile(Path("big.MIF"), bigMif);
    WriteFile(Path("big.MID"), "row\n");
    WriteFile(Path("wide.MIF"), "Point 1 2\n");
    WriteFile(Path("wide.MID"), bigMid);
    WriteFile(Path("out.MIF"), "earlier map\n");
    WriteFile(Path("out.MID"), "earlier rows\n");
    const std::vector<std::string> before = Listing();

    // "big" fills the disk while its .MIF is written, "wide" while its .MID is.
    for (const char* input : {"big", "wide"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(ConvertOnAFillingDisk(Path(input), Path("out"), 100000), "ディスクがいっぱいです");
        EXPECT_EQ(ReadFile(Path("out.MIF")), "earlier map\n");
        EXPECT_EQ(ReadFile(Path("out.MID")), "earlier rows\n");
        EXPECT_EQ(Listing(), before);  // no temporary file left behind
    }
    EXPECT_EQ(ReadFile(Path("big.MIF")), bigMif);
    EXPECT_EQ(ReadFile(Path("wide.MID")), bigMid);
    // With room enough the same run succeeds.
    EXPECT_EQ(ConvertOnAFillingDisk(Path("wide"), Path("out"), 1000000), "(no failure)");
    EXPECT_EQ(ReadFile(Path("out.MID")), bigMid);
}

TEST_F(ConvertMifMidTest, RotatesAboutTheCentreWithYFirst) {
    WriteFile(Path("a.MIF"), "CoordSys NonEarth Units \"m\"\nPoint 2100 1000\n");
    ConvertMifMid(Parameters("1000", "2000", "30"), Path("a"), Path("b"));
    EXPECT_EQ(ReadFile(Path("b.MIF")), "CoordSys NonEarth Units \"m\"\r\nPOINT     2086.603     1050.000\r\n");
}

// Whether the file system of `folder` can hold files without a name.
bool UnnamedFilesWork(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Runs `action` in a child process and returns how it ended (waitpid's
// status); with `killAfter`, the child is killed after that long.
int RunInChild(const std::function<void()>& action,
               std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            action();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    if (killAfter) {
        std::this_thread::sleep_for(*killAfter);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// After a first stop signal, a second one of another kind ends the program
// at once; a signal the program was started with ignored stays ignored.
TEST(StopSignals, ASecondSignalOfAnyKindEndsTheProgramAndAnIgnoredOneStaysIgnored) {
    const int status = RunInChild([] {
        CatchStopSignals();
        raise(SIGINT);
        if (StopSignal() != SIGINT) _exit(3);
        raise(SIGTERM);
        _exit(4);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    const int ignored = RunInChild([] {
        signal(SIGHUP, SIG_IGN);
        CatchStopSignals();
        raise(SIGHUP);
        _exit(StopSignal() == 0 ? 0 : 5);
    });
    EXPECT_TRUE(WIFEXITED(ignored) && WEXITSTATUS(ignored) == 0) << "status " << ignored;
}

struct MapBytes {
    std::string mif, mid;
};

// Runs over an earlier output "out" of another map.
class OutputPairTest : public ConvertMifMidTest {
protected:
    void SetUp() override {
        ConvertMifMidTest::SetUp();
        m_unnamed = UnnamedFilesWork(m_folder);
        for (int i = 0; i < 30000; ++i) {
            const std::string x = std::to_string(i);
            m_input.mif += "Pline 2\n" + x + " 1\n" + x + " 2\n";
            m_input.mid += x + ",\"new\"\r\n";
        }
        WriteFile(Path("new.MIF"), m_input.mif);
        WriteFile(Path("new.MID"), m_input.mid);
        ASSERT_EQ(Convert("new", "expected", "30"), "");
        m_new = {ReadFile(Path("expected.MIF")), ReadFile(Path("expected.MID"))};
        fs::remove(Path("expected.MIF"));
        fs::remove(Path("expected.MID"));
    }
    void TearDown() override {
        SetCommitStepHook({});
        SetNamedTemporaryFilesOnly(false);
        ConvertMifMidTest::TearDown();
    }

    void WriteOldOutput() {
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path().filename().string().rfind(".helmert-", 0) == 0) fs::remove(entry.path());
        }
        WriteFile(Path("out.MIF"), m_old.mif);
        WriteFile(Path("out.MID"), m_old.mid);
    }

    std::string Describe(const std::optional<std::string>& bytes) const {
        if (!bytes) return "none";
        if (*bytes == m_old.mif || *bytes == m_old.mid) return "old";
        if (*bytes == m_new.mif || *bytes == m_new.mid) return "new";
        return "other (" + std::to_string(bytes->size()) + " bytes)";
    }

    // The output as a reader finds it: "old" or "new" for a whole pair of one
    // map and nothing left behind; "new, old aside" for a new pair whose old
    // files still wait under temporary names; "no .MIF, old aside" when a
    // kill inside the renames left the old .MIF (and .MID) aside. Anything
    // else is described as found. Temporary files that hold new data count
    // only where files can be written without a name.
    std::string State(bool named = false) const {
        auto read = [&](const char* name) -> std::optional<std::string> {
            if (!fs::exists(Path(name))) return std::nullopt;
            return ReadFile(Path(name));
        };
        const std::optional<std::string> mif = read("out.MIF"), mid = read("out.MID");
        std::vector<std::string> left = LeftBehind();
        if (named) std::erase_if(left, [&](const std::string& bytes) { return bytes == m_new.mif || bytes == m_new.mid; });
        std::vector<std::string> oldAside = {m_old.mif, m_old.mid};
        std::sort(oldAside.begin(), oldAside.end());
        if (mif == m_old.mif && mid == m_old.mid && left.empty()) return "old";
        if (mif == m_new.mif && mid == m_new.mid && left.empty()) return "new";
        if (mif == m_new.mif && mid == m_new.mid && left == oldAside) return "new, old aside";
        if (!mif && mid == m_old.mid && left == std::vector<std::string>{m_old.mif}) return "no .MIF, old aside";
        if (!mif && (!mid || mid == m_new.mid) && left == oldAside) return "no .MIF, old aside";
        return ".MIF " + Describe(mif) + ", .MID " + Describe(mid) + ", " + std::to_string(left.size()) +
               " files left behind";
    }

    bool InputsUnchanged() const {
        return ReadFile(Path("new.MIF")) == m_input.mif && ReadFile(Path("new.MID")) == m_input.mid;
    }

    void ConvertNew() { ConvertMifMid(Parameters("0", "0", "30"), Path("new"), Path("out")); }

    bool m_unnamed = false;
    MapBytes m_input, m_new;
    const MapBytes m_old = {"POINT 1 2\r\n", "1,\"old\"\r\n"};
};

// Killed before each step of putting the pair in place, a run leaves what the
// next run in the folder finishes or undoes: after it, a whole new pair and
// no file of the dead run, and one line that says what was cleaned up.
TEST_F(OutputPairTest, AKillAtEachStepIsCleanedUpByTheNextRun) {
    const struct {
        CommitStep step;
        const char* note;  // a part of the next run's line; empty: none
    } cases[] = {
        {CommitStep::kWriteJournal, "一時ファイル 2 個を削除しました"},
        {CommitStep::kMoveMifAside, "を元に戻しました"},
        {CommitStep::kMoveMidAside, "を元に戻しました"},
        {CommitStep::kPlaceMid, "を元に戻しました"},
        {CommitStep::kPlaceMif, "を元に戻しました"},
        {CommitStep::kRemoveOld, "の置き換えを完了しました"},
        {CommitStep::kFreeOld, ""},
    };
    for (const bool named : {false, true}) {
        if (!named && !m_unnamed) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(named ? "named, step " : "unnamed, step ") + std::to_string(int(c.step)));
            WriteOldOutput();
            const int status = RunInChild([&] {
                SetNamedTemporaryFilesOnly(named);
                SetCommitStepHook([&](CommitStep step) {
                    if (step == c.step) raise(SIGKILL);
                    return 0;
                });
                ConvertNew();
            });
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_TRUE(InputsUnchanged());
            ForgetCleanedFolders();
            const ConversionStats stats = ConvertMifMid(Parameters("0", "0", "30"), Path("new"), Path("out"));
            EXPECT_EQ(State(), "new");
            std::string notes;
            for (const std::string& warning : stats.warnings) notes += warning + "\n";
            if (*c.note == '\0') {
                EXPECT_EQ(notes, "");
            } else {
                EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
            }
        }
    }
}

// Killed at random moments (opening, rewriting, copying the .MID, putting
// the pair in place), a run leaves a whole pair of one map or what the next
// run cleans up: after it, the new pair and no file of the dead run.
TEST_F(OutputPairTest, AKillAtAnyMomentLeavesOneWholePairAfterTheNextRun) {
    WriteOldOutput();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunInChild([&] { ConvertNew(); }), 0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(State(), "new");

    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> delay(0, runTime.count() * 3 / 2);
    for (int i = 0; i < 30; ++i) {
        WriteOldOutput();
        RunInChild([&] { ConvertNew(); }, std::chrono::microseconds(delay(random)));
        EXPECT_TRUE(InputsUnchanged());
        ForgetCleanedFolders();
        ConvertNew();
        EXPECT_EQ(State(), "new") << "after a kill at " << i;
    }
}

// A step that fails puts back what was moved: the old pair stays exactly as
// it was and the run fails with the step's I/O message.
TEST_F(OutputPairTest, AFailingStepPutsTheOldPairBack) {
    for (const bool named : {false, true}) {
        SetNamedTemporaryFilesOnly(named);
        for (const CommitStep failing :
             {CommitStep::kWriteJournal, CommitStep::kMoveMifAside, CommitStep::kMoveMidAside, CommitStep::kPlaceMid,
              CommitStep::kPlaceMif}) {
            SCOPED_TRACE(std::string(named ? "named, step " : "step ") + std::to_string(int(failing)));
            WriteOldOutput();
            SetCommitStepHook([&](CommitStep step) { return step == failing ? EIO : 0; });
            EXPECT_EQ(Convert("new", "out", "30"), "I/O エラー (5)");
            EXPECT_EQ(State(), "old");
            // An old output without a .MID stays without one.
            fs::remove(Path("out.MID"));
            EXPECT_EQ(Convert("new", "out", "30"), "I/O エラー (5)");
            EXPECT_EQ(ReadFile(Path("out.MIF")), m_old.mif);
            EXPECT_FALSE(fs::exists(Path("out.MID")));
            EXPECT_TRUE(LeftBehind().empty());
        }
    }
}

// Two runs writing the same output take turns: the pair is whole and of one
// of the two maps, and both runs succeed.
TEST_F(OutputPairTest, TwoRunsAtOnceNeverMixTheirPairs) {
    // A twin map, as long to write, converted unturned: other bytes in both
    // of its files.
    std::string twinMid = m_input.mid;
    for (size_t at = 0; (at = twinMid.find("new", at)) != std::string::npos;) twinMid.replace(at, 3, "twn");
    WriteFile(Path("twin.MIF"), m_input.mif);
    WriteFile(Path("twin.MID"), twinMid);
    ASSERT_EQ(Convert("twin", "unturned"), "");
    const MapBytes twin = {ReadFile(Path("unturned.MIF")), twinMid};
    // Each run lingers between its renames, so that unserialised runs would
    // meet there.
    const auto linger = [](CommitStep step) {
        if (step == CommitStep::kPlaceMid) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 0;
    };
    for (int round = 0; round < 10; ++round) {
        WriteOldOutput();
        const pid_t first = fork();
        if (first == 0) {
            try {
                SetCommitStepHook(linger);
                ConvertNew();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        const int second = RunInChild([&] {
            SetCommitStepHook(linger);
            ConvertMifMid(Parameters(), Path("twin"), Path("out"));
        });
        int status = 0;
        waitpid(first, &status, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(second, 0);
        const std::string mif = ReadFile(Path("out.MIF")), mid = ReadFile(Path("out.MID"));
        const bool twinPair = mif == twin.mif && mid == twin.mid;
        EXPECT_TRUE((mif == m_new.mif && mid == m_new.mid) || twinPair)
            << "round " << round << ": .MIF " << (mif == twin.mif ? "twin" : Describe(mif)) << ", .MID "
            << (mid == twin.mid ? "twin" : Describe(mid));
        EXPECT_TRUE(LeftBehind().empty());
    }
}

// The temporary names never depend on the output's: every name the folder
// accepts can be an output, with or without unnamed files.
TEST_F(ConvertMifMidTest, TheLongestNameTheFolderTakesIsAnOutput) {
    WriteFile(Path("a.MIF"), "Point 1 2\n");
    WriteFile(Path("a.MID"), "row\n");
    const std::string longest(251, 'n');  // with ".MIF", 255 bytes
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary files" : "unnamed files");
        SetNamedTemporaryFilesOnly(named);
        EXPECT_EQ(Convert("a", longest), "");
        EXPECT_EQ(ReadFile(Path(longest + ".MID")), "row\n");
        EXPECT_EQ(Convert("a", longest + "n"), "不正なファイル名です");
    }
    SetNamedTemporaryFilesOnly(false);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.MID", "a.MIF", longest + ".MID", longest + ".MIF"}));
}

// Runs `check` in a child that file permissions apply to: a root process
// first becomes the user nobody. Returns what `check` returned.
std::string RunUnprivileged(const std::function<std::string()>& check) {
    int channel[2];
    if (pipe(channel) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string result = "(cannot become nobody)";
        if (geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)) {
            result = check();
        }
        const ssize_t written = write(channel[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, count);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// An existing output the user may not write is refused, as writing into it
// would be, before anything is written; one they may write is replaced.
TEST_F(ConvertMifMidTest, OutputsTheUserProtectedAreRefused) {
    const bool root = geteuid() == 0;
    fs::permissions(m_folder, fs::perms::all);  // writable for nobody too
    WriteFile(Path("a.MIF"), "Point 1 2\n");
    WriteFile(Path("a.MID"), "row\n");
    const struct {
        const char* name;
        const char* file;     // the output file set up below
        mode_t mode;
        bool othersFile;      // owned by root while nobody converts
        const char* expected;
    } cases[] = {
        {"read-only .MIF", "out.MIF", 0444, false, "ファイルへのアクセスが拒否されました"},
        {"read-only .MID", "out.MID", 0444, false, "ファイルへのアクセスが拒否されました"},
        {"another user's .MIF, not writable", "out.MIF", 0644, true, "ファイルへのアクセスが拒否されました"},
        {"another user's .MID, writable by all", "out.MID", 0666, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFile && !root) continue;  // only root can give a file away
        WriteFile(Path("out.MIF"), "old map\n");
        WriteFile(Path("out.MID"), "old rows\n");
        if (root) {
            ASSERT_EQ(chown(Path("out.MIF").c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(Path("out.MID").c_str(), 65534, 65534), 0);
            if (c.othersFile) {
                ASSERT_EQ(chown(Path(c.file).c_str(), 0, 0), 0);
            }
        }
        ASSERT_EQ(chmod(Path(c.file).c_str(), c.mode), 0);
        const std::string message = RunUnprivileged([&] { return Convert("a", "out"); });
        EXPECT_EQ(message, c.expected);
        if (*c.expected != '\0') {
            EXPECT_EQ(ReadFile(Path("out.MIF")), "old map\n");
            EXPECT_EQ(ReadFile(Path("out.MID")), "old rows\n");
        } else {
            EXPECT_EQ(ReadFile(Path("out.MID")), "row\n");
        }
        EXPECT_EQ(Listing(), (std::vector<std::string>{"a.MID", "a.MIF", "out.MID", "out.MIF"}));
    }
}

// An immutable output cannot be replaced, even by root: refused, untouched.
TEST_F(ConvertMifMidTest, AnImmutableOutputIsRefused) {
    WriteFile(Path("a.MIF"), "Point 1 2\n");
    WriteFile(Path("out.MIF"), "old map\n");
    const int fd = open(Path("out.MIF").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "the file system of the test folder keeps no file flags";
    }
    flags |= FS_IMMUTABLE_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "only root may make a file immutable";
    }
    EXPECT_EQ(Convert("a", "out"), "ファイルへのアクセスが拒否されました");
    EXPECT_EQ(ReadFile(Path("out.MIF")), "old map\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.MIF", "out.MIF"}));
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
}

// A replaced output keeps its mode, and its owner and group where the
// process may set them (root may).
TEST_F(ConvertMifMidTest, AReplacedOutputKeepsItsModeOwnerAndGroup) {
    WriteFile(Path("a.MIF"), "Point 1 2\n");
    WriteFile(Path("a.MID"), "row\n");
    WriteFile(Path("out.MIF"), "old map\n");
    WriteFile(Path("out.MID"), "old rows\n");
    ASSERT_EQ(chmod(Path("out.MIF").c_str(), 0640), 0);
    ASSERT_EQ(chmod(Path("out.MID").c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(Path("out.MIF").c_str(), 65534, 65534), 0);
    }
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary files" : "unnamed files");
        SetNamedTemporaryFilesOnly(named);
        EXPECT_EQ(Convert("a", "out"), "");
        struct stat mif {}, mid {};
        ASSERT_EQ(stat(Path("out.MIF").c_str(), &mif), 0);
        ASSERT_EQ(stat(Path("out.MID").c_str(), &mid), 0);
        EXPECT_EQ(mif.st_mode & 07777, 0640u);
        EXPECT_EQ(mid.st_mode & 07777, 0604u);
        if (root) {
            EXPECT_EQ(mif.st_uid, 65534u);
            EXPECT_EQ(mif.st_gid, 65534u);
            EXPECT_EQ(mid.st_uid, 0u);
        }
        EXPECT_EQ(ReadFile(Path("out.MID")), "row\n");
    }
    SetNamedTemporaryFilesOnly(false);
}

// A stop asked for while a pipe waits for its writer, or in the middle of
// the .MID copy, ends the run at once, with the outputs as they were.
TEST_F(ConvertMifMidTest, AStopWhileWaitingOnAPipeOrCopyingTheMidIsHeardAtOnce) {
    struct Stopped {};
    std::atomic<bool> stop{false};
    const ProgressCallback progress = [&](uint64_t) {
        if (stop) throw Stopped{};
    };
    WriteFile(Path("out.MIF"), "old map\n");
    WriteFile(Path("out.MID"), "old rows\n");
    WriteFile(Path("regular.MIF"), "Point 1 2\n");
    for (const char* input : {"waiting", "regular"}) {
        SCOPED_TRACE(input);
        // "waiting": its .MIF is a pipe nobody opens; "regular": its .MID is
        // a pipe whose writer sends a row and then nothing more.
        const std::string pipePath = Path(std::string(input) + (input == std::string("waiting") ? ".MIF" : ".MID"));
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
        stop = false;
        std::atomic<bool> ended{false}, writerGone{false};
        std::thread writer([&] {
            int fd = -1;
            if (input != std::string("waiting")) {
                fd = open(pipePath.c_str(), O_WRONLY);
                const std::string row = "1,\"row\"\r\n";
                EXPECT_EQ(write(fd, row.data(), row.size()), static_cast<ssize_t>(row.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
            // The writer stays until the run has ended, or gives up after a while.
            for (int i = 0; i < 500 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (fd >= 0) close(fd);
            writerGone = true;
        });
        EXPECT_THROW(ConvertMifMid(Parameters(), Path(input), Path("out"), progress), Stopped);
        EXPECT_FALSE(writerGone) << "the stop was heard only when the writer went";
        ended = true;
        writer.join();
        EXPECT_EQ(ReadFile(Path("out.MIF")), "old map\n");
        EXPECT_EQ(ReadFile(Path("out.MID")), "old rows\n");
        fs::remove(pipePath);
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.MID", "out.MIF", "regular.MIF"}));
}

}  // namespace
}  // namespace helmert
