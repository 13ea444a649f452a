// The rewrite of a map's text, line by line, and the fields its coordinates
// are written in: everything that needs no files (those are in
// mif_conversion_test.cpp).
#include "rewrite/mif_rewrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "files/mif_conversion.h"
#include "mif/mid_rows.h"
#include "numbers/coordinate_format.h"
#include "rewrite/conversion_warnings.h"
#include "test_files.h"

namespace helmert {
namespace {

namespace fs = std::filesystem;

// Builds rotation parameters from text, as if typed, with a full stop as the decimal mark. By
// default there is no shift and no turn.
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
    // Shared by the reader lambda below, which consumes `input` in order.
    size_t position = 0;
    std::string output;
    ConversionStats stats;
    RewriteMif(
        ConversionOptions{TransformFromRotation(parameters), decimals},
        [&](char* buffer, size_t size) {
            // Each read is capped by `chunk` as well as by the buffer, so line breaks and
            // multi-byte characters fall across reads. Example: 5 bytes with `chunk` 2 are handed
            // over as 2, 2 and 1 bytes, then 0 ends the input.
            const size_t count = std::min({size, chunk, input.size() - position});
            input.copy(buffer, count, position);
            position += count;
            return count;
        },
        [&](const char* data, size_t size) { output.append(data, size); }, stats);
    // The stats are copied out only when asked for. A throw skips this, leaving `*statsOut`
    // unchanged.
    if (statsOut) *statsOut = stats;
    return output;
}

// Returns the message of the Error the rewrite throws, or "(no failure)" when it completes. Other
// exception types are not caught and fail the test.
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
    // Only a MapFileError carries a line, so it is caught first. Any other Error, and a rewrite
    // that succeeds, both give 0.
    try {
        Rewrite(input);
    } catch (const MapFileError& error) {
        return error.line();
    } catch (const Error&) {
    }
    return 0;
}



// Each coordinate is written right-aligned in a field of at least 13 characters with three
// decimals, and the keyword is upper-cased. Example: 10 becomes "       10.000", seven spaces and
// six characters. Text that fills the field still gets one space before it, as in "
// 123456789.000". Counts are written as " n", a count that is not a number becomes 0, and every
// line ends in CR LF.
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
        // Each case runs at the default 64 KiB chunk; line breaks across reads are tested
        // separately.
        EXPECT_EQ(Rewrite(c.input), c.expected);
    }
}

// The parameters are read with a comma as their decimal mark, but map numbers always use a full
// stop. "1,5" in the map therefore fails as a float.
TEST(MifRewrite, MapNumbersUseAFullStopWhateverTheParametersUse) {
    RotationParameters parameters;
    ReadParameters(parameters, "0,5", "0", "0", "0", "0", ',');
    EXPECT_EQ(Rewrite("Point 1.5 2.25\n", parameters), "POINT        1.500        2.250\r\n");
    EXPECT_EQ(Failure("Point 1,5 2\n"), "'1,5' は浮動小数点数ではありません");
}

// A quarter turn about (0, 0) maps (p, q) to (-q, p). Example: the line's 1 2 3 4 becomes -2 1 -4
// 3, and the region's 1 0 becomes 0 1. The collection's three parts keep their indent. The fourth
// object, the point, is no part of it and is written at the top level without indent.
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
    // Relative to the centre, 11 0 is one unit along the first axis, and the quarter turn moves it
    // to 10 1. In the same way the Center 12 0 becomes 10 2, and further down the Label 13 0
    // becomes 10 3.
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

// Between Columns and Data, lines named Text or Point are column definitions and are copied
// unchanged. Only the Point after Data is rewritten.
TEST(MifRewrite, ColumnLinesAreNeverObjects) {
    const std::string input =
        "Version 300\nColumns 3\n  ID Integer\nText Char(10)\nPoint Char(5)\nData\n\nPoint 1 2\n";
    EXPECT_EQ(Rewrite(input), "Version 300\r\nColumns 3\r\n  ID Integer\r\nText Char(10)\r\nPoint Char(5)\r\n"
                              "Data\r\n\r\nPOINT        1.000        2.000\r\n");
}

