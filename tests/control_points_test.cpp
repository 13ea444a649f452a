#include "transforms/control_points.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/error.h"
#include "test_files.h"

namespace helmert {
namespace {

std::string Describe(const std::vector<ControlPoint>& points) {
    std::string text;
    for (const ControlPoint& point : points) {
        text += point.name + "|" + std::to_string(point.p) + "|" + std::to_string(point.q) + "|" +
                std::to_string(point.targetP) + "|" + std::to_string(point.targetQ) + "\n";
    }
    return text;
}

TEST(ControlPoints, ReadsEverySeparatorHeaderAndLineEnd) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    const std::string one = "A|1.500000|2.000000|3.000000|4.000000\n";
    const std::string two = one + "B|-5.000000|600000.000000|7.000000|0.125000\n";
    const Case cases[] = {
        {"commas", "A,1.5,2,3,4\nB,-5,6e5,7,.125\n", two},
        {"commas with blanks", " A , 1.5 ,2, 3 ,4 \n", one},
        {"tabs, name with a space", "Pt A\t1.5\t2\t3\t4\n", "Pt A|1.500000|2.000000|3.000000|4.000000\n"},
        {"spaces", "A  1.5 2 3    4", one},
        {"tabs and spaces", "A \t 1.5\t2 \t3\t 4", one},
        {"tabs around cells with commas", "A, north\t1.5\t2\t3\t4", "A, north|1.500000|2.000000|3.000000|4.000000\n"},
        {"spreadsheet row with empty cells after it", "A\t1.5\t2\t3\t4\t\t\r\n", one},
        {"header, comments and blank lines", "name,y,x,Y,X\n\n# old survey\n  \nA,1.5,2,3,4\r\n", one},
        {"Japanese header", "点名\t旧Y\t旧X\t新Y\t新X\nA\t1.5\t2\t3\t4\n", one},
        {"CR line ends", "A,1.5,2,3,4\rB,-5,6e5,7,.125\r", two},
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
        EXPECT_EQ(Describe(ParseControlPoints(c.text, "points.txt")), c.expected);
    }
}

TEST(ControlPoints, BadLineNamesItsLineAndTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"A,1,2,3,4\nB,1,2,3\n",
         "pts.csv:2: 項目が足りません: 点名と座標4つ（旧座標の1番目と2番目、新座標の1番目と2番目）が必要です"},
        {"# c\n\nA 1 2 3 4 5\n", "pts.csv:3: 項目が多すぎます: 点名と座標4つだけを書きます"},
        {"A,1,2,3,4\nB,1,2x,3,4\n", "pts.csv:2: '2x' は浮動小数点数ではありません"},
        // Only the first line may be a header.
        {"A,1,2,3,4\nname,y,x,Y,X\n", "pts.csv:2: 'y' は浮動小数点数ではありません"},
        {"A,1,,3,4\n", "pts.csv:1: '' は浮動小数点数ではありません"},
        {"A,1,2,3,1,5\n", "pts.csv:1: 項目が多すぎます: 点名と座標4つだけを書きます"},
        {"A;1;2;3;4\n", "pts.csv:1: 項目が足りません: 点名と座標4つ（旧座標の1番目と2番目、新座標の1番目と2番目）が必要です"},
        {"A,1,2,3,4\r\n,1,2,3,4\r\n", "pts.csv:2: 点名がありません"},
        {"\"A,1,2,3,4\n", "pts.csv:1: 引用符が閉じていません"},
        {"\"A\"x,1,2,3,4\n", "pts.csv:1: 引用符の後に余分な文字があります"},
        {"A,1,2,3,1e999\n", "pts.csv:1: 浮動小数点数のオーバーフロー"},
        {"A\t1,5\t2\t3\t4\n", "pts.csv:1: '1,5' は浮動小数点数ではありません"},
        // Not a header: a first line of the wrong shape says what is wrong.
        {"A\t1.5 2\t3 4\n", "pts.csv:1: 項目が足りません: 点名と座標4つ（旧座標の1番目と2番目、新座標の1番目と2番目）が必要です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseControlPoints(c.text, "pts.csv");
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ControlPoints, WrittenFileReadsBackExactly) {
    const std::vector<ControlPoint> points = {
        {"A", -45678.123456789012, 123456.98765432109, 1000000.0000001, -0.1},
        {"名前, \"引用\"", 1e-7, 12345678.900000001, -3, 0},
        {"# not a comment", 0.1 + 0.2, -1e6, 5e5 / 3, 7},
    };
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("control_points_test_" + std::to_string(getpid()) + ".csv");
    WriteFile(path, FormatControlPoints(points));
    const std::vector<ControlPoint> back = ReadControlPointFile(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(back.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(back[i].name, points[i].name);
        EXPECT_EQ(back[i].p, points[i].p);
        EXPECT_EQ(back[i].q, points[i].q);
        EXPECT_EQ(back[i].targetP, points[i].targetP);
        EXPECT_EQ(back[i].targetQ, points[i].targetQ);
    }
}

TEST(ControlPoints, MissingFileNamesTheFile) {
    try {
        ReadControlPointFile("/nonexistent-folder/points.csv");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "/nonexistent-folder/points.csv: 不正なファイル名です");
    }
}

}  // namespace
}  // namespace helmert
