// mifrotate over folder trees (--recursive), runs that resume
// (--skip-existing with the log, after a real kill), --json-lines, and the
// same work done by GNU parallel one map per job.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string stderrText;
    std::string stdoutText;
};

constexpr const char* kTurn = "-x 1000 -y 2000 --azimuth 30:15:7.5";

// A small map of a few objects; `seed` moves its coordinates.
std::string Map(int seed) {
    std::ostringstream mif;
    mif << "Version 300\r\nCoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)\r\n"
           "Columns 1\r\n  ID Integer\r\nData\r\n";
    mif << "Point " << 100 + seed << " " << 200 - seed << "\r\n";
    mif << "Pline 3\r\n" << seed << " 0\r\n" << seed + 1.5 << " 2\r\n" << seed * 3 << " 7.25\r\n";
    mif << "Region 1\r\n  4\r\n0 0\r\n" << seed << " 0\r\n" << seed << " " << seed << "\r\n0 0\r\n";
    return mif.str();
}

// The names of the files and folders under `folder`, relative to it, with
// the bytes of the files; links are listed as links.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_symlink()        ? "<link>"
                      : entry.is_regular_file() ? ReadFile(entry.path())
                                                : "<folder>";
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MifrotateTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) / ("mifrotate_tree_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        // Whatever chmod cannot open up, the removal below fails on.
        [[maybe_unused]] const int status = std::system(("chmod -R u+rwx '" + m_folder.string() + "' 2>/dev/null").c_str());
        fs::remove_all(m_folder);
    }

    // Writes the map `relative` (.MIF, and .MID unless `withMid` is false)
    // under the test folder, with the case of the extension given.
    void AddMap(const std::string& relative, int seed, bool withMid = true) {
        const fs::path mif = m_folder / relative;
        fs::create_directories(mif.parent_path());
        WriteFile(mif, Map(seed));
        if (!withMid) return;
        fs::path mid = mif;
        mid.replace_extension(mif.extension() == ".mif" ? ".mid" : ".MID");
        WriteFile(mid, std::to_string(seed) + "\r\n" + std::to_string(seed + 1) + "\r\n3\r\n");
    }

    // Runs `prefix` mifrotate `arguments` in the test folder, in the C
    // locale, as a script would.
    Result Run(const std::string& arguments, const std::string& prefix = "") {
        const std::string command = "cd '" + m_folder.string() + "' && " + prefix +
                                    " env -u LANGUAGE LC_ALL=C.UTF-8 '" MIFROTATE_PATH "' " + arguments +
                                    " >" + m_folder.string() + "/../tree_stdout_" + std::to_string(getpid()) +
                                    " 2>" + m_folder.string() + "/../tree_stderr_" + std::to_string(getpid());
        const int raw = std::system(command.c_str());
        const fs::path out = m_folder.parent_path() / ("tree_stdout_" + std::to_string(getpid()));
        const fs::path err = m_folder.parent_path() / ("tree_stderr_" + std::to_string(getpid()));
        Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err), ReadFile(out)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    fs::path m_folder;
};

