// Runs the mifrotate executable as a script would and checks its exit
// status, its stdout and stderr and the files it writes: the cases that need
// a POSIX system (signals, named pipes, links, file modes, locales); those
// that run on every system are in mifrotate_portable_test.cpp.

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <locale.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "json_reader.h"
#include "test_files.h"
#include "transforms/rotation.h"
#include <vector>

// Runs the built mifrotate program as a separate process and checks what a caller sees: its exit
// status, its stdout and stderr, and the files it leaves in a private folder. The MifrotateTest
// fixture gives each test a new folder holding the one-point map in.MIF/in.MID, and Run starts the
// program there through the shell with a chosen locale. Run then reads back the redirected output
// and deletes it. Helpers build larger maps and control-point lists and compare outputs byte by
// byte or number by number. The signal tests instead start the program with posix_spawn and feed
// its input through a named pipe, so they control when the map ends; environ is the environment
// they pass on.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using helmert::ReadParameters;
using helmert::RotatePoint;
using helmert::RotationParameters;

// What one run of the program left behind. status is the exit code, or -1 when the shell did not
// exit normally, for example when it was killed by a signal. stderrText and stdoutText are the
// contents of the files they were redirected to.
struct Result {
    int status;
    std::string stderrText;
    std::string stdoutText;
};



// The names of the files under `folder`, relative to it, with their bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keyed by path relative to the folder, so two snapshots compare equal whatever order the
    // iterator visits entries in. Folders and other non-regular entries get a placeholder, so a
    // new empty folder still makes two snapshots differ.
    std::map<std::string, std::string> files;
    // Recursion does not descend into a symlink to a folder by default, so a link such as o_link
    // is recorded once and not walked twice. The constructor throws filesystem_error if the folder
    // does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "<not a file>";
    }
    return files;
}

// A map of every usual object type, with a CoordSys header and style
// clauses; `seed` varies its coordinates.
std::string SampleMif(int seed, int objects) {
    // The header uses CRLF line ends and a Bounds of plus or minus 100000 on both axes. Generated
    // coordinates stay within -50000 to about 50100, so no conversion of this map should warn
    // about its Bounds.
    std::ostringstream mif;
    mif << "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
           "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)\r\n"
           "Columns 1\r\n  ID Integer\r\nData\r\n";
    for (int i = 0; i < objects; ++i) {
        // The arithmetic is in 64 bits because objects reach 40000. For example, 40000 * 104729 is
        // about 4.2e9, which is beyond the range of a 32-bit int.
        const int64_t n = i, s = seed;
        // Worked example for seed 3 and object 0: 3*7919 = 23757, so x = -26243. Then 3*104729 =
        // 314187, whose remainder is 14187, so y = -35813. The fractions 0.125*(i%8) and 0.5*(i%3)
        // add non-integer coordinates. The stream's default precision of six significant digits
        // rounds them in the text, so -26242.875 is written as -26242.9.
        const double x = -50000 + static_cast<double>((s * 7919 + n * 104729) % 100000) + 0.125 * (i % 8);
        const double y = -50000 + static_cast<double>((s * 104729 + n * 7919) % 100000) + 0.5 * (i % 3);
        // Cycles through the five object kinds, so every run of five objects holds one each: a
        // Point with Symbol, a two-point Line, a three-vertex Pline with Pen, a closed four-vertex
        // Region with Center, and a Text with its box. The default branch is i % 5 == 4.
        switch (i % 5) {
        case 0:
            mif << "Point " << x << ' ' << y << "\r\n    Symbol (35,0,12)\r\n";
            break;
        case 1:
            mif << "Line " << x << ' ' << y << ' ' << x + 10 << ' ' << y - 20 << "\r\n";
            break;
        case 2:
            mif << "Pline 3\r\n" << x << ' ' << y << "\r\n" << x + 1.5 << ' ' << y + 2 << "\r\n"
                << x + 3 << ' ' << y << "\r\n    Pen (1,2,0)\r\n";
            break;
        case 3:
            mif << "Region 1\r\n  4\r\n" << x << ' ' << y << "\r\n" << x + 100 << ' ' << y << "\r\n" << x + 100
                << ' ' << y + 100 << "\r\n" << x << ' ' << y << "\r\n    Center " << x + 50 << ' ' << y + 50 << "\r\n";
            break;
        default:
            mif << "Text \"label " << i << "\"\r\n    " << x << ' ' << y << ' ' << x + 30 << ' ' << y + 8 << "\r\n";
            break;
        }
    }
    return mif.str();
}

// The map of most cases, in metres, and its turn by 30 degrees about
// Y 2000, X 1000.
const std::string kInMif = "CoordSys NonEarth Units \"m\"\nData\nPoint 2100 1000\n";
// The input uses LF line ends. The expected output has CRLF, an upper-case keyword, and
// coordinates right-aligned with three decimals, the precision used for metres. The first input
// coordinate 2100 lies 100 from centre Y 2000, and the second coordinate 1000 equals centre X
// 1000.
const std::string kOutMif = "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n";

std::string SampleMid(int objects) {
    // One row per object, numbered from 1, with CRLF ends. SampleMid(n) therefore matches
    // SampleMif(seed, n) row for object, and no mismatch warning is raised.
    std::string mid;
    for (int i = 0; i < objects; ++i) mid += std::to_string(i + 1) + "\r\n";
    return mid;
}

// Every test runs in m_folder. Relative names in the arguments and the files the program writes
// all resolve there.
class MifrotateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders. remove_all first clears anything left by an earlier process that had
        // the same id and was killed before TearDown.
        m_folder = fs::path(::testing::TempDir()) / ("mifrotate_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // in.MIF is kInMif. in.MID has one LF row with two fields although the .MIF declares no
        // Columns, and tests expect it to be copied to the output unchanged.
        WriteFile(m_folder / "in.MIF", kInMif);
        WriteFile(m_folder / "in.MID", "1,\"a\"\n");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs mifrotate in the test folder with `arguments` (a shell word list),
    // without a display, in the locale set by `environment`, stdout going to
    // `stdoutTarget` (captured when empty).
    Result Run(const std::string& arguments, const std::string& environment = "LC_ALL=C.UTF-8",
               const std::string& stdoutTarget = "", const std::string& program = MIFROTATE_PATH) {
        // When the caller names a target such as /dev/full, stdout is not captured and the
        // returned stdoutText is empty.
        const std::string out = stdoutTarget.empty() ? "stdout.txt" : stdoutTarget;
        // The folder and program are wrapped in single quotes, but the arguments and the
        // environment are not. The shell therefore splits and unquotes them, which lets cases pass
        // '' or quoted words. env -u drops the inherited display and locale variables, so only
        // `environment` decides the language and number format. The redirections are relative to
        // the folder because of the cd.
        const std::string command = "cd '" + m_folder.string() +
                                    "' && env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE " +
                                    environment + " '" + program + "' " + arguments + " >" + out +
                                    " 2>stderr.txt";
        // std::system returns a wait status. WIFEXITED is false when the shell died by a signal,
        // and the result then records -1 rather than a meaningless code.
        const int raw = std::system(command.c_str());
        Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(m_folder / "stderr.txt"),
                      stdoutTarget.empty() ? ReadFile(m_folder / "stdout.txt") : ""};
        // Deleting the captured files keeps them out of later Snapshot comparisons, which would
        // otherwise see two extra files. It also stops a run that writes nothing from inheriting
        // the previous run's text.
        fs::remove(m_folder / "stderr.txt");
        fs::remove(m_folder / "stdout.txt");
        return result;
    }

    fs::path m_folder;
};

TEST_F(MifrotateTest, NegativeValuesAreValuesNotOptions) {
    // Each negative number follows an option that takes a value. The parser must read it as that
    // value and not as an unknown short option. --minutes -0 adds a signed zero.
    const Result result = Run("--centre-x -1000 --centre-y -2000 --degrees -90 --minutes -0 in out");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(fs::exists(m_folder / "out.MIF"));
}

// A usage error names its problem, shows the usage and touches no file.
TEST_F(MifrotateTest, UsageErrorsWriteNothing) {
    // Fixtures for the collisions below. o is an output folder and sub/in.MIF shares the base name
    // of in. in_r.MIF is what in would write with suffix _r. low.mif and sub/low.MIF differ only
    // in the case of the extension, and o_link reaches o by a link.
    fs::create_directories(m_folder / "o");
    fs::create_directories(m_folder / "sub");
    WriteFile(m_folder / "in_r.MIF", "Point 1 2\n");
    WriteFile(m_folder / "sub" / "in.MIF", "Point 1 2\n");
    WriteFile(m_folder / "low.mif", "Point 1 2\n");
    WriteFile(m_folder / "sub" / "low.MIF", "Point 1 2\n");
    fs::create_directory_symlink("o", m_folder / "o_link");
    // Each case pairs arguments with a fragment of the expected message. For example, "in --suffix
    // ''" writes in.MIF over its own input, and "o/in --output-dir o_link" writes o_link/in.MIF,
    // which is o/in.MIF through the link.
    const struct {
        const char* arguments;
        const char* problem;
    } cases[] = {
        {"--output-dir o", "no INPUT given"},
        {"--inverse in", "INPUT and OUTPUT are needed"},
        {"--jobs 0 in --output-dir o", "--jobs needs a whole number"},
        {"-j two in --output-dir o", "--jobs needs a whole number"},
        {"-x 0 -y 0 --azimuth 1:30:0:0 in out", "--azimuth takes D:M:S, D:M or decimal degrees, not '1:30:0:0'"},
        // Turning about (0, 0) by default, or by no angle at all, is a slip.
        {"--degrees 1 in out", "no centre given"},
        {"-x 35000 --degrees 1 in out", "no centre given"},
        {"--centre-y 1 --azimuth 1 in --output-dir o", "no centre given"},
        {"-x 0 -y 0 in out", "no angle, scale or shift given"},
        {"-x 0 -y 0 --inverse in out", "no angle, scale or shift given"},
        {"--scale 2 in out", "no centre given"},
        {"-x 0 -y 0 --clockwise in out", "no angle, scale or shift given"},
        {"-x 0 -y 0 --azimuth 1:30:0 --minutes 2 in out", "--azimuth cannot be combined"},
        {"in --output-dir nowhere", "--output-dir 'nowhere' is not an existing folder"},
        {"--json=yes in out", "option --json takes no value"},
        {"-qj2 in out", "short options cannot be combined"},
        {"--settings=missing.ini in out", "cannot read the settings file 'missing.ini'"},
        // Two inputs onto one output, by any spelling of either.
        {"in sub/in --output-dir o", "'in' and 'sub/in' would both write 'o/in.MIF'"},
        {"in ./sub/in.mif --suffix _r --output-dir o", "would both write"},
        {"in sub/in.MIF --output-dir o --suffix _x", "would both write"},
        // An output onto an input, which a parallel run would read as it changes.
        {"in in_r --suffix _r", "'in' would write 'in_r.MIF', which is an input of 'in_r'"},
        {"in --suffix ''", "'in' would write 'in.MIF', which is an input of 'in'"},
        {"o/in --output-dir o_link", "which is an input of 'o/in'"},
        // The same, with names that differ only in the case of the extension.
        {"low.mif --suffix ''", "'low.mif' would write 'low.mif', which is an input of 'low.mif'"},
        {"low --suffix ''", "'low' would write 'low.mif', which is an input of 'low'"},
        {"low.mif sub/low.MIF --output-dir o", "'low.mif' and 'sub/low.MIF' would both write 'o/low.MIF'"},
        {"low.mif sub/low.MIF --output-dir sub", "'low.mif' would write 'sub/low.mif', which is an input of 'sub/low.MIF'"},
    };
    // Written after the folders exist and before the snapshot, so o/in is a real input for the
    // o_link case and part of the state every case must leave unchanged.
    WriteFile(m_folder / "o" / "in.MIF", "Point 1 2\n");
    // Taken once, so every case is compared against the same state. A case that wrote anything
    // would also make every later case fail.
    const auto before = Snapshot(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        // Status 2 marks a usage error. Bad values and failed maps, tested below, exit with 1.
        EXPECT_EQ(result.status, 2);
        // rfind with position 0 only matches at the start, so this checks that stderr begins with
        // the program name.
        EXPECT_EQ(result.stderrText.rfind("mifrotate: ", 0), 0u) << result.stderrText;
        EXPECT_NE(result.stderrText.find(c.problem), std::string::npos) << result.stderrText;
        EXPECT_NE(result.stderrText.find("usage: mifrotate"), std::string::npos);
        EXPECT_EQ(result.stdoutText, "");
        EXPECT_EQ(Snapshot(m_folder), before);
    }
}