// A lone CR, a lone LF and CR LF each end one line, and the output always ends lines with CR LF.
// "\r\r" is two lines, while "\n\r\n" is one LF break and one CR LF break. A 0x1A byte ends the
// input and drops the rest, and a last line without a break still gets CR LF.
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
        // Chunks of 1 and 2 bytes split CR LF across reads. It must still count as one break, not
        // as a CR and then an LF.
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{1} << 16}) {
            EXPECT_EQ(Rewrite(c.input, Parameters(), chunk), c.expected);
        }
    }
}

// A failure quotes the token that is not a number. Tokens from a keyword line are quoted from its
// upper-cased copy, while those from other lines are quoted as read. Empty quotes mean the numbers
// ran out on the line or in the input. "Points 1 2" shows that a keyword is matched as a prefix,
// leaving "S" where the first number belongs.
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

// A text longer than the line the reader holds whole, plus one read chunk, passes through
// untouched wherever it stands. The two chunk sizes move where read boundaries fall within the
// repeated multi-byte character. The byte count in the stats must also equal what reached the
// sink.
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
            // EXPECT_TRUE instead of EXPECT_EQ, so a mismatch does not print both strings of many
            // kilobytes.
            EXPECT_TRUE(output == Fill(c.expected, longText)) << "chunk " << chunk;
            EXPECT_EQ(stats.mifBytesWritten, output.size());
        }
    }
    // Blanks that fill the held beginning, and NUL bytes as read from /dev/zero.
    const std::string blanks(2 * kLongestWholeLine, ' ');
    EXPECT_TRUE(Rewrite("Text" + blanks + "\"t\"\n0 0 1 1\n") ==
                "TEXT" + blanks + "\"t\"\r\n        0.000        0.000        1.000        1.000\r\n");
    // One line of NUL bytes longer than twice the held length is copied unchanged and gets CR LF.
    const std::string zeros(2 * kLongestWholeLine + 1, '\0');
    EXPECT_TRUE(Rewrite(zeros) == zeros + "\r\n");
}

// A line that must be parsed but is longer than kLongestWholeLine fails. The message quotes its
// first 200 bytes followed by an ellipsis. Example: "Point 1 " is 8 bytes, so 192 digits follow in
// the quote.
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

// When the input ends where a count line belongs, the object ends without failure. A count of
// 2147483647 with nothing after it gives only the keyword line.
TEST(MifRewrite, AMissingCountLineEndsTheObjectQuietly) {
    // Each output line stands for one input line; none for lines not there.
    EXPECT_EQ(Rewrite("Region 3\n1\n5 6\n"), "REGION 3\r\n 1\r\n        5.000        6.000\r\n");
    EXPECT_EQ(Rewrite("Region 2147483647\n"), "REGION 2147483647\r\n");
}

// With no decimals given, the header's unit chooses them: 3 for "m", survey feet and unknown
// units, 4 for "rd", 5 for "ch", 6 for "km", 7 for "MI", and 9 for degrees. Degrees are also used
// when there is no CoordSys at all. A field of 13 filled by "139.123456789" still gets its one
// leading space.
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
        // Every header is followed by a column section and Data, so the point is read only after
        // the header has been seen.
        const std::string input = std::string(c.header) + "Columns 1\n  ID Integer\nData\nPoint 139.123456789012 -35.5\n";
        // std::nullopt leaves the decimals to the header's unit.
        const std::string output = Rewrite(input, Parameters(), 1 << 16, nullptr, std::nullopt);
        // Only what follows "Data\r\n", six bytes, is compared, so the header lines need no
        // expected text.
        const size_t data = output.find("Data\r\n");
        ASSERT_NE(data, std::string::npos);
        EXPECT_EQ(output.substr(data + 6), std::string(c.point) + "\r\n");
    }
}