// Every map of the tree lands under its own relative path, with the bytes a
// run on that map alone writes; links to folders are not followed, a link
// loop is reported, a bad map fails alone, and the exit status says so.
TEST_F(MifrotateTreeTest, TreeKeepsRelativePathsAndGoesOnPastProblems) {
    AddMap("archive/Ward1/Sheet.MIF", 1);
    AddMap("archive/Ward1/Sub/Sheet.mif", 2);  // the same base name, lower case
    AddMap("archive/ward2/Sheet.MIF", 3, false);
    AddMap("archive/top.MIF", 4);
    AddMap("archive/ward3/bad.MIF", 5);
    WriteFile(m_folder / "archive/ward3/bad.MIF", "Point 1 2\r\nPoint 1 \"2\r\n");
    WriteFile(m_folder / "archive/ward2/notes.txt", "not a map\n");
    fs::create_directory_symlink("../Ward1", m_folder / "archive/ward2/elsewhere");
    fs::create_directory_symlink("..", m_folder / "archive/Ward1/up");
    fs::create_symlink("self", m_folder / "archive/self");

    const Result result = Run(std::string("--recursive archive --output-dir out ") + kTurn);
    EXPECT_EQ(result.status, 1) << result.stderrText;
    const std::set<std::string> expectedErrors = {
        "mifrotate: archive/Ward1/up: a link loop, skipped",
        "mifrotate: archive/self: a link loop, skipped",
        "mifrotate: warning: archive/ward2/elsewhere: a link to a folder, not followed",
        "mifrotate: archive/ward3/bad.MIF:2: '\"2' is not a number",
    };
    std::set<std::string> errors;
    for (const std::string& line : Lines(result.stderrText)) {
        if (line.find("kept their upright") == std::string::npos) errors.insert(line);
    }
    EXPECT_EQ(errors, expectedErrors) << result.stderrText;
    EXPECT_NE(result.stdoutText.find("total: 5 maps, 4 converted, 1 failed;"), std::string::npos)
        << result.stdoutText;

    // The same bytes as each map converted on its own.
    const std::vector<std::pair<std::string, std::string>> maps = {
        {"archive/Ward1/Sheet.MIF", "out/Ward1/Sheet.MIF"},
        {"archive/Ward1/Sub/Sheet.mif", "out/Ward1/Sub/Sheet.mif"},
        {"archive/ward2/Sheet.MIF", "out/ward2/Sheet.MIF"},
        {"archive/top.MIF", "out/top.MIF"},
    };
    fs::create_directories(m_folder / "one");
    std::set<std::string> expectedFiles = {"Ward1", "Ward1/Sub", "ward2", "ward3"};
    const auto outputs = Snapshot(m_folder / "out");
    for (const auto& [input, output] : maps) {
        SCOPED_TRACE(input);
        const fs::path relative = fs::relative(m_folder / output, m_folder / "out");
        const bool lower = relative.extension() == ".mif";
        const std::string one = lower ? "one/map.mif" : "one/map.MIF";
        const std::string oneMid = lower ? "one/map.mid" : "one/map.MID";
        ASSERT_EQ(Run(std::string(kTurn) + " -q " + input + " " + one).status, 0);
        fs::path mid = relative;
        mid.replace_extension(lower ? ".mid" : ".MID");
        EXPECT_EQ(outputs.at(relative.string()), ReadFile(m_folder / one));
        expectedFiles.insert(relative.string());
        if (fs::exists(m_folder / oneMid)) {
            EXPECT_EQ(outputs.at(mid.string()), ReadFile(m_folder / oneMid));
            expectedFiles.insert(mid.string());
        }
        fs::remove(m_folder / one);
        fs::remove(m_folder / oneMid);
    }
    std::set<std::string> files;
    for (const auto& [name, bytes] : outputs) files.insert(name);
    EXPECT_EQ(files, expectedFiles);

    // An output folder inside the tree is not walked: a second run finds
    // the same maps, not the outputs of the first.
    const Result inside = Run(std::string("--recursive . --output-dir rotated ") + kTurn, "cd archive &&");
    const Result again = Run(std::string("--recursive . --output-dir rotated ") + kTurn, "cd archive &&");
    EXPECT_NE(inside.stdoutText.find("total: 5 maps, 4 converted, 1 failed;"), std::string::npos);
    EXPECT_NE(again.stdoutText.find("total: 5 maps, 4 converted, 1 failed;"), std::string::npos) << again.stdoutText;
    EXPECT_EQ(ReadFile(m_folder / "archive/rotated/Ward1/Sub/Sheet.mif"), outputs.at("Ward1/Sub/Sheet.mif"));
}