// A bad value stops the run before any map, with the window's message.
TEST_F(MifrotateTest, BadValueStopsBeforeAnyMap) {
    // Exit status 1, unlike the status 2 of usage errors. The message must match the whole of
    // stderr, with no usage text after it.
    fs::create_directories(m_folder / "o");
    // The last case gives the angle before -x. The expected message still names --centre-x, so the
    // order of checking does not follow the order of the arguments.
    const struct {
        const char* arguments;
        const char* stderrText;
    } cases[] = {
        {"--degrees 1.5", "mifrotate: --degrees: '1.5' is not a whole number\n"},
        {"-y 12,5 --degrees 1", "mifrotate: --centre-y: '12,5' is not a number\n"},
        {"--azimuth 1:x:0", "mifrotate: --azimuth: 'x' is not a whole number\n"},
        {"--azimuth '1:2 :3'", "mifrotate: --azimuth: '2 ' is not a whole number\n"},
        {"--azimuth 1.5.5", "mifrotate: --azimuth: '1.5.5' is not a number\n"},
        {"--azimuth 1e999", "mifrotate: --azimuth: the number is too large (floating-point overflow)\n"},
        {"--azimuth=--0:30", "mifrotate: --azimuth: '--0' is not a whole number\n"},
        // The first bad text in the window's order: X, Y, then the angle.
        {"--azimuth 1:x:0 -x abc", "mifrotate: --centre-x: 'abc' is not a number\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Every case gets a valid centre, one input and an existing output folder, so only the
        // value under test is at fault. An empty o afterwards shows that no map was started.
        const Result result = Run(std::string("-x 0 -y 0 ") + c.arguments + " in --output-dir o");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.stderrText, c.stderrText);
        EXPECT_TRUE(fs::is_empty(m_folder / "o"));
    }
}