// With degrees, every coordinate of the run gets nine decimals: pairs, Center, Label, the text's
// box, the round corner and the arc's box. The arc's angles are copied as integers.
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
    // An explicit count of 5 wins over the degree unit. The stats still name the unit and report
    // 5.
    EXPECT_EQ(Rewrite(input.substr(0, input.find("Text")), Parameters(), 1 << 16, &stats, 5),
              "CoordSys Earth Projection 1, 104\r\nData\r\nREGION 1\r\n 1\r\n"
              "    139.50000     35.25000\r\n    Center     139.50000     35.25000\r\n");
    EXPECT_EQ(stats.unit, "degree");
    EXPECT_EQ(stats.decimals, 5);
    // A CoordSys after Data is no header: the map keeps the header's unit.
    Rewrite("Data\nCoordSys NonEarth Units \"m\"\nPoint 1 2\n", Parameters(), 1 << 16, &stats, std::nullopt);
    EXPECT_EQ(stats.decimals, 9);
}

// Lines where a count or numbers were expected must not be lost or copied without turning. They
// are read again as the next object or copied as clauses.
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
    // Each object is counted once whatever cut it short: the region missing a section, the bare
    // PLINE, and the arc with its angles on the next line.
    Rewrite("Region 2\n1\n1 2\nPoint 5 6\nPline\nNone\nArc 0 0 1 1\n 0 90\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kRegion)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPoint)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kPline)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kNone)], 1u);
    EXPECT_EQ(stats.objects[static_cast<size_t>(ObjectKind::kArc)], 1u);
}

// The line after an arc without angles must hold exactly two integers. A keyword or clause line
// there fails, quoting its first token as read, and a third number is quoted too. Decimal angles
// such as "12.5 -180" are accepted and copied as read.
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

// Lines are numbered from 1, with CR LF counted as one break. A failure at the end of the input
// names the last line read, and a line read again keeps its own number.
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
    // The sink's Error must reach the caller as a plain Error. The MapFileError handler comes
    // first, so a line number wrongly attached to it is caught as such.
    try {
        RewriteMif(
            Parameters(),
            [&](char* buffer, size_t size) {
                // std::string::copy returns how many bytes it copied, at most `size` and 0 once
                // `position` reaches the end.
                const size_t count = input.copy(buffer, size, position);
                position += count;
                return count;
            },
            [](const char*, size_t) { throw Error("ディスクがいっぱいです"); }, stats);
        // Reached only if the sink's throw did not leave RewriteMif.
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
    // The non-ASCII bytes of the string are written unchanged even though some of them fall in the
    // lower-case ASCII range.
    EXPECT_EQ(Rewrite(text), "TEXT \"\x95\x5c\x8e\xa6 \x82\x70\"\r\n"
                             "        0.000        0.000        1.000        1.000\r\n");
    // The line starts with two non-ASCII bytes, so the "point" after them begins no keyword line
    // and the line passes through unchanged.
    EXPECT_EQ(Rewrite("Charset \"WindowsJapanese\"\n\x95\x5cpoint\n"),
              "Charset \"WindowsJapanese\"\r\n\x95\x5cpoint\r\n");
}

// Only top-level objects are counted, so the collection's PLINE adds nothing to the PLINE count.
// The column named Region is no object at all. Pairs come from the point, the region's two and the
// part's one: 4. The extent covers (1, 2), (3, 4), (-5, 6) and (0, 0), giving -5..3 and 0..6. The
// 14 lines are all input lines, header included.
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

    // Cleared so that values from the run above cannot satisfy the checks below.
    stats = {};
    Rewrite(" CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)\nColumns 0\nData\n", Parameters(), 1 << 16, &stats);
    EXPECT_EQ(stats.unit, "m");
    ASSERT_TRUE(stats.bounds);
    EXPECT_EQ(stats.bounds->maxFirst, 1);

    stats = {};
    // Without a Data line `dataLine` stays false, and without a CoordSys there are no bounds.
    Rewrite("Version 300\nPoint 1 2\n", Parameters(), 1 << 16, &stats);
    EXPECT_FALSE(stats.dataLine);
    EXPECT_FALSE(stats.bounds);
}