// Only two maps that would write one output clash, and then nothing is
// written; options that make no sense with a tree are refused.
TEST_F(MifrotateTreeTest, ClashesAndMisuseAreRefusedBeforeAnythingIsWritten) {
    AddMap("a/w/s.MIF", 1);
    AddMap("b/w/s.MIF", 2);
    AddMap("b/v/s.MIF", 3);
    WriteFile(m_folder / "file", "");
    const auto before = Snapshot(m_folder);
    const struct {
        std::string arguments;
        std::string problem;
    } cases[] = {
        {"--recursive a b --output-dir out", "mifrotate: 'a/w/s.MIF' and 'b/w/s.MIF' would both write 'out/w/s.MIF'"},
        {"--recursive a", "mifrotate: --recursive needs --output-dir"},
        {"--recursive a --output-dir file", "mifrotate: --output-dir 'file' is not a folder"},
        {"--recursive a --output-dir a", "mifrotate: 'a/w/s.MIF' would write 'a/w/s.MIF', which is an input of"},
        {"--json --json-lines --recursive a --output-dir out", "mifrotate: --json and --json-lines cannot be combined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = Run(c.arguments + " " + kTurn);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.stderrText.rfind(c.problem, 0), 0u) << result.stderrText;
        EXPECT_EQ(Snapshot(m_folder), before);
    }
    // Different relative paths do not clash, whatever their base names.
    const Result result = Run(std::string("--recursive b --output-dir out -q ") + kTurn);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(fs::exists(m_folder / "out/w/s.MIF"));
    EXPECT_TRUE(fs::exists(m_folder / "out/v/s.MID"));
}

// A folder the user may not read is reported and skipped; the rest is
// converted. Root reads every folder, so the run is made as the user nobody.
TEST_F(MifrotateTreeTest, UnreadableFolderIsReportedAndSkipped) {
    AddMap("archive/open/a.MIF", 1);
    AddMap("archive/locked/b.MIF", 2);
    AddMap("archive/z.MIF", 3);
    std::string prefix;
    if (geteuid() == 0) {
        if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) {
            GTEST_SKIP() << "cannot run as the user nobody (setpriv), and root reads every folder";
        }
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        // A build inside a folder only root may enter (a clone in mktemp -d).
        if (std::system((prefix + " test -x '" MIFROTATE_PATH "'").c_str()) != 0) {
            GTEST_SKIP() << "the user nobody cannot run " MIFROTATE_PATH " (a folder on its path is closed to others)";
        }
        ASSERT_EQ(std::system(("chmod -R a+rwX '" + m_folder.string() + "'").c_str()), 0);
    }
    fs::permissions(m_folder / "archive/locked", fs::perms::none);
    const Result result = Run(std::string("--recursive archive --output-dir out ") + kTurn, prefix);
    EXPECT_EQ(result.status, 1) << result.stderrText;
    // The system's reason in the language of the rest of the line.
    EXPECT_NE(result.stderrText.find("mifrotate: archive/locked: folder not read, skipped: access denied\n"),
              std::string::npos)
        << result.stderrText;
    EXPECT_NE(result.stdoutText.find("total: 2 maps, 2 converted, 0 failed;"), std::string::npos)
        << result.stdoutText;
    EXPECT_TRUE(fs::exists(m_folder / "out/open/a.MID"));
    EXPECT_TRUE(fs::exists(m_folder / "out/z.MIF"));

    // So is a folder named on the command line.
    const Result named = Run(std::string("--recursive archive/locked archive/open --output-dir out2 ") + kTurn, prefix);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.stderrText.rfind("mifrotate: archive/locked: folder not read, skipped: access denied\n", 0),
              0u)
        << named.stderrText;
    EXPECT_TRUE(fs::exists(m_folder / "out2/a.MIF"));
}