// Every way of giving an angle rotates exactly as the window's fields do.
TEST_F(MifrotateTest, AngleFormsWriteTheBytesOfTheirFields) {
    // Forty objects cover all five object kinds eight times. Each comparison below is then a byte
    // comparison of many coordinates, not of one point.
    WriteFile(m_folder / "map.MIF", SampleMif(3, 40));
    // Worked example: --azimuth -1.5 is minus one and a half degrees. It equals --degrees -1
    // --minutes 30, so the minutes take the sign of the degrees. In the --clockwise --inverse case
    // the two negations cancel and give the plain angle.
    const struct {
        const char* angle;
        const char* fields;
    } cases[] = {
        {"--azimuth -1:30:0", "--degrees -1 --minutes 30"},
        {"--azimuth -1.5", "--degrees -1 --minutes 30"},
        {"--azimuth=0:-30:0", "--minutes -30"},
        {"--azimuth 1:30", "--degrees 1 --minutes 30"},
        {"--azimuth -1:30", "--degrees -1 --minutes 30"},
        // A leading minus negates the whole angle, also below one degree.
        {"--azimuth -0:30:0", "--minutes -30"},
        {"--azimuth -0:30", "--minutes -30"},
        {"--azimuth ' -0:0:12.5'", "--seconds -12.5"},
        {"--azimuth +0:30", "--minutes 30"},
        // Clockwise: the opposite angle, for every form.
        {"--clockwise --azimuth 1:30", "--degrees -1 --minutes 30"},
        {"--clockwise --degrees -1 --minutes 30", "--degrees 1 --minutes 30"},
        {"--clockwise --azimuth -0:30", "--minutes 30"},
        {"--clockwise --inverse --degrees 1 --minutes 30", "--degrees 1 --minutes 30"},
        {"--azimuth 30", "--degrees 30"},
        {"--azimuth 1:2:3.25", "--degrees 1 --minutes 2 --seconds 3.25"},
        {"--inverse --degrees 1 --minutes 30 --seconds 12.5", "--degrees -1 --minutes 30 --seconds 12.5"},
        {"--inverse --azimuth 0:-30:0", "--minutes 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        // "-y-2000.25" joins the value to the short option. The other run spells the same centre
        // out with long options, so the comparison also checks that both spellings parse alike.
        ASSERT_EQ(Run(std::string("-x 1000.5 -y-2000.25 ") + c.angle + " map a").status, 0);
        ASSERT_EQ(Run(std::string("--centre-x 1000.5 --centre-y -2000.25 ") + c.fields + " map b").status, 0);
        EXPECT_EQ(ReadFile(m_folder / "a.MIF"), ReadFile(m_folder / "b.MIF"));
    }
}

// Numbers on the command line take a full stop in every locale, as scripts
// write them, and the locale's own separator as well.
TEST_F(MifrotateTest, NumbersTakeAFullStopAndTheLocaleSeparator) {
    // A probe only: it checks that the German locale can be loaded and frees it at once. The
    // program itself gets the locale through the environment of each run.
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (german == static_cast<locale_t>(0)) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    freelocale(german);
    WriteFile(m_folder / "map.MIF", SampleMif(4, 40));
    // The reference output under C.UTF-8 with full stops. Every case below must reproduce it byte
    // for byte.
    ASSERT_EQ(Run("--centre-x 1000.5 --centre-y -2000.25 --degrees 1 --seconds 2.5 map plain").status, 0);
    // The last case gives the angle in decimal degrees: 1 + 2.5/3600 = 1.000694444..., which is
    // 1°0'2.5". LANG and LC_NUMERIC show that the locale is taken from either variable when LC_ALL
    // is unset.
    const struct {
        const char* arguments;
        const char* environment;
    } cases[] = {
        {"-x 1000.5 -y -2000.25 --degrees 1 --seconds 2.5", "LC_ALL=de_DE.UTF-8"},
        {"-x 1000,5 -y -2000,25 --degrees 1 --seconds 2,5", "LC_ALL=de_DE.UTF-8"},
        {"--center-x 1000,5 --center-y -2000.25 --azimuth 1:0:2,5", "LANG=de_DE.UTF-8"},
        {"-x 1000.5 -y -2000.25 --azimuth 1.000694444444444444", "LC_NUMERIC=de_DE.UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(std::string(c.arguments) + " map turned", c.environment);
        ASSERT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(ReadFile(m_folder / "turned.MIF"), ReadFile(m_folder / "plain.MIF"));
    }
    // A text that is a number in neither form is quoted as it was typed.
    const Result bad = Run("-x 1.000,5 -y 0 --degrees 1 map turned", "LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.stderrText, "mifrotate: --centre-x: '1.000,5' is not a number\n");
}

// Splits a map text into words and numbers.
std::vector<std::string> Words(const std::string& text) {
    // operator>> splits on any whitespace and keeps everything else attached. "Pen (1,2,0)" gives
    // the words "Pen" and "(1,2,0)", and CR characters count as whitespace.
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST_F(MifrotateTest, InverseRestoresTheCoordinates) {
    WriteFile(m_folder / "map.MIF", SampleMif(5, 60));
    const std::string centre = "--centre-x 35000 --centre-y -12000 ";
    // --azimuth 0 runs the map through the program unchanged in value. Its words then line up one
    // to one with those of the turned and restored maps.
    ASSERT_EQ(Run(centre + "--azimuth 0 map same").status, 0);  // the input in the output's layout
    ASSERT_EQ(Run(centre + "--azimuth 37:41:12.5 map turned").status, 0);
    ASSERT_EQ(Run(centre + "--azimuth 37:41:12.5 --inverse turned back").status, 0);

    const std::vector<std::string> expected = Words(ReadFile(m_folder / "same.MIF"));
    const std::vector<std::string> turned = Words(ReadFile(m_folder / "turned.MIF"));
    const std::vector<std::string> back = Words(ReadFile(m_folder / "back.MIF"));
    ASSERT_EQ(back.size(), expected.size());
    ASSERT_EQ(turned.size(), expected.size());
    size_t moved = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        char* end = nullptr;
        const double value = std::strtod(expected[i].c_str(), &end);
        // A word counts as a number only if strtod consumes all of it. Keywords, style clauses and
        // quoted labels must come back exactly.
        if (*end != '\0' || expected[i].empty()) {
            EXPECT_EQ(back[i], expected[i]);
            continue;
        }
        // The tolerance of 0.002 allows for the turned map having been rounded to three decimals
        // before the inverse read it back.
        EXPECT_NEAR(std::strtod(back[i].c_str(), nullptr), value, 0.002) << "word " << i;
        // Counts the numbers the forward turn moved by more than one unit.
        if (std::fabs(std::strtod(turned[i].c_str(), nullptr) - value) > 1) ++moved;
    }
    // Guards against a first run that left the map unchanged. The round trip would then pass
    // trivially.
    EXPECT_GT(moved, expected.size() / 4) << "the first run must have turned the map";
}

TEST_F(MifrotateTest, ParallelRunsWriteTheBytesOfSerialRuns) {
    fs::create_directories(m_folder / "maps");
    std::string names;
    // Six sheets of 400 to 1150 objects, each with a matching .MID, so the maps differ in size and
    // finish at different times under --jobs 4.
    for (int i = 0; i < 6; ++i) {
        const std::string base = "maps/sheet" + std::to_string(i);
        WriteFile(m_folder / (base + ".MIF"), SampleMif(i, 400 + 150 * i));
        WriteFile(m_folder / (base + ".MID"), SampleMid(400 + 150 * i));
        names += base + " ";
    }
    const std::string parameters = "-x 35000 -y -12000 --azimuth -1:30:12.5 ";
    fs::create_directories(m_folder / "serial");
    fs::create_directories(m_folder / "parallel");
    // The serial run is the reference. The parallel run must give the same bytes in its own
    // folder.
    ASSERT_EQ(Run(parameters + "--jobs 1 --output-dir serial " + names).status, 0);
    ASSERT_EQ(Run(parameters + "--jobs 4 --output-dir parallel " + names).status, 0);
    // A single input given with its .MIF extension and an explicit output name must give the same
    // bytes as in the batch.
    ASSERT_EQ(Run(parameters + "maps/sheet5.MIF single").status, 0);
    // With --suffix and no output folder, each output lands beside its input in maps/.
    ASSERT_EQ(Run(parameters + "--suffix _rot " + names).status, 0);

    const auto serial = Snapshot(m_folder / "serial");
    // 12 is six maps times the .MIF and the .MID of each.
    EXPECT_EQ(serial.size(), 12u);
    EXPECT_EQ(Snapshot(m_folder / "parallel"), serial);
    EXPECT_EQ(ReadFile(m_folder / "single.MIF"), serial.at("sheet5.MIF"));
    EXPECT_EQ(ReadFile(m_folder / "maps" / "sheet2_rot.MIF"), serial.at("sheet2.MIF"));
    EXPECT_EQ(ReadFile(m_folder / "maps" / "sheet2_rot.MID"), ReadFile(m_folder / "maps" / "sheet2.MID"));
}

// One map cut into blocks for several processors gives the bytes of one.
TEST_F(MifrotateTest, OneMapOnSeveralProcessorsWritesTheBytesOfOne) {
    WriteFile(m_folder / "big.MIF", SampleMif(3, 40000));
    WriteFile(m_folder / "big.MID", SampleMid(40000));
    // 2u << 20 is 2 MiB. The test only means something if the map is large enough to be cut into
    // blocks, so it stops if the generator shrinks.
    ASSERT_GT(fs::file_size(m_folder / "big.MIF"), 2u << 20);
    const std::string parameters = "-x 35000 -y -12000 --azimuth -1:30:12.5 big ";
    ASSERT_EQ(Run(parameters + "--jobs 1 one").status, 0);
    const std::string one = ReadFile(m_folder / "one.MIF");
    for (const char* jobs : {"2", "3"}) {
        ASSERT_EQ(Run(parameters + "--jobs " + jobs + " many").status, 0);
        // EXPECT_TRUE on == keeps a failure from printing two texts of several megabytes.
        EXPECT_TRUE(ReadFile(m_folder / "many.MIF") == one) << "--jobs " << jobs;
        EXPECT_EQ(ReadFile(m_folder / "many.MID"), ReadFile(m_folder / "big.MID"));
    }
}

// Each input's output: its base name (as the input's own files are found)
// in the output folder or beside it, with the suffix; dots in the base name
// and in the suffix stay.
TEST_F(MifrotateTest, OutputNamesFollowTheBaseName) {
    fs::create_directories(m_folder / "o");
    // A folder with a dot in its name and base names that hold dots check that only the last
    // extension is stripped. The c pair has lower-case extensions.
    fs::create_directories(m_folder / "maps.old");
    for (const char* base : {"a.v1", "a.v2", "maps.old/b"}) {
        WriteFile(m_folder / (std::string(base) + ".MIF"), "Point 1 2\r\n");
        WriteFile(m_folder / (std::string(base) + ".MID"), "1\r\n");
    }
    WriteFile(m_folder / "c.mif", "Point 1 2\r\n");
    WriteFile(m_folder / "c.mid", "1\r\n");
    const struct {
        const char* arguments;
        // Paths, relative to the folder, of the files a case must create. An empty set means the
        // run must fail.
        std::set<std::string> written;
    } cases[] = {
        {"a.v1.MIF a.v2.mid maps.old/b --output-dir o",
         {"o/a.v1.MIF", "o/a.v1.MID", "o/a.v2.MIF", "o/a.v2.MID", "o/b.MIF", "o/b.MID"}},
        {"a.v1.MIF maps.old/b.MID --suffix .rot", {"a.v1.rot.MIF", "a.v1.rot.MID", "maps.old/b.rot.MIF", "maps.old/b.rot.MID"}},
        {"a.v1.MIF --output-dir o/ --suffix _r", {"o/a.v1_r.MIF", "o/a.v1_r.MID"}},
        // Outputs take the case of the input .MIF found.
        {"c --suffix _r", {"c_r.mif", "c_r.mid"}},
        {"c.MIF --output-dir o", {"o/c.mif", "o/c.mid"}},
        // Without its extension, a.v1 names the map a, which does not exist.
        {"a.v1 --output-dir o", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Taken per case, so `written` holds only the files this run created.
        const auto before = Snapshot(m_folder);
        const Result result = Run(std::string("-x 0 -y 0 --degrees 90 ") + c.arguments);
        // A case that expects no files must fail with status 1, and any other case must succeed.
        EXPECT_EQ(result.status, c.written.empty() ? 1 : 0) << result.stderrText;
        std::set<std::string> written;
        for (const auto& [name, content] : Snapshot(m_folder)) {
            if (!before.count(name)) written.insert(name);
        }
        EXPECT_EQ(written, c.written);
        for (const std::string& name : c.written) {
            // Worked example: the point (1, 2) turned 90 degrees counter-clockwise about (0, 0)
            // goes to (-2, 1), since the first coordinate becomes -2 and the second becomes 1.
            if (name.ends_with(".MIF") || name.ends_with(".mif")) {
                // No CoordSys: longitude/latitude, nine decimals.
                EXPECT_EQ(ReadFile(m_folder / name), "POINT -2.000000000  1.000000000\r\n");
            }
            // Removing the outputs lets the next case start from the state the fixtures set up.
            fs::remove(m_folder / name);
        }
    }
}

// A settings file that is not read stops the run with its message, since the
// initial texts would convert the wrong files; nothing waits for a pipe.
TEST_F(MifrotateTest, SettingsFileThatIsNotReadStopsTheRun) {
    // Opening a named pipe for reading blocks until a writer appears. The run must refuse the file
    // by its type rather than hang.
    ASSERT_EQ(mkfifo((m_folder / "pipe.ini").c_str(), 0600), 0);
    // One byte over 1 MiB, the smallest size the limit refuses.
    WriteFile(m_folder / "large.ini", std::string((1 << 20) + 1, '\n'));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"pipe.ini", " is not a regular file, so it is not read\n"},
        {"large.ini", " is larger than 1 MiB, so it is not read as a settings file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result result = Run(std::string("--settings=") + c.file + " in out");
        EXPECT_EQ(result.status, 1);
        // The message names the file by its path joined to the folder, although the argument gave
        // it relatively.
        EXPECT_EQ(result.stderrText, "mifrotate: " + (m_folder / c.file).string() + c.message);
        EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
    }
}

// A stored scale that no fit could give stops the run in the user's language,
// naming the file, the key and the value; nothing is written.
TEST_F(MifrotateTest, StoredScaleThatCannotBeRightStopsTheRun) {
    // The section and key are written as raw bytes with CRLF ends. 1e-320 lies below the smallest
    // normal double, about 2.2e-308, so it is a scale no fit could give.
    WriteFile(m_folder / "bad.ini", "[\x83\x77\x83\x8B\x83\x7D\x81\x5B\x83\x67\x95\xCF\x8A\xB7]\r\n"
                                    "\x8F\x6B\x8E\xDA=1e-320\r\n");
    const Result result = Run("--settings=bad.ini -x 0 -y 0 --degrees 1 in out", "LC_ALL=C.UTF-8");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText, "mifrotate: bad.ini [ヘルマート変換] 縮尺=1e-320 is not a number or is out of range, "
                                 "so it cannot be used\n");
    EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
}

// A map without a .MID over an earlier output's .MID: converted, the old
// .MID kept, and a warning that it does not belong to the new .MIF.
TEST_F(MifrotateTest, WarnsAboutAnEarlierMidThatStays) {
    // The input pair loses its .MID. out.MID is then an earlier file that the run must neither
    // delete nor overwrite.
    fs::remove(m_folder / "in.MID");
    WriteFile(m_folder / "out.MID", "earlier\r\n");
    const Result result = Run("-x 0 -y 0 --degrees 0 in out");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stderrText, "mifrotate: warning: the input has no .MID, so the output out.MID stays as it was "
                                 "and does not belong to the new .MIF\n");
    EXPECT_EQ(ReadFile(m_folder / "out.MID"), "earlier\r\n");
}

TEST_F(MifrotateTest, WarnsWhenRotatedCoordinatesLeaveTheBounds) {
    // Worked example for the 90-degree cases: (2100, 1000) goes to (-1000, 2100) and (5, 5) to
    // (-5, 5). The span is therefore (-1000, 5) to (-5, 2100), and its first coordinates fall
    // below the Bounds' 0.
    const std::string turnedOut =
        "mifrotate: warning: map: the rotated coordinates span (-1000.000, 5.000) (-5.000, 2100.000), beyond the "
        "Bounds (0.000, 0.000) (3000.000, 3000.000) of its CoordSys";
    // At 30 degrees both points stay inside (0, 0) to (3000, 3000): (2100, 1000) goes to about
    // (1318.7, 1916.0). The reversed corners (3000, 3000) (0, 0) must give the same warning as the
    // ordered ones. A header without Bounds never warns.
    const struct {
        const char* header;
        const char* angle;
        std::string warning;  // how stderr begins; empty: no warning
    } cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)", "--degrees 30", ""},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)", "--degrees 90", turnedOut},
        {"CoordSys NonEarth Units \"m\"\r\n  Bounds (3000, 3000) (0, 0)", "--degrees 90", turnedOut},
        // The Bounds in every form the header allows: a line of their own
        // under a continued clause, an indented clause, any case.
        {"Coordsys NonEarth\r\n    Units \"m\"\r\n    Bounds (0, 0) (3000, 3000)", "--degrees 90", turnedOut},
        {"  COORDSYS NONEARTH UNITS \"m\"\r\n\tBOUNDS (0, 0)\t(3000, 3000)\r\nColumns 1\r\n  ID Integer", "--degrees 90",
         turnedOut},
        {"CoordSys NonEarth Units \"m\" bounds (-3000, -3000) (3000, 3000)", "--degrees 90", ""},
        {"CoordSys Earth Projection 1, 104", "--degrees 90", ""},
        // Not turned: the data lay outside before the run.
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)", "--degrees 0",
         "mifrotate: warning: map: the map's data lie outside its Bounds: they span (5.000, 5.000) (2100.000, "
         "1000.000), beyond the Bounds (0.000, 0.000) (10.000, 10.000) of its CoordSys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Two points: one far from the origin and one near it, so the turned span has corners on
        // both sides.
        WriteFile(m_folder / "map.MIF", std::string(c.header) + "\r\nData\r\nPoint 2100 1000\r\nPoint 5 5\r\n");
        const Result result = Run(std::string("-x 0 -y 0 ") + c.angle + " map out");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(fs::exists(m_folder / "out.MIF"));
        if (!c.warning.empty()) {
            EXPECT_EQ(result.stderrText.rfind(c.warning, 0), 0u) << result.stderrText;
            // The summary line on stdout ends with a different note for data that lay outside
            // before the turn and for data the turn moved outside.
            EXPECT_NE(result.stdoutText.find(c.angle == std::string("--degrees 0") ? "; data outside its Bounds\n"
                                                                                   : "; beyond its Bounds\n"),
                      std::string::npos)
                << result.stdoutText;
        } else {
            EXPECT_EQ(result.stderrText, "");
        }
    }
    // A file without a Data line converts, but holds no map objects.
    WriteFile(m_folder / "map.MIF", "CoordSys NonEarth Units \"m\"\r\nPoint 1 2\r\n");
    const Result noData = Run("-x 0 -y 0 --degrees 30 map out");
    EXPECT_EQ(noData.status, 0);
    EXPECT_EQ(noData.stderrText, "mifrotate: warning: map: the file has no Data line, so it holds no map objects\n");
    EXPECT_NE(noData.stdoutText.find("; no Data line"), std::string::npos) << noData.stdoutText;
}

TEST_F(MifrotateTest, DecimalsFollowTheUnitOrTheOption) {
    // An Earth projection with no Units, written with nine decimals.
    WriteFile(m_folder / "deg.MIF", "CoordSys Earth Projection 1, 104\nData\nPoint 139.7 35.68\n");
    // With --decimals=0 the Earth map's 139.7 and 35.68 round to 140 and 36. The --decimals option
    // overrides the unit's default.
    const struct {
        const char* arguments;
        const char* output;  // the .MIF written to out
        const char* summary; // in the summary line
    } cases[] = {
        {"-x 0 -y 0 --degrees 0 in out", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2100.000     1000.000\r\n",
         "unit m, 3 decimals"},
        {"-x 0 -y 0 --degrees 0 deg out", "CoordSys Earth Projection 1, 104\r\nData\r\nPOINT 139.700000000 35.680000000\r\n",
         "unit degree, 9 decimals"},
        {"-x 0 -y 0 --degrees 0 --decimals 5 in out", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT   2100.00000   1000.00000\r\n",
         "unit m, 5 decimals"},
        {"-x 0 -y 0 --degrees 0 --decimals=0 deg out", "CoordSys Earth Projection 1, 104\r\nData\r\nPOINT          140           36\r\n",
         "unit degree, 0 decimals"},
        {"-x 0 -y 0 --degrees 0 --decimals 15 in out",
         "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT 2100.000000000000000 1000.000000000000000\r\n",
         "unit m, 15 decimals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(ReadFile(m_folder / "out.MIF"), c.output);
        EXPECT_NE(result.stdoutText.find(c.summary), std::string::npos) << result.stdoutText;
    }
    // All are rejected: 16 is above the range, -1 below it, "x", the empty text and 3.5 are not
    // whole numbers, and "003" has leading zeros.
    for (const char* bad : {"16", "-1", "x", "", "3.5", "003"}) {
        SCOPED_TRACE(bad);
        const Result result = Run(std::string("-x 0 -y 0 --degrees 0 --decimals '") + bad + "' in out");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.stderrText.rfind("mifrotate: --decimals needs a whole number from 0 to 15", 0), 0u)
            << result.stderrText;
    }
}

