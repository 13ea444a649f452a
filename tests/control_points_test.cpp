/*
 * Tests reading and writing of control point files. ParseControlPoints and ParseControlPointList
 * are checked on separators, headers, encodings, quoting and line ends. The tests also cover the
 * messages for bad lines, which give the file and line, how the column order is decided, and a
 * round trip through FormatControlPoints and ReadControlPointFile. They check that points left out
 * of the fit are written as comments, which only a window-style reading takes back.
 */
#include "transforms/control_points.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/error.h"
#include "transforms/control_point_error.h"
#include "test_files.h"

namespace helmert {
namespace {

// The points in the order name, X, Y, X', Y' (X the second number of a
// pair, Y the first).
std::string Describe(const std::vector<ControlPoint>& points) {
    std::string text;
    for (const ControlPoint& point : points) {
        // std::to_string prints six decimals, which is why the expected texts read 1.500000.
        text += point.name + "|" + std::to_string(point.q) + "|" + std::to_string(point.p) + "|" +
                std::to_string(point.targetQ) + "|" + std::to_string(point.targetP) + "\n";
    }
    return text;
}

TEST(ControlPoints, ReadsEverySeparatorHeaderAndLineEnd) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // The Describe texts the cases compare against: 6e5 appears as 600000.000000 and .125 as
    // 0.125000.
    const std::string one = "A|1.500000|2.000000|3.000000|4.000000\n";
    const std::string two = one + "B|-5.000000|600000.000000|7.000000|0.125000\n";
    // Each case holds the whole text of a file. The Shift-JIS cases expect the same UTF-8 name
    // bytes as the UTF-8 case, so names come out in UTF-8 whatever the input encoding.
    const Case cases[] = {
        {"commas", "A,1.5,2,3,4\nB,-5,6e5,7,.125\n", two},
        {"commas with blanks", " A , 1.5 ,2, 3 ,4 \n", one},
        {"tabs, name with a space", "Pt A\t1.5\t2\t3\t4\n", "Pt A|1.500000|2.000000|3.000000|4.000000\n"},
        {"spaces", "A  1.5 2 3    4", one},
        {"tabs and spaces", "A \t 1.5\t2 \t3\t 4", one},
        {"tabs around cells with commas", "A, north\t1.5\t2\t3\t4", "A, north|1.500000|2.000000|3.000000|4.000000\n"},
        {"spreadsheet row with empty cells after it", "A\t1.5\t2\t3\t4\t\t\r\n", one},
        {"header, comments and blank lines", "name,x,y,X',Y'\n\n# old survey\n  \nA,1.5,2,3,4\r\n", one},
        {"Japanese header, Y first", "点名\t旧Y\t旧X\t新Y\t新X\nA\t2\t1.5\t4\t3\n", one},
        {"header in another order", "Y,点番号,newX,X,newY\n2,A,3,1.5,4\n", one},
        {"full-width header", "点名 Ｘ ｘ’ Ｙ Ｙ′\nA 1.5 3 2 4\n", one},
        {"header of a numbered point", "点番号,旧X,旧Y,新X,新Y\n101,1.5,2,3,4\n", "101|1.500000|2.000000|3.000000|4.000000\n"},
        {"file saved before headers", "# name,map first (Y),map second (X),target first (Y),target second (X)\n"
                                      "A,2,1.5,4,3\n", one},
        {"CR line ends", "A,1.5,2,3,4\rB,-5,6e5,7,.125\r", two},
        {"Shift-JIS header and name", "\x93\x5F\x96\xBC,\x8B\x8CX,\x8B\x8CY,\x90\x56X,\x90\x56Y\n\x95\x5C,1.5,2,3,4\n",
         "\xE8\xA1\xA8|1.500000|2.000000|3.000000|4.000000\n"},
        {"byte-order mark", "\xEF\xBB\xBF" "A,1.5,2,3,4\n", one},
        {"quoted name holding the separator", "\"A, \"\"north\"\"\",1.5,2,3,4\n",
         "A, \"north\"|1.500000|2.000000|3.000000|4.000000\n"},
        {"UTF-8 name", "\xE8\xA1\xA8 1.5 2 3 4\n", "\xE8\xA1\xA8|1.500000|2.000000|3.000000|4.000000\n"},
        // The trail byte of this Shift-JIS character is a backslash.
        {"Shift-JIS name", "\x95\x5C,1.5,2,3,4\n", "\xE8\xA1\xA8|1.500000|2.000000|3.000000|4.000000\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The file name is passed only for messages; the text is parsed from memory.
        EXPECT_EQ(Describe(ParseControlPoints(c.text, "points.txt")), c.expected);
    }
}

TEST(ControlPoints, BadLineNamesItsLineAndTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"A,1,2,3,4\nB,1,2,3\n", "pts.csv:2: 項目が足りません: 点名と座標4つ（旧X、旧Y、新X、新Y）が必要です"},
        {"# c\n\nA 1 2 3 4 5\n", "pts.csv:3: 項目が多すぎます: 点名と座標4つだけを書きます"},
        {"A,1,2,3,4\nB,1,2x,3,4\n", "pts.csv:2: '2x' は浮動小数点数ではありません"},
        // Only the first line may be a header.
        {"A,1,2,3,4\nname,y,x,Y,X\n", "pts.csv:2: 'y' は浮動小数点数ではありません"},
        {"A,1,,3,4\n", "pts.csv:1: '' は浮動小数点数ではありません"},
        {"A,1,2,3,1,5\n", "pts.csv:1: 項目が多すぎます: 点名と座標4つだけを書きます"},
        {"A;1;2;3;4\n", "pts.csv:1: 項目が足りません: 点名と座標4つ（旧X、旧Y、新X、新Y）が必要です"},
        {"A,1,2,3,4\r\n,1,2,3,4\r\n", "pts.csv:2: 点名がありません"},
        {"\"A,1,2,3,4\n", "pts.csv:1: 引用符が閉じていません"},
        {"\"A\"x,1,2,3,4\n", "pts.csv:1: 引用符の後に余分な文字があります"},
        {"A,1,2,3,1e999\n", "pts.csv:1: 浮動小数点数のオーバーフロー"},
        {"A\t1,5\t2\t3\t4\n", "pts.csv:1: '1,5' は浮動小数点数ではありません"},
        // Not a header: a first line of the wrong shape says what is wrong.
        {"A\t1.5 2\t3 4\n", "pts.csv:1: 項目が足りません: 点名と座標4つ（旧X、旧Y、新X、新Y）が必要です"},
        // A header names all five columns once each.
        {"# points\nname,X,Y,X'\nA,1,2,3\n",
         "pts.csv:2: 見出し行 'name,X,Y,X'' は列 Y' を名指ししていません: 点名、X、Y、X'、Y' の5列が必要です"},
        {"name,y,x,Y,X\n", "pts.csv:1: 見出し行 'name,y,x,Y,X' は列 Y を2度名指ししています"},
        {"Point,North,East,N2,E2\n",
         "pts.csv:1: 見出し行 'Point,North,East,N2,E2' の 'North' はどの列も表しません（点名、X、Y、X'、Y' のいずれかを書きます）"},
        {"点名 X Y\n", "pts.csv:1: 見出し行 '点名 X Y' は列 X', Y' を名指ししていません: 点名、X、Y、X'、Y' の5列が必要です"},
        // Names tell the points apart.
        {"A,1,2,3,4\n# c\nB,1,2,3,4\nA,5,6,7,8\n", "pts.csv:4: 点名 'A' が 1 行目と重複しています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseControlPoints(c.text, "pts.csv");
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            // The whole message is compared, including its Japanese wording.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ControlPoints, ReportsHowTheColumnsWereDecided) {
    const std::string headerless = "A 1 2 3 4\n";
    ControlPointList list = ParseControlPointList(headerless, "p");
    // With no header and no given order, the columns default to name, X, Y, X', Y'.
    EXPECT_EQ(list.columns.source, ColumnSource::kDefault);
    EXPECT_EQ(ColumnOrderText(list.columns.order), "name,X,Y,X',Y'");

    // The message at the end of this test shows newY and newX read as Y' and X'.
    const std::optional<ColumnOrder> given = ParseColumnOrder("name,Y,X,newY,newX");
    ASSERT_TRUE(given);
    list = ParseControlPointList(headerless, "p", {given, {}});
    EXPECT_EQ(list.columns.source, ColumnSource::kGiven);
    // With Y first, the 1 goes to Y and the 2 goes to X, which Describe prints first.
    EXPECT_EQ(Describe(list.points), "A|2.000000|1.000000|4.000000|3.000000\n");

    list = ParseControlPointList("\n旧Y 点名 旧X 新Y 新X\n1 A 2 3 4\n", "p");
    EXPECT_EQ(list.columns.source, ColumnSource::kHeader);
    EXPECT_EQ(list.columns.header, "旧Y 点名 旧X 新Y 新X");
    EXPECT_EQ(list.columns.headerLine, 2u);
    EXPECT_EQ(ColumnOrderText(list.columns.order), "Y,name,X,Y',X'");
    EXPECT_EQ(Describe(list.points), "A|2.000000|1.000000|4.000000|3.000000\n");
    try {
        // A header that differs from the given order throws kHeaderDiffers rather than being
        // followed.
        ParseControlPointList("name,X,Y,X',Y'\nA 1 2 3 4\n", "p", {given, {}});
        ADD_FAILURE() << "no error";
    } catch (const ControlPointError& error) {
        EXPECT_EQ(error.fault(), ControlPointFault::kHeaderDiffers);
        EXPECT_STREQ(error.what(), "p:1: 見出し行 'name,X,Y,X',Y'' の列の順序が指定の順序 name,Y,X,Y',X' と異なります");
    }

    // Refused inputs: empty text, four or six columns, a repeated X, and an unknown name Z.
    for (const char* bad : {"", "name,X,Y,X'", "name,X,Y,X',Y',X", "name,X,X,X',Y'", "name,X,Y,X',Z"}) {
        EXPECT_FALSE(ParseColumnOrder(bad)) << bad;
    }
    // Spaces, full-width letters, letter case and the 新 and 旧 prefixes are all accepted.
    EXPECT_EQ(ColumnOrderText(ParseColumnOrder(" Ｘ , 新Y,NAME,x',旧y").value()), "X,Y',name,X',Y");
}

TEST(ControlPoints, LineLongerThanTheMapReadersCapIsRefused) {
    const std::string text = "A,1,2,3,4\nB," + std::string(kLongestWholeLine, '1') + ",2,3,4\n";
    try {
        ParseControlPoints(text, "big.csv");
        ADD_FAILURE() << "no error";
    } catch (const ControlPointError& error) {
        EXPECT_STREQ(error.what(), "big.csv:2: 行が長すぎます: 1行は 1048576 バイトまでです");
    }
}

TEST(ControlPoints, WrittenFileReadsBackExactly) {
    // Values with up to 17 significant digits, 0.1 + 0.2 and 5e5 / 3 test that the written text
    // reads back to exactly the same doubles. The names hold a comma, quotes and a leading #.
    const std::vector<ControlPoint> points = {
        {"A", -45678.123456789012, 123456.98765432109, 1000000.0000001, -0.1},
        {"名前, \"引用\"", 1e-7, 12345678.900000001, -3, 0},
        {"# not a comment", 0.1 + 0.2, -1e6, 5e5 / 3, 7},
    };
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("control_points_test_" + std::to_string(getpid()) + ".csv");
    const std::string bytes = FormatControlPoints(points);
    // These 30 bytes are the 3-byte byte-order mark and the UTF-8 header line with its newline.
    EXPECT_EQ(bytes.substr(0, 30), "\xEF\xBB\xBF点名,旧X,旧Y,新X,新Y\n");
    WriteFile(path, bytes);
    const std::vector<ControlPoint> back = ReadControlPointFile(path.string());
    // The file is removed before the assertions, so a failing check does not leave it behind.
    std::filesystem::remove(path);
    ASSERT_EQ(back.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(back[i].name, points[i].name);
        // Values are compared with exact equality, not a tolerance.
        EXPECT_EQ(back[i].p, points[i].p);
        EXPECT_EQ(back[i].q, points[i].q);
        EXPECT_EQ(back[i].targetP, points[i].targetP);
        EXPECT_EQ(back[i].targetQ, points[i].targetQ);
    }
}

// The window saves a point whose 使用 box is unticked as a comment: it reads
// it back unticked, while every other reader fits the points the window
// fitted. Repeated names, which the window marks, it reads too.
TEST(ControlPoints, PointsLeftOutOfTheFitAreCommentsForOtherReaders) {
    std::vector<ControlPoint> points = {{"A", 1, 2, 3, 4}, {"B", 5, 6, 7, 8}, {"C", 9, 10, 11, 12}};
    points[1].used = false;
    const std::string bytes = FormatControlPoints(points);
    // The unused point B is written whole behind the "#不使用," comment mark.
    EXPECT_NE(bytes.find("\n#不使用,B,6,5,8,7\n"), std::string::npos) << bytes;
    // A plain reading treats that line as a comment, so it fits only A and C.
    EXPECT_EQ(Describe(ParseControlPoints(bytes, "p")), Describe({points[0], points[2]}));

    ControlPointReading window;
    // The window's reading takes back both unused points and repeated names.
    window.unusedPoints = window.repeatedNames = true;
    const ControlPointList back = ParseControlPointList(bytes, "p", window);
    EXPECT_EQ(Describe(back.points), Describe(points));
    std::vector<bool> used;
    for (const ControlPoint& point : back.points) used.push_back(point.used);
    EXPECT_EQ(used, (std::vector<bool>{true, false, true}));

    // An unused point before the header takes the header's columns; a bad
    // one names its own line.
    const ControlPointList early = ParseControlPointList("#不使用\t6 5 8 7 B\nY,X,Y',X',name\n2,1,4,3,A\n", "p", window);
    EXPECT_EQ(Describe(early.points), "B|5.000000|6.000000|7.000000|8.000000\nA|1.000000|2.000000|3.000000|4.000000\n");
    EXPECT_FALSE(early.points[0].used);
    try {
        ParseControlPointList("A,1,2,3,4\n#不使用,B,x,2,3,4\n", "p", window);
        ADD_FAILURE() << "no error";
    } catch (const ControlPointError& error) {
        // A bad unused line reports its own line number, 2.
        EXPECT_STREQ(error.what(), "p:2: 'x' は浮動小数点数ではありません");
    }

    const std::string twice = "A,1,2,3,4\nA,5,6,7,8\n";
    EXPECT_EQ(ParseControlPointList(twice, "p", window).points.size(), 2u);
    // Without repeatedNames, the same two lines throw.
    EXPECT_THROW(ParseControlPointList(twice, "p"), ControlPointError);
}

TEST(ControlPoints, MissingFileNamesTheFile) {
    try {
        // A path in a folder that does not exist must fail with the path in the message.
        ReadControlPointFile("/nonexistent-folder/points.csv");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "/nonexistent-folder/points.csv: 不正なファイル名です");
    }
}

}  // namespace
}  // namespace helmert
