// Runs the mifrotate executable as a script would, on every system (under
// wine too), and checks its exit status, its stdout and stderr and the files
// it writes. The cases that need a POSIX system (signals, named pipes, file
// modes, links, locales) are in mifrotate_test.cpp and mifrotate_tree_test.cpp.
//
// The messages checked are the English ones: the test runs mifrotate in the
// C locale, and under wine in the C locale's interface language (CTest sets
// LC_ALL for wine). Paths in messages are compared with '/' for '\'.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json_reader.h"
#include "program_run.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A path from UTF-8 text (MinGW's library would widen a std::string byte
// by byte).
fs::path Utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Utf8Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The words of `text` as a POSIX shell splits them: at blanks, with
// '…' quoting.
std::vector<std::string> ShellWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            const size_t end = text.find('\'', i + 1);
            word += text.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (text[i] == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += text[i];
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// `text` with the line ends of a POSIX system (a Windows console program
// may end its lines with CR LF).
std::string Unix(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The names of the files under `folder`, relative to it and with '/', with
// their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = Slashes(Utf8Text(fs::relative(entry.path(), folder)));
        files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    }
    return files;
}

struct Result {
    int status;
    std::string stderrText;
    std::string stdoutText;
};

// The map of most cases, in metres, and its turn by 30 degrees about
// Y 2000, X 1000.
const std::string kInMif = "CoordSys NonEarth Units \"m\"\nData\nPoint 2100 1000\n";
const std::string kOutMif = "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n";

// The built mifrotate, and the test data, as absolute paths (under wine a
// path such as /work/… is one of the current drive).
const fs::path kMifrotate = fs::absolute(MIFROTATE_PATH);
const fs::path kTestData = fs::absolute(HELMERT_TEST_DATA);

class MifrotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) / ("mifrotate_portable_" + std::to_string(ProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        WriteFile(m_folder / "in.MIF", kInMif);
        WriteFile(m_folder / "in.MID", "1,\"a\"\n");
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        fs::remove(Captured("stdout"));
        fs::remove(Captured("stderr"));
    }

    // Runs `program` in the test folder with `arguments` (a shell word list)
    // in the C locale.
    Result Run(const std::string& arguments, const fs::path& program = kMifrotate) {
        const int status = RunProgram(program, ShellWords(arguments), m_folder, Captured("stdout"),
                                      Captured("stderr"), {{"LC_ALL", "C.UTF-8"}});
        return {status, Slashes(Unix(ReadFile(Captured("stderr")))), Unix(ReadFile(Captured("stdout")))};
    }

    // Beside the test folder, so that a run over the folder does not see it.
    fs::path Captured(const std::string& stream) const {
        return m_folder.parent_path() / (m_folder.filename().string() + "." + stream);
    }

    fs::path m_folder;
};