TEST_F(MifrotateTest, AFailureNamesTheFileAndLineInEveryForm) {
    fs::create_directories(m_folder / "o");
    fs::create_directories(m_folder / "maps");
    WriteFile(m_folder / "maps" / "bad.mif", "Version 300\nData\nPoint 1 2\nPline 2\n1 2\n3 x\n");
    for (const char* arguments : {"maps/bad out", "maps/bad.MID --output-dir o", "maps/bad --suffix _r"}) {
        SCOPED_TRACE(arguments);
        const Result result = Run(std::string("-x 0 -y 0 --degrees 0 ") + arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.stderrText, "mifrotate: maps/bad.mif:6: 'x' is not a number\n");
    }
    // A number of megabytes is quoted by its first 200 bytes.
    WriteFile(m_folder / "long.MIF", "Point 1 " + std::string(1000000, '7') + "x\n");
    const Result result = Run("-x 0 -y 0 --degrees 0 long out");
    EXPECT_EQ(result.stderrText, "mifrotate: long.MIF:1: '" + std::string(200, '7') + "…' is not a number\n");
}

TEST_F(MifrotateTest, ExactShapesOrAWarningForShapesThatStayUpright) {
    // Four objects, three of which are kinds the warning counts: Rect, Ellipse and Text.
    WriteFile(m_folder / "map.MIF",
              "Data\r\nRect 0 0 400 200\r\nEllipse 0 0 100 100\r\nText \"a\"\r\n 0 0 10 2\r\nPoint 5 5\r\n");
    // The settings file of the window with the check box 図形も回転 on.
    WriteFile(m_folder / "exact.ini",
              ReadFile(fs::path(HELMERT_TEST_DATA) / "mifrotate_settings.ini") +
                  "[\x95\xCF\x8A\xB7\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93]\r\n"
                  "\x90\x7D\x8C\x60\x82\xE0\x89\xF1\x93\x5D=1\r\n");
    const std::string warning =
        "mifrotate: warning: map: 3 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept their upright shape, turned "
        "by their corners only; --exact-shapes turns them with the map\n";
    // A quarter turn keeps an axis-parallel rectangle axis-parallel. So 90 degrees never warns,
    // and even with --exact-shapes the Rect stays a RECT. At 30 degrees --exact-shapes writes it
    // as a four-corner REGION. The last case gives no -x or -y, so its centre and angle come from
    // the settings file.
    const struct {
        const char* arguments;
        bool warns;
        const char* firstObject;
    } cases[] = {
        {"-x 0 -y 0 --degrees 30 map out", true, "RECT "},
        {"-x 0 -y 0 --degrees 90 map out", false, "RECT "},
        {"-x 0 -y 0 --degrees 30 --exact-shapes map out", false, "REGION 1\r\n 4\r\n"},
        {"-x 0 -y 0 --degrees 90 --exact-shapes map out", false, "RECT "},
        {"--settings=exact.ini --degrees 30 map out", false, "REGION 1\r\n 4\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(result.stderrText, c.warns ? warning : "");
        const std::string output = ReadFile(m_folder / "out.MIF");
        // After the line "Data".
        EXPECT_EQ(output.compare(6, std::string(c.firstObject).size(), c.firstObject), 0) << output.substr(0, 80);
    }
}

TEST_F(MifrotateTest, FitBoundsWritesBoundsThatHoldTheTurnedMap) {
    // Worked example for the first case: turning the corners of (0, 0) to (3000, 3000) by 90
    // degrees gives (0, 0), (0, 3000), (-3000, 0) and (-3000, 3000). Their box, (-3000, 0) to (0,
    // 3000), is written, not the box of the data. In the third case (2100, 1000) goes to (-1000,
    // 2100), outside the new box, so the run still warns.
    const struct {
        const char* header;
        const char* points;
        const char* arguments;
        const char* written;  // the header as written
        bool warns;
    } cases[] = {
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)", "Point 2100 1000\r\nPoint 5 5\r\n",
         "-x 0 -y 0 --degrees 90 --fit-bounds map out",
         "CoordSys NonEarth Units \"m\" Bounds (-3000.000, 0.000) (0.000, 3000.000)", false},
        // Points on the corners of the Bounds: turned by 90° they stay on
        // corners, but for the last bit of a double.
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 1000)", "Point 1000 1000\r\nPoint 0 0\r\n",
         "-x 0 -y 0 --degrees 90 --fit-bounds map out",
         "CoordSys NonEarth Units \"m\" Bounds (-1000.000, 0.000) (0.000, 1000.000)", false},
        // Data that lay outside the old Bounds may leave the new ones.
        {"CoordSys NonEarth Units \"m\"\r\n  Bounds (0, 0) (1000, 1000)", "Point 2100 1000\r\n",
         "-x 0 -y 0 --degrees 90 --fit-bounds map out",
         "CoordSys NonEarth Units \"m\"\r\n  Bounds (-1000.000, 0.000) (0.000, 1000.000)", true},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)", "Point 2100 1000\r\n", "-x 0 -y 0 --degrees 90 map out",
         "CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " " + c.arguments);
        WriteFile(m_folder / "map.MIF", std::string(c.header) + "\r\nData\r\n" + c.points);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        // Compares the rewritten header plus its CRLF. The data lines after it are not checked
        // here.
        EXPECT_EQ(ReadFile(m_folder / "out.MIF").substr(0, std::string(c.written).size() + 2),
                  std::string(c.written) + "\r\n");
        // The warning must appear exactly when the case says so.
        EXPECT_EQ(result.stderrText.find("beyond the Bounds") != std::string::npos, c.warns) << result.stderrText;
    }
    // The window's check box, from its settings file.
    WriteFile(m_folder / "fit.ini", ReadFile(fs::path(HELMERT_TEST_DATA) / "mifrotate_settings.ini") +
                                        "[\x95\xCF\x8A\xB7\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93]\r\n"
                                        "Bounds\x8A\x67\x92\xA3=1\r\n");
    // The Data section is empty, so the whole output is the header with its rewritten Bounds.
    WriteFile(m_folder / "map.MIF", "CoordSys NonEarth Units \"m\" Bounds (0, 0) (3000, 3000)\r\nData\r\n");
    const Result result = Run("--settings=fit.ini --degrees 90 map out");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(ReadFile(m_folder / "out.MIF"),
              "CoordSys NonEarth Units \"m\" Bounds (0.000, -1000.000) (3000.000, 2000.000)\r\nData\r\n");
}

// A file name that is not UTF-8 (Shift-JIS 地図), which only a POSIX system
// has, still gives valid JSON.
TEST_F(MifrotateTest, JsonOfANameThatIsNotUtf8) {
    // Four raw bytes used as a file name. They are not valid UTF-8, so the JSON writer cannot copy
    // them as they stand.
    const std::string sjisName = "\x92\x6e\x90\x7d";
    WriteFile(m_folder / (sjisName + ".MIF"), "CoordSys NonEarth Bounds (0, 0) (10, 10)\r\nLine 1 2 3 4\r\n");
    fs::create_directories(m_folder / "o");
    const Result result = Run("--json -x 1000 -y 2000 --degrees 30 " + sjisName + " --output-dir o");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    Json document;
    try {
        // FAIL returns from the test, so a document that does not parse is never indexed below.
        document = JsonReader(result.stdoutText).Document();
    } catch (const std::exception& error) {
        FAIL() << error.what() << "\n" << result.stdoutText;
    }
    ASSERT_EQ(document["maps"].items.size(), 1u);
    // The expected text puts the replacement character U+FFFD, encoded in three bytes, where the
    // name holds bytes that are not UTF-8. The name's ASCII bytes stay as they are.
    EXPECT_EQ(document["maps"].items[0]["input"].text, "\xef\xbf\xbd" "n" "\xef\xbf\xbd" "}");
    EXPECT_EQ(document["maps"].items[0]["status"].text, "converted");
}

// Objects not as many as the .MID's rows, and a line that holds no count
// where one belongs, are warned of, map by map and summed up over many.
TEST_F(MifrotateTest, WarnsOfRowsThatDoNotMatchAndOfLinesThatHoldNoCount) {
    const std::string header = "Version 300\r\nColumns 1\r\n  id Integer\r\nData\r\n";
    // Two points against one .MID row. The second Point is indented, which must not hide it from
    // the count.
    WriteFile(m_folder / "a.MIF", header + "Point 1 2\r\n  Point 3 4\r\n");
    WriteFile(m_folder / "a.MID", "1\r\n");
    WriteFile(m_folder / "b.MIF", header + "Region 2\r\n 1\r\n1 2\r\n    Pen (1,2,0)\r\nRegion 2\r\n\r\n");
    WriteFile(m_folder / "b.MID", "1\r\n2\r\n");
    const Result one = Run("-x 0 -y 0 --degrees 30 a out");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.stderrText, "mifrotate: warning: a: the .MIF holds 2 objects and the .MID 1 rows; other programs may "
                              "give objects the attributes of others\n");
    // The same warning under a Japanese locale shows that the conversion's own warnings are
    // translated, not only the option errors.
    const Result ja = Run("-x 0 -y 0 --degrees 30 b out", "LANG=ja_JP.UTF-8");
    EXPECT_EQ(ja.stderrText, "mifrotate: 警告: b: 8 行目 'Pen (1,2,0)' は点数か区画数の位置にありますが数ではありません。"
                             "オブジェクトはその前で終わり、行はそのまま書きました（同じような行がほかに 1 行あります）\n");
    fs::create_directories(m_folder / "o");
    WriteFile(m_folder / "c.MIF", header + "Point 1 2\r\n");
    // An empty .MID: c has one object and zero rows. So among a, b and c two maps have mismatched
    // counts.
    WriteFile(m_folder / "c.MID", "");
    // With several maps, a warning shared by many is summed up in one line, and a single map's
    // warning keeps its detail.
    const Result many = Run("--json -x 0 -y 0 --degrees 30 a b c --output-dir o");
    EXPECT_EQ(many.stderrText,
              "mifrotate: warning: 2 maps: the objects of the .MIF are not as many as the rows of the .MID; other "
              "programs may give objects the attributes of others\n"
              "mifrotate: warning: b: line 8, 'Pen (1,2,0)', stands where a count of points or sections belongs and is "
              "no number: the object ends before it and the line is written as it stands (1 more such line)\n"
              "mifrotate: the warnings of each map are in --log and --json\n");
    const Json document = JsonReader(many.stdoutText).Document();
    // items.at(2) is c, the third input. The JSON keeps each map's own warning text.
    EXPECT_EQ(document["maps"].items.at(2)["midRows"].number, 0);
    EXPECT_EQ(document["maps"].items.at(2)["warning"].text,
              "c: the .MIF holds 1 objects and the .MID 0 rows; other programs may give objects the attributes of "
              "others");
}