// Declared ahead so RewriteExact, defined first, can use it.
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
            // Each read hands over as much as the buffer takes, unlike Rewrite, which can cap
            // reads by chunk.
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
        // getline splits at LF only, so the CR of each CR LF is removed here before matching.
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

// In exact mode, a turn that is not a multiple of a quarter turns boxes, round rectangles and
// ellipses into one-ring REGIONs. Example: 4, 776 and 1987 pairs. An elliptic arc becomes a
// 498-pair PLINE. A square ellipse or arc stays, and an arc's angles are turned: 350..10 by 30
// gives 20..40, and 0..90 by 300 gives 300 and a wrapped 30. A quarter turn keeps every shape. A
// zero corner gives four pairs.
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

// In exact mode, a text's Angle is turned and kept within 0..360. Example: 350.5 by 30 gives 20.5,
// and -45 gives 315. A text without Angle gets one, but not when the turn is 0. A Symbol's sixth
// value, its angle, is turned: 45 by 30 gives 75. A three-value Symbol is left as it is.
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
        // Lines starting with POINT, or ending a Label line with "Simple", carry fields after
        // words, so those fields are folded to "#" here.
        outline = std::regex_replace(outline, std::regex(R"((POINT|Simple)( +-?[0-9]+\.[0-9]+)+)"), "$1#");
        EXPECT_EQ(outline, c.outline);
    }
}

// With fitBounds, the Bounds are replaced by the extent of their box after the turn, in the same
// line, spacing and corner order, with the unit's decimals. Example: ±1000 turned by 45° gives
// ±1414.214, which is 1000·√2. Degree maps keep longitudes within ±180 and latitudes within ±90.
// The column named Bounds is not touched.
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
        // The Bounds column after Columns must pass through, so only the header's Bounds are
        // fitted.
        const std::string output = RewriteWith(options, std::string(c.header) + "\nColumns 1\n  Bounds Char(10)\nData\n", &stats);
        EXPECT_EQ(output, std::string(c.expected) + "\r\nColumns 1\r\n  Bounds Char(10)\r\nData\r\n");
        // A case with both first values at zero stands for a header without Bounds, where the
        // stats must hold none.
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

// `degreeBoundsFitted` follows the option. LeavesDegreeRange is true only when fitting and the
// turned data leave ±180/±90. Example: by 90°, (170, 80) becomes (-80, 170) and (10, -5) becomes
// (5, 10). This gives the range quoted in the one warning. By 1° the first point stays within the
// range.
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
            // The warnings are checked only where the data leave the range.
            if (!leaves) continue;
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], "回転後の座標の範囲 (-80.000, 10.000) (5.000, 170.000) が経緯度の範囲（経度 ±180°、"
                                   "緯度 ±90°）を超えています。Bounds はその範囲までにしました");
        }
    }
}

// A round rectangle's corner is multiplied by the map's scale. Example: 20 at scale 2 gives 40,
// and at 0.5 it gives 10. The transform's `a` and `b` are scale·cos and scale·sin of the turn. A
// turn at scale 1 leaves the corner as it is, so 20.0004 is only rounded to 20.000 at three
// decimals.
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
        const double radians = c.degrees * std::numbers::pi / 180;
        options.transform.a = c.scale * std::cos(radians);
        options.transform.b = c.scale * std::sin(radians);
        // Rounding removes the tiny residues of cos and sin, so quarter and half turns are exact.
        // Example: 0.5·cos 90° is about 3e-17 and becomes 0. `b` is rounded to halves because at
        // 90° and scale 0.5 it is exactly 0.5.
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
            // The last 15 bytes are the corner's 13-character field and CR LF.
            EXPECT_EQ(output.substr(output.size() - 15), "       20.000\r\n");
        }
    }
}