TEST_F(MifrotateTest, ExitStatusAndMessages) {
    struct Case {
        const char* arguments;
        int status;
        const char* stderrText;  // exact, or nullptr for "anything"
        bool writesOutput;
    };
    const Case cases[] = {
        {"--centre-x 1000 --centre-y 2000 --degrees 30 in out", 0, "", true},
        {"--centre-x=1000 --centre-y=2000 --degrees=30 in.MIF out.MID", 0, "", true},
        // Each message names the option or the file it concerns: the file
        // tried, the output that is the input, the folder that is missing.
        {"-x 0 -y 0 --degrees 5x in out", 1, "mifrotate: --degrees: '5x' is not a whole number\n", false},
        {"--centre-x abc -y 0 --degrees 1 in out", 1, "mifrotate: --centre-x: 'abc' is not a number\n", false},
        {"-x 0 -y 0 --seconds '' in out", 1, "mifrotate: --seconds: '' is not a number\n", false},
        {"-x 0 -y 0 --degrees 1 missing out", 1, "mifrotate: missing.MIF: file not found\n", false},
        {"-x 0 -y 0 --degrees 1 in in", 1,
         "mifrotate: in.MIF: I/O エラー (32): the output is an input of the map; give another output name\n", false},
        {"-x 0 -y 0 --degrees 1 in nowhere/out", 1, "mifrotate: nowhere/out.MIF: the folder 'nowhere' does not exist\n",
         false},
        {"--frobnicate 1 in out", 2, nullptr, false},
        {"in", 2, nullptr, false},
        {"--degrees", 2, nullptr, false},
        {"a b c", 2, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(m_folder / "out.MIF");
        fs::remove(m_folder / "out.MID");
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        if (c.stderrText) {
            EXPECT_EQ(result.stderrText, c.stderrText);
        }
        if (c.status == 2) {
            EXPECT_NE(result.stderrText.find("usage: mifrotate"), std::string::npos);
        }
        EXPECT_EQ(fs::exists(m_folder / "out.MIF"), c.writesOutput);
        if (c.writesOutput) {
            EXPECT_EQ(ReadFile(m_folder / "out.MIF"), kOutMif);
            EXPECT_EQ(ReadFile(m_folder / "out.MID"), "1,\"a\"\n");
        }
    }
    EXPECT_EQ(ReadFile(m_folder / "in.MIF"), kInMif);
}

TEST_F(MifrotateTest, OneBadMapDoesNotStopTheOthers) {
    fs::create_directories(m_folder / "o");
    WriteFile(m_folder / "bad.MIF", "Point 1 2\r\nPoint x 2\r\n");
    WriteFile(m_folder / "bad.MID", "1\r\n2\r\n");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const Result result =
            Run(std::string("--jobs ") + jobs + " -x 1000 -y 2000 --degrees 30 bad in.MIF missing --output-dir o");
        EXPECT_EQ(result.status, 1);
        // Failures name their map; the order of the lines is the order the maps ended.
        const std::vector<std::string> errorLines = Lines(result.stderrText);
        const std::set<std::string> lines(errorLines.begin(), errorLines.end());
        EXPECT_EQ(lines, (std::set<std::string>{"mifrotate: bad.MIF:2: 'X' is not a number",
                                                "mifrotate: missing.MIF: file not found"}));
        EXPECT_EQ(ReadFile(m_folder / "o" / "in.MIF"), kOutMif);
        EXPECT_EQ(ReadFile(m_folder / "o" / "in.MID"), "1,\"a\"\n");
        EXPECT_FALSE(fs::exists(m_folder / "o" / "bad.MIF"));
        EXPECT_FALSE(fs::exists(m_folder / "o" / "bad.MID"));
        // The summary: one line per map in the order given, naming the
        // files read and written, then the total; a failure's message stands
        // on stderr alone.
        const std::vector<std::string> summaryLines = Lines(Slashes(result.stdoutText));
        ASSERT_EQ(summaryLines.size(), 5u) << result.stdoutText;
        EXPECT_EQ(summaryLines[0],
                  "parameters: centre X 1000, centre Y 2000; azimuth 30\u00b000'00.0000\" (30\u00b0) counter-clockwise");
        EXPECT_EQ(summaryLines[1], "bad.MIF: failed");
        EXPECT_EQ(summaryLines[2].rfind("in.MIF -> o/in.MIF: POINT 1; 1 pair; unit m, 3 decimals; 55 bytes; ", 0), 0u)
            << summaryLines[2];
        EXPECT_EQ(summaryLines[3], "missing.MIF: failed");
        EXPECT_EQ(summaryLines[4].rfind("total: 3 maps, 1 converted, 2 failed; POINT 1; 1 pair; 55 bytes; ", 0), 0u)
            << summaryLines[4];
        fs::remove_all(m_folder / "o");
        fs::create_directories(m_folder / "o");
    }
}