TEST_F(MifrotateTest, HelpAndVersion) {
    // -h stops the run even when an input and an output follow. LC_ALL=C outranks LANG,
    // LC_MESSAGES outranks LANG, and --version is not translated.
    const struct {
        const char* arguments;
        const char* environment;
        const char* begins;
    } cases[] = {
        {"--help", "LANG=C.UTF-8", "Usage: mifrotate -x X -y Y ANGLE [OPTION]... INPUT OUTPUT\n"},
        {"-h in out", "LANG=en_GB.UTF-8", "Usage: mifrotate"},
        {"--help", "LANG=ja_JP.UTF-8", "使い方: mifrotate"},
        {"--help", "LC_MESSAGES=ja_JP.UTF-8 LANG=C", "使い方: mifrotate"},
        {"--help", "LC_ALL=C LANG=ja_JP.UTF-8", "Usage: mifrotate"},
        {"--version", "LANG=ja_JP.UTF-8", "mifrotate (helmert) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.arguments);
        const Result result = Run(c.arguments, c.environment);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.stdoutText.rfind(c.begins, 0), 0u) << result.stdoutText;
        EXPECT_EQ(result.stderrText, "");
    }
    // None of the runs may have converted in.MIF.
    EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
}

// Every message follows the locale, those of the conversion too; the
// system's "I/O エラー (32)" stays, with what it means.
TEST_F(MifrotateTest, OwnMessagesFollowTheLocale) {
    // The same usage error in English and in Japanese. The cases below pick between them by locale
    // variables and their precedence.
    const char* const english = "mifrotate: INPUT and OUTPUT are needed\nusage: mifrotate ";
    const char* const japanese = "mifrotate: 入力と出力の両方が必要です\n使い方: mifrotate ";
    // LOCPATH pointing nowhere means no locale data can be loaded, and the messages must still be
    // Japanese. Later cases cover the summary on stdout, number errors, a missing file and a
    // system error. They also cover an output onto the input's .MID and an unreadable
    // control-point list.
    const struct {
        const char* environment;
        const char* arguments;
        const char* stderrBegins;
        const char* stdoutBegins;
    } cases[] = {
        {"LC_ALL=C.UTF-8", "-x 0 -y 0 --degrees 1 in", english, ""},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in", japanese, ""},
        {"LC_MESSAGES=ja_JP.UTF-8 LANG=C", "-x 0 -y 0 --degrees 1 in", japanese, ""},
        {"LC_ALL=C LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in", english, ""},
        // A language whose locale is not installed still gets its catalogue.
        {"LOCPATH=/nonexistent LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in", japanese, ""},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in out", "",
         "パラメータ: 中心Ｘ座標 0、中心Ｙ座標 0; 方位角 1\u00b000'00.0000\"（1\u00b0）反時計回り\n"
         "in.MIF -> out.MIF: POINT 1; 座標 1 組; 単位 m、小数点以下 3 桁; 55 バイト; "},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 --clockwise in out", "",
         "パラメータ: 中心Ｘ座標 0、中心Ｙ座標 0; 方位角 1\u00b000'00.0000\"（1\u00b0）時計回り\n"},
        {"LANG=ja_JP.UTF-8", "-x abc -y 0 --degrees 1 in out", "mifrotate: --centre-x: 'abc' は浮動小数点数ではありません\n",
         ""},
        {"LANG=en_US.UTF-8", "-x abc -y 0 --degrees 1 in out", "mifrotate: --centre-x: 'abc' is not a number\n", ""},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 missing out", "mifrotate: missing.MIF: ファイルが見つかりません\n", ""},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in in.MID", "mifrotate: in.MIF: I/O エラー (32): 出力が地図の入力と同じファイルです", ""},
        {"LANG=ja_JP.UTF-8", "-x 0 -y 0 --degrees 1 in.gpkg out", "mifrotate: 'in.gpkg': ", ""},
        // A point list that cannot be read.
        {"LC_ALL=C.UTF-8", "--control-points missing/cp.txt in out",
         "mifrotate: missing/cp.txt: invalid file name (a folder on the path is missing)\n", ""},
        {"LANG=ja_JP.UTF-8", "--control-points missing/cp.txt in out", "mifrotate: missing/cp.txt: 不正なファイル名です\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.arguments);
        const Result result = Run(c.arguments, c.environment);
        // Prefix matches: an empty expected text matches anything, so a case only checks the
        // stream it names.
        EXPECT_EQ(result.stderrText.rfind(c.stderrBegins, 0), 0u) << result.stderrText;
        EXPECT_EQ(result.stdoutText.rfind(c.stdoutBegins, 0), 0u) << result.stdoutText;
    }
}

// The parameters go into the summary, the JSON document and the log, so
// that a run can be entered in a survey record.
TEST_F(MifrotateTest, SummaryJsonAndLogRecordTheParameters) {
    fs::create_directories(m_folder / "o");
    // Writes both the JSON document on stdout and a log that the next run appends to.
    const Result json = Run("--json --log run.log -x 35000.5 -y -12000 --azimuth -1:30:12.5 in --output-dir o");
    EXPECT_EQ(json.status, 0) << json.stderrText;
    Json document;
    try {
        document = JsonReader(json.stdoutText).Document();
    } catch (const std::exception& error) {
        FAIL() << error.what() << "\n" << json.stdoutText;
    }
    const Json& parameters = document["parameters"];
    EXPECT_EQ(parameters["centre"]["x"].number, 35000.5);
    EXPECT_EQ(parameters["centre"]["y"].number, -12000);
    // Worked example: -(1 + 30/60 + 12.5/3600) = -(1 + 0.5 + 0.0034722) = -1.5034722 degrees.
    EXPECT_NEAR(parameters["azimuth_degrees"].number, -(1 + 30 / 60.0 + 12.5 / 3600), 1e-12);
    EXPECT_EQ(parameters["azimuth_dms"].text, "-1\u00b030'12.5000\"");
    EXPECT_FALSE(parameters["inverse"].boolean);
    EXPECT_EQ(parameters["sense"].text, "counter-clockwise");

    // Two inputs, one missing. The run fails with status 1 but still converts and logs in, and
    // --inverse shows as azimuth -90 in the summary.
    const Result text = Run("--log run.log -x 0 -y 0 --degrees 90 --inverse in missing --output-dir o");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.stdoutText.rfind("parameters: centre X 0, centre Y 0; azimuth -90\u00b000'00.0000\" "
                                    "(-90\u00b0, inverse) counter-clockwise\n",
                                    0),
              0u)
        << text.stdoutText;

    // One line per map, appended: date, input, output, parameters, outcome, counts.
    std::vector<std::vector<std::string>> records;
    std::istringstream log(ReadFile(m_folder / "run.log"));
    // Each log line is one map's record, with fields separated by tabs.
    for (std::string line; std::getline(log, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        records.push_back(fields);
    }
    // Three records: one from the first run and two from the second, since the log is appended to,
    // not replaced.
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) {
        ASSERT_GE(record.size(), 5u);
        // 24 is the length of a date-time with seconds and a four-digit signed zone offset. Index
        // 10 holds the separator between date and time.
        EXPECT_EQ(record[0].size(), 24u) << record[0];  // 2026-12-16T09:30:00+0900
        EXPECT_EQ(record[0][10], 'T') << record[0];
    }
    ASSERT_EQ(records[0].size(), 6u);
    EXPECT_EQ(records[0][1], "in");
    EXPECT_EQ(records[0][2], "o/in.MIF");
    EXPECT_EQ(records[0][3].rfind("centre_x=35000.5 centre_y=-12000 azimuth=-1\u00b030'12.5000\" azimuth_degrees=-1.50347", 0),
              0u)
        << records[0][3];
    EXPECT_EQ(records[0][4], "converted");
    // mid_bytes=6 is the size of in.MID, whose text "1,\"a\"\n" is six bytes.
    EXPECT_EQ(records[0][5], "objects=POINT:1 pairs=1 mif_bytes=49 mid_bytes=6 unit=m decimals=3");
    std::set<std::string> second;
    // A set, so the test does not depend on the order in which the two maps of the second run were
    // logged.
    for (size_t i = 1; i < 3; ++i) second.insert(records[i][1] + " " + records[i][4]);
    EXPECT_EQ(second, (std::set<std::string>{"in converted", "missing failed"}));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(records[i][3], "centre_x=0 centre_y=0 azimuth=-90\u00b000'00.0000\" azimuth_degrees=-90 inverse");
    }

    // A log that cannot be opened, or that is a file of a map, stops the run
    // before any map.
    const auto before = Snapshot(m_folder);
    // o is a folder, so it cannot be opened as a log, and the run stops with status 1.
    const Result unwritable = Run("--log o -x 0 -y 0 --degrees 1 in out");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.stderrText.rfind("mifrotate: cannot open the log file 'o': ", 0), 0u) << unwritable.stderrText;
    // Any case of the extension names the same map, for the outputs too.
    for (const char* log : {"in.MID", "./in.MIF", "out.MIF", "o/in.MID", "in.mid", "o/in.mif"}) {
        SCOPED_TRACE(log);
        const Result clash = Run(std::string("--log ") + log + " -x 0 -y 0 --degrees 1 in out --output-dir o");
        EXPECT_EQ(clash.status, 2);
        EXPECT_NE(clash.stderrText.find("mifrotate: --log '" + std::string(log) + "' is '"), std::string::npos)
            << clash.stderrText;
    }
    // The snapshot taken after the earlier runs must still hold, so none of the refused runs
    // touched a file.
    EXPECT_EQ(Snapshot(m_folder), before);
}

// A summary that cannot be written is a failure a script must see.
TEST_F(MifrotateTest, LostStdoutIsAFailure) {
    // Writes to /dev/full fail with ENOSPC. Even --help, which writes only to stdout, must then
    // exit with 1.
    for (const char* arguments : {"--json -x 0 -y 0 --degrees 1 in out", "-x 0 -y 0 --degrees 1 in out", "--help"}) {
        SCOPED_TRACE(arguments);
        const Result result = Run(arguments, "LC_ALL=C.UTF-8", "/dev/full");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.stderrText.find("mifrotate: cannot write to standard output"), std::string::npos);
    }
}

// Waits until no thread of process `pid` has `signal` pending, that is,
// until its handler has been entered.
void WaitUntilDelivered(pid_t pid, int signal) {
    // In /proc status the pending masks are hexadecimal with signal n at bit n-1. SIGTERM, number
    // 15, is bit 14.
    const unsigned long long bit = 1ull << (signal - 1);
    auto pending = [&] {
        // SigPnd lists signals pending for one thread and ShdPnd those pending for the whole
        // process. So the process entry and every task entry are read.
        std::vector<fs::path> files = {fs::path("/proc") / std::to_string(pid) / "status"};
        for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task")) {
            files.push_back(task.path() / "status");
        }
        for (const fs::path& file : files) {
            std::istringstream status(ReadFile(file));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                    // substr(7) skips the seven-character label. stoull then skips the tab and
                    // reads the mask in base 16.
                    if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
                }
            }
        }
        return false;
    };
    // Polls every 10 ms for at most 1000 rounds, about ten seconds. It then returns whether or not
    // the signal was taken, and the test's own checks decide.
    for (int i = 0; i < 1000 && pending(); ++i) usleep(10000);
}