// At the top level, an indented keyword starts an object like an unindented one and is written
// without its indent, except NONE, which stays as read. Inside an object, indented lines keep
// their meaning. Column lines stay column lines, and an indented CoordSys is still the header's.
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

// A line where a count belongs that holds no plain number ends the object and is written
// unchanged. This covers a clause, a blank line, a count followed by words, and a line too long to
// hold. The line is counted, and the first such line is kept with its number and its text without
// indent. A long line is cut to 80 bytes and an ellipsis.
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
    // Blanks around a count are allowed, and the count line is written as " 1".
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

// Exact mode must count the same objects per kind as plain mode, so the .MID rows stay in step.
// `uprightShapes` counts, in plain mode only, shapes kept upright by a turn that is not a quarter;
// the example map holds 7. A quarter turn or exact mode gives none.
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

// SplitToken returns the first token and leaves in `text` the rest, without leading or trailing
// blanks. Space, tab and CR separate tokens. Blanks inside the rest stay, as in "b c".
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
    // A fixed seed, so any failing value repeats on every run.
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
        // Magnitudes from 1e-12 up to 1e18 times a value in (-1, 1), both signs included.
        for (int i = 0; i < 50000 * rounds; ++i) check(uniform(random) * std::pow(10.0, scale(random)), decimals);
        // Exact ties at the last decimal go to the even neighbour, as printf
        // does: an odd multiple of 2^-(decimals+1) ends in a 5 just there.
        const double tie = std::ldexp(1.0, -(decimals + 1));
        for (int i = 0; i < 5000 * rounds; ++i) {
            check(static_cast<double>(random() % 100000) + static_cast<double>(2 * (random() % (1u << decimals)) + 1) * tie,
                  decimals);
        }
        // (n + 0.5)/1000 gives values ending in 5 at the fourth decimal, such as 0.0005. Most of
        // these are not exact in binary, so they must round by their true value, as printf does.
        for (int i = 0; i < 5000 * rounds; ++i) check((static_cast<double>(random() % 2000000) + 0.5) / 1000, decimals);
        // Arbitrary bit patterns: huge, tiny, subnormal, infinite values.
        for (int i = 0; i < (decimals == 3 ? 500000 : 2500); ++i) {
            const uint64_t pattern = bits(random);
            double value;
            // Reinterprets 64 random bits as a double, so any exponent occurs. NaN is skipped, as
            // its printed text is not compared.
            std::memcpy(&value, &pattern, sizeof value);
            if (!std::isnan(value)) check(value, decimals);
        }
        // Fixed edge values: signed zero, decimal ties, values near 2^53 where doubles stop
        // holding halves, and ±1e300.
        for (double value : {0.0, -0.0, 0.0005, 0.0015, 0.0025, -0.0005, 999.9995, 0.9999999995, -0.00000000049,
                             9007199254740991.5, 9007199254740992.0, 1e300, -1e300, 4503599627370495.5}) {
            check(value, decimals);
        }
    }
}

// The field is right-aligned to at least 13 characters and always has one leading space. Example:
// -12345678.5 at three decimals is 13 characters, so its field is 14. 1e16 gives 21 characters
// plus the space.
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
        // The pair writer may decline, and returns false where it does not serve. Then only the
        // single-field writer is checked, and `end` marks how far it wrote.
        if (WriteCoordinatePair(end, c.value, c.value, c.decimals)) {
            EXPECT_EQ(std::string(pair, end), field + field);
        }
    }
}

TEST(CoordinateFormat, CoordinatesAreReadExactly) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        char text[64];
        // Texts with 0 to 9 decimals of values from -10000000 to 10000000 in thousandths. Each
        // must scan to exactly the double strtod gives.
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 10),
                      static_cast<double>(static_cast<int64_t>(random() % 20000000000) - 10000000000) / 1000);
        double fast = 0;
        ASSERT_TRUE(ScanCoordinate(text, fast));
        EXPECT_EQ(fast, std::strtod(text, nullptr)) << text;
    }
}

}  // namespace
}  // namespace helmert