// The seven values of the window's settings file (Shift-JIS): from a file
// named, or from the window's own file beside the program.
TEST_F(MifrotateTest, SettingsFileGivesTheSevenValues) {
    const fs::path fixture = kTestData / "mifrotate_settings.ini";
    const std::string original = ReadFile(fixture);
    const auto modified = fs::last_write_time(fixture);
    // The file names in the settings file are Shift-JIS: 表町 and 表町_rot.
    const std::string in = "表町";
    WriteFile(m_folder / Utf8(in + ".MIF"), kInMif);
    WriteFile(m_folder / Utf8(in + ".MID"), "1\r\n");

    // The window's own file: beside the helmert program next to mifrotate.
    const fs::path bin = m_folder / "bin";
    const fs::path copy = bin / kMifrotate.filename();
    fs::create_directories(bin);
    fs::copy_file(kMifrotate, copy);
    WriteFile(bin / ("helmert" + kMifrotate.extension().string()), "");
    fs::copy_file(fixture, bin / "helmert.ini");

    const std::string named = "'" + Utf8Text(fixture) + "'";
    const struct {
        std::string arguments;
        fs::path program;
        std::string output;
        std::string expected;
    } cases[] = {
        {"--settings=" + named, kMifrotate, in + "_rot", kOutMif},
        {"--settings " + named, kMifrotate, in + "_rot", kOutMif},
        {"--settings", copy, in + "_rot", kOutMif},
        // Options and names given override the file's values.
        {"--settings --degrees 90 in out", copy, "out",
         "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2000.000     1100.000\r\n"},
        {"--settings --azimuth -30.0 --inverse in out", copy, "out", kOutMif},
        {"--settings -y 0 in --suffix _y", copy, "in_y",
         "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     1818.653     2050.000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments + " (" + c.program.filename().string() + ")");
        const Result result = Run(c.arguments, c.program);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(ReadFile(m_folder / Utf8(c.output + ".MIF")), c.expected);
        fs::remove(m_folder / Utf8(c.output + ".MIF"));
    }
    EXPECT_EQ(ReadFile(fixture), original);
    EXPECT_EQ(fs::last_write_time(fixture), modified);
    EXPECT_EQ(ReadFile(bin / "helmert.ini"), original);

    fs::remove(bin / "helmert.ini");
    const Result missing = Run("--settings", copy);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.stderrText.find("cannot read the settings file '"), std::string::npos) << missing.stderrText;
    EXPECT_NE(missing.stderrText.find("/bin/helmert.ini'"), std::string::npos) << missing.stderrText;
}

// Japanese folder and file names, as surveyors name their maps: named on
// the command line, and written beside the input or into another folder.
TEST_F(MifrotateTest, JapaneseFolderAndFileNames) {
    fs::create_directories(m_folder / Utf8("測量"));
    fs::create_directories(m_folder / Utf8("出力"));
    WriteFile(m_folder / Utf8("測量/地図.MIF"), kInMif);
    WriteFile(m_folder / Utf8("測量/地図.MID"), "1,\"a\"\n");

    const Result beside = Run("-x 1000 -y 2000 --degrees 30 測量/地図.MIF 測量/地図_回転");
    EXPECT_EQ(beside.status, 0) << beside.stderrText;
    EXPECT_EQ(beside.stderrText, "");
    EXPECT_EQ(ReadFile(m_folder / Utf8("測量/地図_回転.MIF")), kOutMif);
    EXPECT_EQ(ReadFile(m_folder / Utf8("測量/地図_回転.MID")), "1,\"a\"\n");
    EXPECT_NE(Slashes(beside.stdoutText).find("\n測量/地図.MIF -> 測量/地図_回転.MIF: POINT 1;"), std::string::npos)
        << beside.stdoutText;

    const Result into = Run("-x 1000 -y 2000 --degrees 30 測量/地図 --output-dir 出力 --suffix _回転");
    EXPECT_EQ(into.status, 0) << into.stderrText;
    EXPECT_EQ(ReadFile(m_folder / Utf8("出力/地図_回転.MIF")), kOutMif);
    EXPECT_EQ(ReadFile(m_folder / Utf8("出力/地図_回転.MID")), "1,\"a\"\n");

    const Result missing = Run("-x 1000 -y 2000 --degrees 30 測量/無い 出力/無い");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.stderrText, "mifrotate: 測量/無い.MIF: file not found\n");
}