// A stop signal in the middle of a map leaves its outputs as they were and
// no temporary file behind, and the program ends by that signal. The input
// is a pipe, so the map cannot end before the test has sent the signal.
TEST_F(MifrotateTest, StopSignalLeavesOutputsUntouched) {
    // A named pipe as the map: the program reads until the writer closes it, so the test decides
    // when the map ends.
    const fs::path input = m_folder / "slow.MIF";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    WriteFile(m_folder / "slow.MID", "1\r\n");
    // Earlier outputs with known contents, so the snapshot can show that the interrupted run left
    // them exactly as they were.
    WriteFile(m_folder / "out.MIF", "old\r\n");
    WriteFile(m_folder / "out.MID", "old\r\n");
    const auto before = Snapshot(m_folder);

    const std::string outputBase = (m_folder / "out").string();
    std::vector<std::string> arguments = {MIFROTATE_PATH, "-x", "0", "-y", "0", "--degrees", "30", input.string(), outputBase};
    std::vector<char*> argv;
    // argv points into `arguments`, which must stay alive and unchanged until posix_spawn has
    // copied them.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Spawned directly, not through Run, so the test has the program's own pid to signal. It
    // inherits the test's environment, not the locale Run would set.
    ASSERT_EQ(posix_spawn(&pid, MIFROTATE_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Opening the pipe waits for mifrotate to open it, after it has set up
    // its signal handling.
    const int pipe = open(input.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    const std::string lines = "Point 1 2\r\n";
    // A first line, so the program is inside the map when the signal arrives.
    ASSERT_EQ(write(pipe, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    WaitUntilDelivered(pid, SIGTERM);
    // Feed more lines: mifrotate stops at the next block it reads and
    // closes the pipe.
    const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    // Up to 64 blocks of 64 KiB, 4 MiB of empty lines. The program must read more after the
    // signal, and the loop stops at the first failed write.
    const std::string chunk(1 << 16, '\n');
    for (int i = 0; i < 64; ++i) {
        if (write(pipe, chunk.data(), chunk.size()) < 0) break;
    }
    // Closing gives the program end of file if it is still reading.
    close(pipe);
    std::signal(SIGPIPE, oldPipeHandler);

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Equal to the first snapshot: no new file, no temporary file, and the old outputs unchanged.
    EXPECT_EQ(Snapshot(m_folder), before);
}

// A refused output is named in the message: the file that was refused, not
// the input map. A log that is a named pipe is refused at once, not waited for.
TEST_F(MifrotateTest, ARefusedOutputOrLogIsNamed) {
    // A folder where out.MID must go, so writing the pair fails, and the message must name
    // out.MID.
    fs::create_directory(m_folder / "out.MID");
    const Result output = Run("-x 0 -y 0 --degrees 1 in out");
    EXPECT_EQ(output.status, 1);
    EXPECT_NE(output.stderrText.find("mifrotate: out.MID: "), std::string::npos) << output.stderrText;
    EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));

    // A named pipe as the log. Opening it to write would block until a reader appears, so it must
    // be refused by its type at once.
    ASSERT_EQ(mkfifo((m_folder / "log.fifo").c_str(), 0600), 0);
    const Result log = Run("--log log.fifo -x 0 -y 0 --degrees 1 in other");
    EXPECT_EQ(log.status, 1);
    EXPECT_NE(log.stderrText.find("mifrotate: cannot open the log file 'log.fifo': it is not a regular file"),
              std::string::npos)
        << log.stderrText;
    EXPECT_FALSE(fs::exists(m_folder / "other.MIF"));

    // A link that leads to an output not yet written is that output.
    fs::create_symlink("other.MID", m_folder / "log.txt");
    const Result dangling = Run("--log log.txt -x 0 -y 0 --degrees 1 in other");
    EXPECT_EQ(dangling.status, 2);
    EXPECT_NE(dangling.stderrText.find("mifrotate: --log 'log.txt' is 'other.MID', an output of this run"), std::string::npos) << dangling.stderrText;
}

// A stop signal the program was started with ignored (nohup, a shell's
// background job) stays ignored: the run goes on to a whole pair and exit 0.
// One that was not ignored stops it cleanly, as above.
TEST_F(MifrotateTest, AnIgnoredStopSignalStaysIgnored) {
    const struct {
        int signal;
        bool ignored;
    } cases[] = {{SIGHUP, true}, {SIGINT, true}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
        // Clears the previous case's pipe and outputs, since mkfifo fails if the name exists.
        for (const char* name : {"slow.MIF", "slow.MID", "out.MIF", "out.MID"}) fs::remove(m_folder / name);
        const fs::path input = m_folder / "slow.MIF";
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        WriteFile(m_folder / "slow.MID", "1\r\n");
        std::vector<std::string> arguments = {MIFROTATE_PATH, "-x", "0", "-y", "0", "--degrees", "30",
                                              input.string(), (m_folder / "out").string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // An ignored signal stays ignored across exec, as under nohup.
        const auto previous = std::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, MIFROTATE_PATH, &actions, nullptr, argv.data(), environ), 0);
        std::signal(c.signal, previous);
        posix_spawn_file_actions_destroy(&actions);

        const int pipe = open(input.c_str(), O_WRONLY);
        ASSERT_GE(pipe, 0);
        const std::string line = "Point 1 2\r\n";
        ASSERT_EQ(write(pipe, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Sent after one line, so the program is in the middle of the map when the signal arrives.
        ASSERT_EQ(kill(pid, c.signal), 0);
        WaitUntilDelivered(pid, c.signal);
        const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
        for (int i = 0; i < 50; ++i) {
            usleep(10000);
            if (write(pipe, line.data(), line.size()) < 0) break;
        }
        close(pipe);
        std::signal(SIGPIPE, oldPipeHandler);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(ReadFile(m_folder / "out.MID"), "1\r\n");
            const std::string mif = ReadFile(m_folder / "out.MIF");
            size_t points = 0;
            for (size_t at = 0; (at = mif.find("POINT", at)) != std::string::npos; ++at) ++points;
            // Worked count: the line before the signal plus the fifty after it give 51 POINT
            // objects when the signal was ignored.
            EXPECT_EQ(points, 51u);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
            EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
            EXPECT_FALSE(fs::exists(m_folder / "out.MID"));
        }
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            // In both outcomes no file whose name starts with ".helmert-" may be left in the
            // folder.
            EXPECT_NE(entry.path().filename().string().rfind(".helmert-", 0), 0u) << entry.path();
        }
    }
}

// Compares two map texts word by word: words that are not numbers exactly,
// numbers within `tolerance`.
void ExpectSameMapWithin(const std::string& actual, const std::string& expected, double tolerance) {
    // ASSERT_EQ in a void function returns at once on a length mismatch, so the loop below never
    // indexes past the shorter list.
    const std::vector<std::string> a = Words(actual), e = Words(expected);
    ASSERT_EQ(a.size(), e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        char* end = nullptr;
        const double value = std::strtod(e[i].c_str(), &end);
        // Non-numbers, as defined by strtod consuming the whole word, must match exactly. Numbers
        // may differ by up to `tolerance`.
        if (*end != '\0' || e[i].empty()) {
            EXPECT_EQ(a[i], e[i]) << "word " << i;
        } else {
            EXPECT_NEAR(std::strtod(a[i].c_str(), nullptr), value, tolerance) << "word " << i;
        }
    }
}

TEST_F(MifrotateTest, ScaleAndShiftFollowTheTurn) {
    const std::string turn = "--centre-x 1000 --centre-y 2000 --degrees 30 ";
    struct Case {
        const char* extra;
        const char* expected;
    };
    // Worked example for the last case: the turned offset (86.603, 50) doubled is (173.205, 100).
    // Adding the centre (2000, 1000) gives (2173.205, 1100), and the shift of -10 and 5.5 gives
    // (2163.205, 1105.5). A scale of 1 with a zero shift must match the plain turn byte for byte.
    const Case cases[] = {
        {"", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n"},
        {"--scale 1 --shift 0 0", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n"},
        // (100, 0) from the centre turns to (86.603, 50), doubles, then moves.
        {"--scale 2", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2173.205     1100.000\r\n"},
        {"--shift 10 -5", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2096.603     1045.000\r\n"},
        {"--scale=2 --shift -10 5.5", "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2163.205     1105.500\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const Result result = Run(turn + c.extra + " in out");
        ASSERT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(ReadFile(m_folder / "out.MIF"), c.expected);
    }

    // The inverse undoes scale and shift as well as the turn.
    WriteFile(m_folder / "map.MIF", SampleMif(8, 50));
    // A scale close to 1 and shifts of millions, so the inverse must undo each part in the right
    // order for the round trip to land within 0.002.
    const std::string full = "-x 35000 -y -12000 --azimuth -3:20:0 --scale 0.9996 --shift 1e6 -2e6 ";
    // Azimuth 0 about the origin gives the reference map in the output's layout.
    ASSERT_EQ(Run("-x 0 -y 0 --azimuth 0 map same").status, 0);
    ASSERT_EQ(Run(full + "map moved").status, 0);
    ASSERT_EQ(Run(full + "--inverse moved back").status, 0);
    ExpectSameMapWithin(ReadFile(m_folder / "back.MIF"), ReadFile(m_folder / "same.MIF"), 0.002);

    // Status 2 for a value out of range or a missing second value, and status 1 for a text that is
    // not a number.
    const struct {
        const char* arguments;
        int status;
        const char* problem;
    } errors[] = {
        {"--scale 0 in out", 2, "--scale needs a number above 0, not '0'"},
        {"--scale -1 in out", 2, "--scale needs a number above 0, not '-1'"},
        {"--scale x in out", 1, "mifrotate: --scale: 'x' is not a number"},
        {"--shift 1 2,5 in out", 1, "mifrotate: --shift: '2,5' is not a number"},
        {"--shift=1 in out", 2, "option --shift needs two values: --shift DP DQ"},
        {"in out --shift 1", 2, "option --shift needs two values"},
    };
    // Removed first, so each case's check that out.MIF does not exist tests that case alone.
    fs::remove(m_folder / "out.MIF");
    for (const auto& c : errors) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(std::string("-x 0 -y 0 --degrees 1 ") + c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.stderrText.find(c.problem), std::string::npos) << result.stderrText;
        EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
    }
}

// Control points of the map in.MIF's neighbourhood, mapped by `turn` and
// then scaled about the centre and shifted, the targets written with six
// decimals.
std::string ControlPointText(const RotationParameters& turn, double scale, double shiftP, double shiftQ,
                             int count, int blunder = -1) {
    // The header row's column names. ControlPointReport and the column test below depend on the
    // file carrying this exact header.
    std::string text = "点名,旧Y,旧X,新Y,新X\n";
    for (int i = 0; i < count; ++i) {
        // Worked example for i = 0: p = -50000 and q = -50000 + 31337 = -18663. For larger i the
        // remainders spread the points over the same 100000 square.
        const double p = -50000 + (i * 7919) % 100000, q = -50000 + (i * 104729 + 31337) % 100000;
        auto [tp, tq] = RotatePoint(turn, p, q);
        // The first coordinate is scaled about CentreY and the second about CentreX, in the order
        // RotatePoint returns them. Only the point whose index equals `blunder` gets 0.3 added to
        // its first target coordinate, and the default of -1 matches none.
        tp = (tp - turn.CentreY) * scale + turn.CentreY + shiftP + (i == blunder ? 0.3 : 0);
        tq = (tq - turn.CentreX) * scale + turn.CentreX + shiftQ;
        char line[160];
        // Map points with three decimals and targets with six, so rounding in the list stays well
        // below the 0.0011 tolerance of the comparisons.
        std::snprintf(line, sizeof line, "K%d,%.3f,%.3f,%.6f,%.6f\n", i + 1, p, q, tp, tq);
        text += line;
    }
    return text;
}

TEST_F(MifrotateTest, ControlPointsConvertAsTheKnownParametersDo) {
    WriteFile(m_folder / "map.MIF", SampleMif(4, 60));
    WriteFile(m_folder / "map.MID", SampleMid(60));
    RotationParameters turn;
    // The same centre and azimuth as the run that writes known.MIF below, given as texts with a
    // full stop as the decimal mark.
    ReadParameters(turn, "35000", "-12000", "-1", "30", "12.5", '.');

    // A rigid turn: the fit gives the window's centre and azimuth back.
    WriteFile(m_folder / "rigid.csv", ControlPointText(turn, 1, 0, 0, 6));
    Result result = Run("--control-points rigid.csv map fitted");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    ASSERT_EQ(Run("-x 35000 -y -12000 --azimuth -1:30:12.5 map known").status, 0);
    // 0.0011 is just over one unit in the third decimal, the rounding step of the written
    // coordinates.
    ExpectSameMapWithin(ReadFile(m_folder / "fitted.MIF"), ReadFile(m_folder / "known.MIF"), 0.0011);
    EXPECT_EQ(ReadFile(m_folder / "fitted.MID"), SampleMid(60));
    EXPECT_NE(result.stdoutText.find("as a turn  centre X 35000.0000, centre Y -12000.0000, azimuth -1°30'12.5000\""),
              std::string::npos)
        << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("map.MIF -> fitted.MIF: "), std::string::npos);

    // A similarity with a shift of kilometres, against the same typed by hand.
    WriteFile(m_folder / "similar.csv", ControlPointText(turn, 1.0004, 1e6, -2e6, 8));
    result = Run("--control-points=similar.csv --model similarity --quiet map fitted");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // --quiet leaves stdout empty even though the fit and a conversion ran.
    EXPECT_EQ(result.stdoutText, "");
    ASSERT_EQ(Run("-x 35000 -y -12000 --azimuth -1:30:12.5 --scale 1.0004 --shift 1e6 -2e6 map known").status, 0);
    ExpectSameMapWithin(ReadFile(m_folder / "fitted.MIF"), ReadFile(m_folder / "known.MIF"), 0.0011);
}

TEST_F(MifrotateTest, ControlPointReportAsJson) {
    RotationParameters turn;
    // Centre X 1000, centre Y 2000 and 30 degrees: the turn that kOutMif shows.
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    WriteFile(m_folder / "cp.csv", ControlPointText(turn, 1, 0, 0, 5));
    Result result = Run("--control-points cp.csv --json in out");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::string& json = result.stdoutText;
    for (const char* key : {"\"model\": \"rigid\"", "\"scale\": 1,", "\"rotation_degrees\": 30", "\"shift\": [",
                            "\"sigma0\": ", "\"azimuth_degrees\": 30",
                            "\"points\": [", "{\"name\": \"K1\"", "\"residual\": [", "\"loo_residual\": [",
                            "\"flagged\": false", "\"conversion\": {", "\"maps\": [", "\"status\": \"converted\""}) {
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
    }
    double x = 0, y = 0;
    const size_t centre = json.find("\"centre\": ");
    ASSERT_NE(centre, std::string::npos);
    // Reads the two numbers straight from the document text. The centre must come out within 1e-5
    // of the one the points were made with.
    ASSERT_EQ(std::sscanf(json.c_str() + centre, "\"centre\": {\"x\": %lf, \"y\": %lf}", &x, &y), 2);
    EXPECT_NEAR(x, 1000, 1e-5);
    EXPECT_NEAR(y, 2000, 1e-5);
    // Five exact points fit the turn so closely that the converted point equals the known turn to
    // three decimals.
    EXPECT_EQ(ReadFile(m_folder / "out.MIF"), "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603     1050.000\r\n");

    // Two points fix the similarity exactly: nothing to judge it by.
    WriteFile(m_folder / "two.csv", ControlPointText(turn, 1.5, 10, 20, 2));
    fs::remove(m_folder / "out.MIF");
    // No input or output is given: --estimate-only reports the fit and converts nothing, so the
    // JSON has no conversion part.
    result = Run("--control-points two.csv --model similarity --estimate-only --json");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    for (const char* key : {"\"model\": \"similarity\"", "\"sigma0\": null", "\"standard_errors\": null",
                            "\"centre\": null", "\"azimuth_degrees\": null", "\"loo_residual\": null",
                            "\"tolerance\": null"}) {
        EXPECT_NE(result.stdoutText.find(key), std::string::npos) << key << " in " << result.stdoutText;
    }
    EXPECT_EQ(result.stdoutText.find("\"conversion\""), std::string::npos);
    EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
}

TEST_F(MifrotateTest, FlaggedPointStopsTheConversionUnlessAccepted) {
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    // Ten points with the blunder at index 6, which ControlPointText names K7 because names count
    // from 1.
    WriteFile(m_folder / "cp.csv", ControlPointText(turn, 1, 0, 0, 10, 6));

    Result result = Run("--control-points cp.csv in out");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText,
              "mifrotate: cp.csv: a control point is flagged; no map was converted (pass --accept-flagged to use the "
              "fit all the same)\n");
    // K7 begins its own line in the report, and the only FLAGGED marker ends a line.
    EXPECT_NE(result.stdoutText.find("\nK7 "), std::string::npos);
    EXPECT_NE(result.stdoutText.find("FLAGGED\n"), std::string::npos);
    // find equals rfind only when the marker occurs exactly once, given that the check above found
    // it.
    EXPECT_EQ(result.stdoutText.find("FLAGGED"), result.stdoutText.rfind("FLAGGED")) << "one point flagged";
    EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));

    // --estimate-only also exits with 1 when a point is flagged, so a script can tell.
    result = Run("--control-points cp.csv --estimate-only");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stdoutText.find("FLAGGED"), std::string::npos);

    // A tolerance wider than the blunder flags nothing.
    EXPECT_EQ(Run("--control-points cp.csv --tolerance 0.5 --estimate-only").status, 0);

    result = Run("--control-points cp.csv --accept-flagged in out");
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(fs::exists(m_folder / "out.MIF"));
}

TEST_F(MifrotateTest, BadControlPointsStopBeforeAnyMap) {
    WriteFile(m_folder / "bad.csv", "# points\nA,0,0,0,0\nB,1,x,1,1\n");
    WriteFile(m_folder / "same.csv", "A,5,5,0,0\nB,5,5,1,1\n");
    WriteFile(m_folder / "twice.csv", "A,0,0,0,0\nB,1,1,1,1\nA,2,2,2,2\n");
    WriteFile(m_folder / "short.csv", "name,X,Y\nA,0,0\n");
    // Coordinates of order 1e200, with targets that do not follow the points; the expected message
    // is that the fit gives no finite parameters.
    WriteFile(m_folder / "huge.csv", "A,1e200,1e200,0,0\nB,-1e200,3e200,1,1\nC,5e199,-1e200,2,5\n");
    const struct {
        const char* arguments;
        int status;
        const char* stderrText;  // exact for status 1, a part for usage errors
    } cases[] = {
        {"--control-points bad.csv in out", 1, "mifrotate: bad.csv:3: 'x' is not a number\n"},
        {"--control-points missing.csv in out", 1, "mifrotate: missing.csv: file not found\n"},
        {"--control-points same.csv in out", 1,
         "mifrotate: all map points of the control points lie at one place: two distinct points are needed\n"},
        {"--control-points twice.csv in out", 1, "mifrotate: twice.csv:3: the point name 'A' stands on line 1 too\n"},
        {"--control-points short.csv in out", 1,
         "mifrotate: short.csv:1: the header 'name,X,Y' does not name the column X', Y': all five of name, X, Y, "
         "X', Y' are needed\n"},
        {"--control-points huge.csv in out", 1,
         "mifrotate: the control points give no fit: its parameters are not finite numbers or its scale is 0 "
         "(coordinates too large, or targets that do not follow the map points)\n"},
        {"--control-points bad.csv --columns name,X,Y,X in out", 2,
         "--columns names the five columns name, X, Y, newX, newY once each in the order of the file, not "
         "'name,X,Y,X'"},
        {"--control-points bad.csv --alpha 0.7 in out", 2, "--alpha needs a number above 0 and below 0.5, not '0.7'"},
        {"--control-points bad.csv --alpha x in out", 2, "--alpha needs a number above 0 and below 0.5, not 'x'"},
        {"--control-points bad.csv --tolerance -1 in out", 2, "--tolerance needs a length of 0 or more, not '-1'"},
        {"--control-points bad.csv --sigma 0 in out", 2, "--sigma needs a number above 0, not '0'"},
        {"--alpha 0.01 in out", 2, "need --control-points"},
        {"--control-points bad.csv --degrees 3 in out", 2, "--control-points cannot be combined with"},
        {"--control-points bad.csv --clockwise in out", 2, "--control-points cannot be combined with"},
        {"--control-points bad.csv --inverse in out", 2, "--control-points cannot be combined with"},
        {"--model rigid in out", 2, "need --control-points"},
        {"--accept-flagged in out", 2, "need --control-points"},
        {"--control-points bad.csv --model affine in out", 2, "--model takes rigid or similarity, not 'affine'"},
        {"--control-points bad.csv --estimate-only in out", 2, "--estimate-only converts no maps"},
        {"--control-points bad.csv in", 2, "INPUT and OUTPUT are needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        // Status 1 messages must be the whole of stderr. Usage errors are matched as a fragment
        // because the usage text follows them.
        if (c.status == 1) {
            EXPECT_EQ(result.stderrText, c.stderrText);
        } else {
            EXPECT_NE(result.stderrText.find(c.stderrText), std::string::npos) << result.stderrText;
        }
        EXPECT_EQ(result.stdoutText, "");
        EXPECT_FALSE(fs::exists(m_folder / "out.MIF"));
    }
}

// Only MIF/MID pairs are read and written: a name with another extension
// would read or write the .MIF beside it, so it stops the run, nothing written.
TEST_F(MifrotateTest, NamesWithOtherExtensionsAreRefused) {
    // A real map next to files of other formats with the same base name. Reading town.gpkg as
    // "town" would otherwise find town.MIF.
    WriteFile(m_folder / "town.MIF", kInMif);
    WriteFile(m_folder / "town.tab", "!table\r\n");
    WriteFile(m_folder / "town.gpkg", "SQLite format 3");
    fs::create_directories(m_folder / "o");
    // The two endings: one for an input name that is not a map, and one for an output name that
    // would not be a pair. "out.v2" is refused because .v2 is not a map extension.
    const std::string notMif = "': only MIF/MID pairs are read; name the .MIF or .MID file, or the map without an "
                               "extension\n";
    const std::string notPair =
        "': an output is written as a MIF/MID pair; give its name with .MIF, .MID or no extension\n";
    const struct {
        const char* names;
        std::string stderrText;
    } cases[] = {
        {"town.gpkg out", "mifrotate: 'town.gpkg" + notMif},
        {"town.tab out", "mifrotate: 'town.tab': only MIF/MID pairs are read; a TAB file must be exported to MIF "
                         "first\n"},
        {"town.TAB out", "mifrotate: 'town.TAB': only MIF/MID pairs are read; a TAB file must be exported to MIF "
                         "first\n"},
        {"town out.gpkg", "mifrotate: 'out.gpkg" + notPair},
        {"town.MIF out.v2", "mifrotate: 'out.v2" + notPair},
        {"in town.gpkg --output-dir o", "mifrotate: 'town.gpkg" + notMif},
        {"--preview-only --preview p.svg town.gpkg", "mifrotate: 'town.gpkg" + notMif},
        {"--settings=" HELMERT_TEST_DATA "/mifrotate_settings.ini town.dat out", "mifrotate: 'town.dat" + notMif},
    };
    // Taken once. Every refused run must leave the folder exactly as it was, with no output and no
    // log.
    const auto before = Snapshot(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const Result result = Run(std::string("-x 0 -y 0 --degrees 30 ") + c.names);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.stderrText, c.stderrText);
        EXPECT_EQ(result.stdoutText, "");
        EXPECT_EQ(Snapshot(m_folder), before);
    }
    // Any case of .MIF and .MID is a map's name, and so is a name without one.
    for (const char* names : {"town.mif a", "town.Mid b.mid", "town c.MiF"}) {
        SCOPED_TRACE(names);
        EXPECT_EQ(Run(std::string("-x 0 -y 0 --degrees 30 -q ") + names).status, 0);
    }
}

// A scale or a shift without an angle turns by 0; a shift alone needs no
// centre, as it moves every point alike.
TEST_F(MifrotateTest, ScaleOrShiftWithoutAnAngle) {
    // Worked example: (2100, 1000) lies (100, 0) from the centre (2000, 1000). Doubling gives
    // (200, 0), which is (2200, 1000). The shift of 10 and -5 then gives (2210, 995). A shift
    // alone moves (2100, 1000) to (2110, 995).
    const struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"-x 1000 -y 2000 --scale 2", "POINT     2200.000     1000.000\r\n"},
        {"--shift 10 -5", "POINT     2110.000      995.000\r\n"},
        {"-x 1000 -y 2000 --scale 2 --shift 10 -5", "POINT     2210.000      995.000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(std::string(c.arguments) + " in out");
        ASSERT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(ReadFile(m_folder / "out.MIF"), std::string("CoordSys NonEarth Units \"m\"\r\nData\r\n") + c.expected);
        // The summary states an azimuth of zero, since no angle was given.
        EXPECT_NE(result.stdoutText.find("azimuth 0\u00b000'00.0000\" (0\u00b0) counter-clockwise; scale "),
                  std::string::npos)
            << result.stdoutText;
    }
}

