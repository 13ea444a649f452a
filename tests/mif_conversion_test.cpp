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