// --skip-existing leaves out a map whose outputs are not older than its
// inputs and, where the log names them, were written with the same
// parameters; anything else is converted again.
TEST_F(MifrotateTreeTest, SkipExistingFollowsTheFilesAndTheLog) {
    AddMap("t/a.MIF", 1);
    AddMap("t/w/b.mif", 2);
    AddMap("t/w/c.MIF", 3);
    const std::string base = "--recursive t --output-dir out --log run.log ";
    ASSERT_EQ(Run(base + kTurn).status, 0);
    const auto first = Snapshot(m_folder / "out");
    const auto earlier = fs::last_write_time(m_folder / "t/w/b.mid") - std::chrono::seconds(10);

    struct Step {
        const char* what;
        std::string arguments;
        std::function<void()> change;
        const char* total;
    };
    const Step steps[] = {
        {"nothing changed", base + "--skip-existing " + kTurn, [] {}, "total: 3 maps, 0 converted, 0 failed, 3 skipped"},
        {"an output older than its input .MID", base + "--skip-existing " + kTurn,
         [&] { fs::last_write_time(m_folder / "out/w/b.mif", earlier); },
         "total: 3 maps, 1 converted, 0 failed, 2 skipped"},
        {"an output .MID gone", base + "--skip-existing " + kTurn, [&] { fs::remove(m_folder / "out/w/c.MID"); },
         "total: 3 maps, 1 converted, 0 failed, 2 skipped"},
        {"other parameters, by the log", base + "--skip-existing --exact-shapes " + kTurn, [] {},
         "total: 3 maps, 3 converted, 0 failed"},
        {"the same again", base + "--skip-existing --exact-shapes " + kTurn, [] {},
         "total: 3 maps, 0 converted, 0 failed, 3 skipped"},
        {"without the log only the files tell", "--recursive t --output-dir out --skip-existing " + std::string(kTurn),
         [] {}, "total: 3 maps, 0 converted, 0 failed, 3 skipped"},
        {"back to the first parameters", base + "--skip-existing " + kTurn, [] {},
         "total: 3 maps, 3 converted, 0 failed"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const Result result = Run(step.arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_NE(result.stdoutText.find(step.total), std::string::npos) << result.stdoutText;
    }
    EXPECT_EQ(Snapshot(m_folder / "out"), first);
    const Result skipped = Run(base + "--skip-existing -q " + kTurn);
    const std::string log = ReadFile(m_folder / "run.log");
    EXPECT_NE(log.find("\tt/w/b.mif\tout/w/b.mif\tcentre_x=1000 centre_y=2000 azimuth=30°15'07.5000\" "
                       "azimuth_degrees=30.252083333333335\tskipped\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" exact_shapes\tconverted\t"), std::string::npos) << log;
}

// A run killed half-way (SIGKILL, while a map waits for its input) leaves a
// log of what it finished; a second run with --skip-existing does the rest,
// and the outputs are those of one run that was never stopped.
TEST_F(MifrotateTreeTest, KilledRunResumesWithTheBytesOfOneRun) {
    for (int i = 0; i < 12; ++i) AddMap("t/w" + std::to_string(i / 4) + "/m" + std::to_string(i % 4) + ".MIF", i);
    // The seventh map's .MIF is a pipe that nobody writes: the run waits there.
    const fs::path waiting = m_folder / "t/w1/m2.MIF";
    fs::remove(waiting);
    ASSERT_EQ(mkfifo(waiting.c_str(), 0644), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(m_folder.c_str()) != 0) _exit(127);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl(MIFROTATE_PATH, MIFROTATE_PATH, "--recursive", "t", "--output-dir", "out", "--log", "run.log",
              "--jobs", "1", "-q", "-x", "1000", "-y", "2000", "--azimuth", "30:15:7.5", nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(ReadFile(m_folder / "run.log")).size() < 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> done = Lines(ReadFile(m_folder / "run.log"));
    ASSERT_EQ(done.size(), 6u);
    for (const std::string& line : done) EXPECT_NE(line.find("\tconverted\t"), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(m_folder / "out/w1/m2.MIF"));

    fs::remove(waiting);
    AddMap("t/w1/m2.MIF", 6);
    const Result resumed = Run(std::string("--recursive t --output-dir out --log run.log --skip-existing ") + kTurn);
    EXPECT_EQ(resumed.status, 0) << resumed.stderrText;
    EXPECT_NE(resumed.stdoutText.find("total: 12 maps, 6 converted, 0 failed, 6 skipped"), std::string::npos)
        << resumed.stdoutText;
    ASSERT_EQ(Run(std::string("--recursive t --output-dir whole ") + kTurn).status, 0);
    EXPECT_EQ(Snapshot(m_folder / "out"), Snapshot(m_folder / "whole"));
}

// --json-lines writes one object per map, each as the map ends, then the
// totals.
TEST_F(MifrotateTreeTest, JsonLinesGiveOneObjectPerMap) {
    AddMap("t/a.MIF", 1);
    AddMap("t/b.MIF", 2);
    WriteFile(m_folder / "t/b.MIF", "Point x 2\r\n");
    AddMap("t/c.MIF", 3);
    const Result result = Run(std::string("--recursive t --output-dir out --json-lines --jobs 1 ") + kTurn);
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = Lines(result.stdoutText);
    ASSERT_EQ(lines.size(), 4u) << result.stdoutText;
    EXPECT_EQ(lines[0].rfind("{\"input\": \"t/a.MIF\", \"output\": \"out/a.MIF\", \"status\": \"converted\", ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("{\"input\": \"t/b.MIF\", \"output\": \"out/b.MIF\", \"status\": \"failed\", ", 0), 0u);
    EXPECT_NE(lines[1].find("\"message\": \"'X' is not a number\", \"file\": \"t/b.MIF\", \"line\": 1}"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("{\"input\": \"t/c.MIF\"", 0), 0u);
    EXPECT_EQ(lines[3].rfind("{\"total\": {\"maps\": 3, \"converted\": 2, \"failed\": 1, \"skipped\": 0, ", 0), 0u)
        << lines[3];
    for (const std::string& line : lines) EXPECT_EQ(line.back(), '}');
}

// The one-machine form of GNU parallel that the README shows, one map per
// job: the joblog marks exactly the map that failed; once it is repaired,
// --resume-failed runs it alone, and the outputs are those of --recursive.
TEST_F(MifrotateTreeTest, GnuParallelResumesTheFailedMapAndMatchesRecursive) {
    if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    for (int i = 0; i < 12; ++i) AddMap("archive/w" + std::to_string(i / 4) + "/m" + std::to_string(i % 4) + ".MIF", i);
    WriteFile(m_folder / "archive/w1/m2.MIF", "Point 1 2\r\nPoint 1 \"2\r\n");
    // As the README writes it, with mifrotate named by its path.
    const std::string command =
        "cd '" + m_folder.string() + "' && find archive -iname '*.mif' -print0 | sort -z | "
        "parallel -0 --will-cite --joblog convert.joblog --resume-failed "
        "'mkdir -p rotated/{//} && " MIFROTATE_PATH " -q -x 1000 -y 2000 --azimuth 30:15:7.5 {} rotated/{}' "
        ">/dev/null 2>&1";
    // The failed jobs of the joblog, by their command.
    auto failedJobs = [&] {
        std::vector<std::string> failed;
        const std::vector<std::string> rows = Lines(ReadFile(m_folder / "convert.joblog"));
        for (size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> fields;
            std::istringstream split(rows[i]);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            if (fields.size() == 9 && fields[6] != "0") failed.push_back(fields[8]);
        }
        return std::make_pair(failed, rows.size() - 1);
    };

    const int first = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 1) << first;  // the number of failed jobs
    const auto [failed, jobs] = failedJobs();
    EXPECT_EQ(jobs, 12u);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find(" archive/w1/m2.MIF rotated/archive/w1/m2.MIF"), std::string::npos) << failed[0];

    AddMap("archive/w1/m2.MIF", 6);
    const int resumed = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(resumed) && WEXITSTATUS(resumed) == 0) << resumed;
    const auto [failedAfter, jobsAfter] = failedJobs();
    EXPECT_EQ(jobsAfter, 13u);  // the repaired map alone ran again
    EXPECT_EQ(failedAfter, failed);

    ASSERT_EQ(Run(std::string("--recursive archive --output-dir tree -q ") + kTurn).status, 0);
    EXPECT_EQ(Snapshot(m_folder / "rotated/archive"), Snapshot(m_folder / "tree"));
}

}  // namespace