// The summary, the JSON document and the log say in which sense the angle
// was turned.
TEST_F(MifrotateTest, TheSenseOfTheTurnIsStated) {
    const Result text = Run("--clockwise --log run.log -x 1000 -y 2000 --azimuth 30 in out");
    ASSERT_EQ(text.status, 0) << text.stderrText;
    EXPECT_EQ(text.stdoutText.rfind("parameters: centre X 1000, centre Y 2000; azimuth 30\u00b000'00.0000\" (30\u00b0) "
                                    "clockwise\n",
                                    0),
              0u)
        << text.stdoutText;
    // Turned clockwise by 30 degrees: (100, 0) from the centre goes to (86.603, -50).
    EXPECT_EQ(ReadFile(m_folder / "out.MIF"), "CoordSys NonEarth Units \"m\"\r\nData\r\nPOINT     2086.603      950.000\r\n");
    // The log's parameter field ends with the sense, and the tab after it starts the outcome.
    EXPECT_NE(ReadFile(m_folder / "run.log").find(" azimuth_degrees=30 clockwise\tconverted"), std::string::npos)
        << ReadFile(m_folder / "run.log");
    // With --clockwise --inverse the stated sense stays clockwise while azimuth_degrees becomes
    // -30. Without options the angle is 30 counter-clockwise.
    for (const auto& [arguments, sense] : {std::pair{"--clockwise --inverse", "clockwise"},
                                           std::pair{"", "counter-clockwise"}}) {
        SCOPED_TRACE(arguments);
        const Result json = Run(std::string("--json -x 1000 -y 2000 --azimuth 30 ") + arguments + " in out");
        ASSERT_EQ(json.status, 0) << json.stderrText;
        const Json parameters = JsonReader(json.stdoutText).Document()["parameters"];
        EXPECT_EQ(parameters["sense"].text, sense);
        EXPECT_EQ(parameters["azimuth_degrees"].number, std::string(arguments).empty() ? 30 : -30);
    }
}