// --recursive over a small tree with Japanese names: each map lands under
// its own relative path in the output folder, with its own .MID; files that
// are not maps are passed over.
TEST_F(MifrotateTest, RecursiveTreeWithJapaneseNames) {
    const struct {
        const char* map;
        const char* mid;  // nullptr: none
    } maps[] = {
        {"地図", "1,\"a\"\n"},
        {"北区/地図", "2,\"b\"\n"},
        {"北区/古い/町", nullptr},
    };
    fs::create_directories(m_folder / Utf8("測量/北区/古い"));
    fs::create_directories(m_folder / Utf8("出力"));
    WriteFile(m_folder / Utf8("測量/北区/メモ.txt"), "not a map\n");
    std::map<std::string, std::string> expected;
    for (const auto& m : maps) {
        WriteFile(m_folder / Utf8(std::string("測量/") + m.map + ".MIF"), kInMif);
        expected[std::string(m.map) + ".MIF"] = kOutMif;
        if (!m.mid) continue;
        WriteFile(m_folder / Utf8(std::string("測量/") + m.map + ".MID"), m.mid);
        expected[std::string(m.map) + ".MID"] = m.mid;
    }

    const Result result = Run("--recursive 測量 --output-dir 出力 -x 1000 -y 2000 --degrees 30");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    std::map<std::string, std::string> written;
    for (const auto& [name, bytes] : Snapshot(m_folder / Utf8("出力"))) {
        if (bytes != "<folder>") written[name] = bytes;
    }
    EXPECT_EQ(written, expected);
    EXPECT_NE(result.stdoutText.find("total: 3 maps, 3 converted, 0 failed;"), std::string::npos) << result.stdoutText;
}

TEST_F(MifrotateTest, JsonSummaryReadsBack) {
    fs::create_directories(m_folder / "o");
    WriteFile(m_folder / "bad.MIF", "Point 1 2\r\nPoint 1 \"2\r\n");
    WriteFile(m_folder / "line.MIF", "CoordSys NonEarth Bounds (0, 0) (10, 10)\r\nLine 1 2 3 4\r\n");

    const Result result = Run("--json -x 1000 -y 2000 --degrees 30 in bad line --output-dir o");
    EXPECT_EQ(result.status, 1);
    Json document;
    try {
        document = JsonReader(result.stdoutText).Document();
    } catch (const std::exception& error) {
        FAIL() << error.what() << "\n" << result.stdoutText;
    }
    const std::vector<Json>& maps = document["maps"].items;
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0]["input"].text, "in");
    EXPECT_EQ(Slashes(maps[0]["output"].text), "o/in.MIF");
    EXPECT_EQ(maps[0]["status"].text, "converted");
    EXPECT_EQ(maps[0]["objects"]["POINT"].number, 1);
    EXPECT_EQ(maps[0]["objects"]["REGION"].number, 0);
    EXPECT_EQ(maps[0]["pairs"].number, 1);
    EXPECT_EQ(maps[0]["mifBytesRead"].number, 49);
    EXPECT_EQ(maps[0]["unit"].text, "m");
    EXPECT_EQ(maps[0]["decimals"].number, 3);
    EXPECT_EQ(maps[0]["midBytes"].number, 6);
    EXPECT_NEAR(maps[0]["extent"]["minFirst"].number, 2086.6025, 1e-4);
    EXPECT_NEAR(maps[0]["extent"]["maxSecond"].number, 1050, 1e-9);
    EXPECT_EQ(maps[0]["warning"].type, Json::Type::kNull);
    EXPECT_EQ(maps[0]["seconds"].type, Json::Type::kNumber);

    EXPECT_EQ(maps[1]["status"].text, "failed");
    EXPECT_EQ(maps[1]["message"].text, "'\"2' is not a number");
    EXPECT_EQ(maps[1]["file"].text, "bad.MIF");
    EXPECT_EQ(maps[1]["line"].number, 2);

    EXPECT_EQ(maps[2]["input"].text, "line");
    EXPECT_EQ(maps[2]["status"].text, "converted");
    EXPECT_EQ(maps[2]["warning"].type, Json::Type::kString);  // no Data line, and beyond its Bounds
    EXPECT_EQ(maps[2]["unit"].type, Json::Type::kNull);           // a CoordSys that names none
    EXPECT_EQ(maps[2]["decimals"].number, 3);
    EXPECT_EQ(maps[2]["midCopied"].type, Json::Type::kBool);
    EXPECT_FALSE(maps[2]["midCopied"].boolean);

    EXPECT_EQ(document["total"]["maps"].number, 3);
    EXPECT_EQ(document["total"]["converted"].number, 2);
    EXPECT_EQ(document["total"]["failed"].number, 1);
    EXPECT_EQ(document["total"]["objects"]["LINE"].number, 1);
    EXPECT_EQ(document["total"]["pairs"].number, 3);
}

}  // namespace