// Minus zero degrees keep the window's rule, with a warning that names the
// angle used; --azimuth -0:30 is the negative angle.
TEST_F(MifrotateTest, MinusZeroDegreesWarnOfTheAngleUsed) {
    // --degrees -0 with 30 minutes gives plus 0°30', which the later run with --minutes 30 alone
    // must match byte for byte.
    const Result warned = Run("-x 0 -y 0 --degrees -0 --minutes 30 in a");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.stderrText, "mifrotate: warning: --degrees: degrees of '-0' count as 0, so the minutes and seconds "
                                 "are added: the angle used is 0\u00b030'00.0000\"; for the negative angle give "
                                 "--azimuth -0:30:0\n");
    ASSERT_EQ(Run("-x 0 -y 0 --minutes 30 in b").status, 0);
    EXPECT_EQ(ReadFile(m_folder / "a.MIF"), ReadFile(m_folder / "b.MIF"));
    // The check expects the "count as 0" warning only for "--degrees -0 --minutes -30" and for
    // none of the other three.
    for (const char* quiet : {"--degrees -0", "--degrees -0 --minutes -30", "--azimuth -0:30", "--degrees -1 --minutes 30"}) {
        SCOPED_TRACE(quiet);
        const Result result = Run(std::string("-x 0 -y 0 ") + quiet + " in c");
        EXPECT_EQ(result.stderrText.find("count as 0") == std::string::npos, std::string(quiet) != "--degrees -0 --minutes -30")
            << result.stderrText;
    }
}

// Many maps: a warning that several maps share is said once at the end, with
// the detail of each map in the log and the JSON document; a failure is said
// once, on stderr.
TEST_F(MifrotateTest, ManyMapsSumUpTheirWarnings) {
    fs::create_directories(m_folder / "o");
    // Two counted objects per shape map, and r2 adds a Text. So 2 + 2 + 3 gives the 7 of the
    // summed warning.
    const std::string shapes = "Data\r\nRect 0 0 4 2\r\nEllipse 0 0 1 1\r\n";
    WriteFile(m_folder / "r0.MIF", shapes);
    WriteFile(m_folder / "r1.MIF", shapes);
    WriteFile(m_folder / "r2.MIF", shapes + "Text \"a\"\r\n 0 0 1 1\r\n");
    WriteFile(m_folder / "bad.MIF", "Data\r\nPoint x 1\r\n");
    // Five maps with bad failing. The run exits with 1 but still converts the others, and it names
    // the failure once on stderr.
    const Result result = Run("--log run.log -x 0 -y 0 --degrees 30 r0 r1 r2 in bad --output-dir o");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText,
              "mifrotate: bad.MIF:2: 'X' is not a number\n"
              "mifrotate: warning: 3 maps: 7 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept their upright shape; "
              "--exact-shapes turns them with the map\n"
              "mifrotate: the warnings of each map are in --log and --json\n");
    const std::string log = ReadFile(m_folder / "run.log");
    // r2's record carries its count as upright_shapes=3 and then the warning text after a tab.
    EXPECT_NE(log.find("upright_shapes=3\tr2: 3 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept"), std::string::npos)
        << log;
    // The failed map is logged too, with the output it would have written.
    EXPECT_NE(log.find("\tbad\to/bad.MIF\t"), std::string::npos) << log;
    // stdout only says that bad.MIF failed. The reason is given on stderr alone.
    EXPECT_EQ(result.stdoutText.find("is not a number"), std::string::npos) << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("\nbad.MIF: failed\n"), std::string::npos) << result.stdoutText;

    const Result json = Run("--json -x 0 -y 0 --degrees 30 r0 r1 --output-dir o");
    const Json document = JsonReader(json.stdoutText).Document();
    // items.at(1) is r1, the second input, with its own count of two.
    EXPECT_NE(document["maps"].items.at(1)["warning"].text.find("r1: 2 RECT"), std::string::npos);
    // A warning of one map among many names that map.
    const Result one = Run("-x 0 -y 0 --degrees 30 r0 in --output-dir o");
    EXPECT_EQ(one.stderrText.rfind("mifrotate: warning: r0: 2 RECT, ROUNDRECT, ELLIPSE, ARC or TEXT objects kept", 0), 0u)
        << one.stderrText;
}

// Both files of a pair, or two names of one file, are one map, as a shell
// pattern such as dir/* gives them.
TEST_F(MifrotateTest, BothFilesOfAPairAreOneMap) {
    fs::create_directories(m_folder / "o");
    // here points back at the folder, so here/in.mif is in.MIF under another path and another
    // extension case.
    fs::create_directory_symlink(".", m_folder / "here");
    const Result result = Run("-x 1000 -y 2000 --degrees 30 in.MIF in.MID in here/in.mif --output-dir o");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // o must hold exactly one pair: the turned in.MIF and the .MID copied unchanged.
    EXPECT_EQ(Snapshot(m_folder / "o"), (std::map<std::string, std::string>{{"in.MIF", kOutMif}, {"in.MID", "1,\"a\"\n"}}));
    EXPECT_NE(result.stdoutText.find("total: 1 map, 1 converted"), std::string::npos) << result.stdoutText;
}

TEST_F(MifrotateTest, ControlPointColumnsAreReadAsTheFileOrTheOptionSays) {
    RotationParameters turn;
    ReadParameters(turn, "1000", "2000", "30", "0", "0", '.');
    // The same points with and without a header, and swapped.
    const std::string withHeader = ControlPointText(turn, 1, 0, 0, 6);
    std::string headerless, swapped;
    // Splits each line after the header into its five fields.
    for (size_t at = withHeader.find('\n') + 1; at < withHeader.size();) {
        const size_t end = withHeader.find('\n', at);
        std::vector<std::string> f;
        // i runs up to the newline, and the last field ends at `end` because min caps the comma
        // search there.
        for (size_t i = at; i <= end;) {
            const size_t comma = std::min(withHeader.find(',', i), end);
            f.push_back(withHeader.substr(i, comma - i));
            i = comma + 1;
        }
        // The header names the columns Y first, as the report below confirms. headerless writes
        // them in the default order name, X, Y, X', Y', and swapped keeps the file's order without
        // its header.
        headerless += f[0] + "," + f[2] + "," + f[1] + "," + f[4] + "," + f[3] + "\n";  // name, X, Y, X', Y'
        swapped += f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + "\n";     // name, Y, X, Y', X'
        at = end + 1;
    }
    WriteFile(m_folder / "header.csv", withHeader);
    WriteFile(m_folder / "plain.csv", headerless);
    WriteFile(m_folder / "swapped.csv", swapped);

    Result result = Run("--control-points header.csv --estimate-only");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(result.stdoutText.find("  columns    1 name, 2 Y, 3 X, 4 Y', 5 X' (X the second number of a pair, Y the "
                                     "first; from the header on line 1: 点名,旧Y,旧X,新Y,新X)\n"),
              std::string::npos)
        << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("as a turn  centre X 1000.0000, centre Y 2000.0000, azimuth 30°00'00.0000\""),
              std::string::npos);
    // There are six points here, and 0.001 / 6 rounds to the 0.000167 the report shows for each
    // point.
    EXPECT_NE(result.stdoutText.find("  test       Pope's tau-test (sigma0 estimated), alpha 0.001 for any flag in a "
                                     "set without blunders (0.000167 for each point), critical value "),
              std::string::npos)
        << result.stdoutText;

    result = Run("--control-points plain.csv --estimate-only --json");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    for (const char* key : {"\"columns\": {\"order\": [\"name\", \"X\", \"Y\", \"X'\", \"Y'\"], \"source\": "
                            "\"default\", \"header\": null, \"header_line\": null}",
                            "\"test\": {\"name\": \"tau-test\", \"alpha\": 0.001", "\"critical_value\": ",
                            "\"azimuth_degrees\": 30", "\"statistic\": "}) {
        EXPECT_NE(result.stdoutText.find(key), std::string::npos) << key << " in " << result.stdoutText;
    }

    // A list in the GIS order needs --columns; read as the default it is the
    // mirror image, which the azimuth shows.
    result = Run("--control-points swapped.csv --estimate-only --columns name,Y,X,newY,newX");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(result.stdoutText.find("azimuth 30°00'00.0000\""), std::string::npos) << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("as --columns gives them"), std::string::npos);
    result = Run("--control-points swapped.csv --estimate-only");
    EXPECT_NE(result.stdoutText.find("azimuth -30°00'00.0000\""), std::string::npos) << result.stdoutText;

    // The header wins over nothing: a different --columns is an error.
    result = Run("--control-points header.csv --estimate-only --columns name,X,Y,newX,newY");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderrText, "mifrotate: header.csv:1: the header '点名,旧Y,旧X,新Y,新X' gives another order of "
                                 "the columns than --columns name,X,Y,X',Y'\n");

    // Messages follow the user's language.
    WriteFile(m_folder / "twice.csv", "A,0,0,0,0\nA,1,1,1,1\n");
    result = Run("--control-points twice.csv --estimate-only", "LANG=ja_JP.UTF-8");
    EXPECT_EQ(result.stderrText, "mifrotate: twice.csv:2: 点名 'A' が 1 行目と重複しています\n");
}

}  // namespace
